// The verifier's system on Windows: each scenario played by this same program, started anew as
// the plain host on the plug-in, its standard output and error kept in files of the report
// folder's run/ folder, which is removed again at the end.
#pragma once

#include <string>

#include "wyciszak/host/verify/verifier.h"

/// An argument as CommandLineToArgvW reads it back: quoted, a backslash doubled where it comes
/// before a quote.
std::wstring quotedArgument(const std::wstring& argument);

/// A system that plays scenarios with the plug-in at dllPath through this program, its files in
/// reportDir/run/.
VerifySystem hostRunner(const std::string& dllPath, const std::string& reportDir);
/// Removes what hostRunner left in reportDir/run/.
void removeRunFiles(const std::string& reportDir);
