// An argument of a Windows command line, written so that the program started reads it back
// whole.
#pragma once

#include <string>

/// An argument (UTF-8) as CommandLineToArgvW reads it back: quoted, a backslash doubled where
/// it comes before a quote.
std::string quotedArgument(const std::string& argument);
