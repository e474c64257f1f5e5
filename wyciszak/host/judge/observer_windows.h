// The process the user started runs the plug-in in a process of its own (the host's own
// program in its hidden child mode) as that process's debugger. Every exception, thread start
// and end, DLL load and the process's end reach it as an event while the child stands still,
// so nothing the plug-in does (a filter of its own, any way of ending the process, a thread
// left running) escapes it, and it writes the transcript, the report and the exit status
// itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <streambuf>
#include <string>

#include "wyciszak/host/messenger/replica.h"

/// One run of the plug-in's process.
struct ObservedRun {
  std::wstring arguments;  ///< the child's command line after the program's name
  HANDLE input = nullptr;  ///< the child's standard input: the scenario, or the console
  /// True: the child's transcript comes through a pipe and is written to transcript; false:
  /// the child writes the observer's standard output itself, line by line (at the prompt).
  bool relay = true;
  bool interactive = false;         ///< Ctrl+C stops the plug-in; a second one ends the run at once
  uint32_t timeoutMs = 0;           ///< the time limit of each call into the plug-in; 0 for none
  std::string pluginName;           ///< the plug-in's file name
  std::string pluginPath;           ///< the plug-in as given (UTF-8), whose source map is read
  HANDLE interruptEvent = nullptr;  ///< set by Ctrl+C; inheritable, named in arguments
  HANDLE shared = nullptr;  ///< the section the child publishes in; inheritable, named in arguments
  uint32_t supervisor = 0;  ///< the process that waits for this one's verdict, as much out of
                            ///< the plug-in's reach as this one; 0 for none
  /// With relay and no prompt: the scenario, read here from its start by the judge's own copy
  /// of the messenger, which the child's journal drives (host/messenger/replica.h).
  std::FILE* scenario = nullptr;
  ReplicaRun replica;
};

/// Starts program with commandLine, handing it inheritable copies of input, output and
/// errorOutput as its standard handles (closed here once it started), with the creation
/// flags; false with the Windows error in error.
bool startWithHandles(const std::wstring& program, std::wstring commandLine, HANDLE input,
                      HANDLE output, HANDLE errorOutput, DWORD flags, PROCESS_INFORMATION& started,
                      DWORD& error);
/// An event the child inherits, for Ctrl+C.
HANDLE createInterruptEvent();
/// The section the child inherits and publishes its state and transcript buffer in
/// (ObservedState), so that the observer reads them without reading the child's memory.
HANDLE createSharedSection();
/// Starts the plug-in's process and observes it to its end, the transcript written to
/// transcript and, when something the plug-in did ended the run, the report after it (and on
/// standard error); answers the run's exit status, or -1 with the reason in failure when the
/// process cannot be started.
int observe(const ObservedRun& run, std::streambuf& transcript, std::string& failure);
/// Ctrl+C as the process that supervises this one passes it on: taken as the console's own by
/// a run at the prompt; false when no such run takes it.
bool interruptObservation();
