// A plug-in's source map read from its file on Windows.
#pragma once

#include <string>

#include "wyciszak/host/pe/source_map.h"

/// The functions and source lines of the plug-in at path (UTF-8, as loadPlugin takes it): its
/// own, or those of the debug file its debug link names, beside it or in the .debug folder
/// there; an empty map when it carries neither or cannot be read.
SourceMap loadSourceMap(const std::string& path);
