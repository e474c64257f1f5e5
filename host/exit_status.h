// The emulated host's exit statuses; 0 is a scenario that ran.
#pragma once

/// Bad usage, a scenario that cannot be read, a plug-in that does not load, out of memory.
constexpr int EXIT_FAILED = 1;
/// A bad scenario line, or one that cannot be played.
constexpr int EXIT_BAD_SCENARIO = 2;
/// The plug-in called a table position the host does not offer.
constexpr int EXIT_UNOFFERED_POSITION = 3;
/// An exception the plug-in did not handle, in its code or a system call it made, on any thread.
constexpr int EXIT_PLUGIN_FAULT = 4;
/// The plug-in overflowed its stack.
constexpr int EXIT_STACK_OVERFLOW = 5;
/// The plug-in handed the host what it cannot read: an operation's argument, a text answer.
constexpr int EXIT_BAD_HANDOVER = 6;
/// The plug-in aborted: abort, or std::terminate for an exception that left its export.
constexpr int EXIT_PLUGIN_ABORTED = 7;
/// The plug-in ended the process itself (ExitProcess, TerminateProcess, exit).
constexpr int EXIT_PLUGIN_ENDED_PROCESS = 8;
/// An exception in the plug-in's DllMain, as it was loaded or unloaded.
constexpr int EXIT_DLLMAIN_FAULT = 9;
/// A call into the plug-in did not return within the time limit.
constexpr int EXIT_TIMEOUT = 10;
/// The transcript could not be written.
constexpr int EXIT_WRITE_ERROR = 11;
/// The plug-in misused its heap: a double free, a free of what the heap never gave, a write past
/// a block.
constexpr int EXIT_HEAP_MISUSE = 13;
/// The plug-in left blocks on its heap when it was stopped and unloaded.
constexpr int EXIT_HEAP_LEAK = 14;
/// Interactive mode ended by Ctrl+C, after the plug-in was stopped and unloaded.
constexpr int EXIT_INTERRUPTED = 130;
/// With --expect: the transcript differs from the expected one.
constexpr int EXIT_TRANSCRIPT_DIFFERS = 12;
