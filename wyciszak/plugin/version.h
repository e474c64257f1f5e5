// The project's version and the names it is published under: the one place they are written.
// The answer to request 30012, the version resources of the DLL (wyciszak.rc) and of the host
// (host/cli/wyciszak-host.rc), the host's --version and the release archive's name (read by CMake)
// all take them from here. Plain macros, since the resource compiler's preprocessor reads this
// file too.
#pragma once

#define WYC_VERSION_MAJOR 0
#define WYC_VERSION_MINOR 0
#define WYC_VERSION_PATCH 0
#define WYC_VERSION_BUILD 1
/// The four numbers as text, as the host is told and the file's properties show them.
#define WYC_VERSION_TEXT "0.0.0.1"
/// Who publishes the plug-in, as the file's properties show it.
#define WYC_COMPANY_TEXT "Autorzy Wyciszaka"
/// The DLL's comment, "see README.txt": where its instructions are. Short, since the DLL has
/// a size budget.
#define WYC_COMMENTS_TEXT "Zob. README.txt"
