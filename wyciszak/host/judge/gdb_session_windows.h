// wyciszak-host --gdb: the plug-in's process run under gdbserver instead of the host's
// observer, so that a gdb of the user's debugs it.
#pragma once

#include <string>

#include "wyciszak/host/judge/observer_windows.h"

/// Where gdbserver.exe is taken from: WYCISZAK_GDBSERVER, else beside the host, else where
/// Debian's gdb-mingw-w64-target puts it (/usr/share/win32, Z: under Wine).
std::wstring gdbServerPath();

/// Starts the plug-in's process (run.arguments, with the flag that tells it no observer
/// watches) under gdbserver, which waits on port for gdb, and waits for both to end. The child
/// writes the transcript itself (run.relay is not used). Answers the run's exit status as the
/// child ended it, or, when the process ended before the run did (a fault gdb let through, the
/// debugger killed it), EXIT_PLUGIN_FAULT with a line that says so; -1 with the reason in
/// failure when gdbserver cannot be started.
int observeUnderGdb(const ObservedRun& run, unsigned port, std::string& failure);
