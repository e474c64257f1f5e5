// Loading a plug-in DLL as the messenger would, from the file named and nowhere else, with
// a message that says why one does not load.
#pragma once

#include <windows.h>

#include <string>

#include "wyciszak/host/child/plugin_guard_windows.h"
#include "wyciszak/host/messenger/emulated_host.h"

/// A loaded plug-in.
struct LoadedPlugin {
  HMODULE module = nullptr;
  MessageProc proc = nullptr;
  std::string fullPath;  ///< the file loaded, absolute, in UTF-8
};

/// Loads the plug-in at path (UTF-8, relative to the current folder or absolute) from that
/// file only, its own folder searched first for the DLLs it needs, and finds its export. What
/// it imports is resolved before it is loaded: a DLL not found, or a function one does not
/// export, is named. On failure answers false with the reason in error, nothing of the
/// plug-in left loaded (a DLL beside it that its export is forwarded to stays, once loaded).
bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);
