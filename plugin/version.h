// The plug-in's version: the one place it is written. The answer to request 30012, the DLL's
// version resource (wyciszak.rc) and the release archive's name (read by CMake) all take it
// from here. Plain macros, since the resource compiler's preprocessor reads this file too.
#pragma once

#define WYC_VERSION_MAJOR 0
#define WYC_VERSION_MINOR 0
#define WYC_VERSION_PATCH 0
#define WYC_VERSION_BUILD 1
/// The four numbers as text, as the host is told and the file's properties show them.
#define WYC_VERSION_TEXT "0.0.0.1"
