// The plug-in's debug output in the plug-in's process, shown in the transcript among the host's
// lines (DebugOutputLines). Its imports of OutputDebugStringA and W lead to the host's writer,
// which costs what a log line costs and raises nothing; what reaches the system's
// OutputDebugString another way (GetProcAddress, a system DLL) raises its exception, which the
// observer passes on, and is taken from there.
#pragma once

class JournalWriter;

#include <windows.h>

/// Before the plug-in is loaded: the watch on the raised debug output.
void watchDebugOutput();
/// After the plug-in is loaded: its imports of OutputDebugString routed.
void routeDebugOutput(HMODULE module);
/// A call into the plug-in ended (or it was unloaded), with the host's lock held.
void debugOutputCallEnded();
/// Passes the plug-in's debug output on to journal instead.
void journalDebugOutput(JournalWriter* journal);
