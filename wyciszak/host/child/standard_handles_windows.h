// The plug-in's standard output and error in the plug-in's process: before the plug-in is
// loaded, the process's standard output and error (the handles GetStdHandle gives and the C
// runtime's descriptors 1 and 2) become pipes of the host's, so that none of the handles the
// process was started with is the plug-in's to write; what it writes there is shown in the
// transcript as lines of their own kind (`  standard output "<text>"`, PluginOutputLines) as
// each call into it ends. The host writes on through copies of the handles it was given.
#pragma once

class JournalWriter;

#include <windows.h>

/// The handles the host writes its own output and messages to.
struct HostHandles {
  HANDLE output;
  HANDLE error;
};

/// A copy of a handle of this process's, inheritable or not; the handle itself when it names
/// nothing or cannot be copied.
HANDLE copyOfHandle(HANDLE handle, bool inheritable = false);
/// Takes the standard output and error from the process; answers the host's copies.
HostHandles takeStandardHandles();
/// A call into the plug-in ended, with the host's lock held: what it wrote meanwhile is shown
/// (a write at its very end may show after the next call); settle: before a report or at the
/// unload, what is still in the pipes is waited for first.
void standardOutputCallEnded(bool settle = false);
/// Passes what the plug-in writes to its standard streams on to journal instead.
void journalStandardStreams(JournalWriter* journal);
