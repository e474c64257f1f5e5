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
#include <vector>

/// The plug-in's process started ahead of its judge (startAhead), running up to where it waits
/// for observedEvent: the judge attaches to it as its debugger, then sets the event.
struct StartedAhead {
  HANDLE process = nullptr;  ///< none: the judge starts the process itself
  DWORD processId = 0;
  DWORD threadId = 0;  ///< its first thread, the host's
  HANDLE job = nullptr;
  HANDLE output = nullptr;  ///< the reading ends of its standard output and standard error
  HANDLE errors = nullptr;
  HANDLE shared = nullptr;  ///< the section it publishes in
  HANDLE observedEvent = nullptr;
};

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
  StartedAhead ahead;  ///< the process already started, when arguments and input are its
};

/// Starts program with commandLine, handing it inheritable copies of input, output and
/// errorOutput as its standard handles (closed here once it started), with the creation
/// flags; false with the Windows error in error. Given only, the process inherits those copies
/// and the handles listed (inheritable) and no other handle, as while this process starts
/// another at the same time.
bool startWithHandles(const std::wstring& program, std::wstring commandLine, HANDLE input,
                      HANDLE output, HANDLE errorOutput, DWORD flags, PROCESS_INFORMATION& started,
                      DWORD& error, const std::vector<HANDLE>* only = nullptr);
/// Starts the plug-in's process ahead of its judge, with the arguments after the program's name
/// (naming started's shared and observedEvent, inheritable, the caller's) and a copy of input as
/// its standard input: suspended, put in a job of its own that ends it with the job's last
/// handle, then let run. It inherits those handles and its standard handles only, whatever else
/// this process starts meanwhile. Its standard output and error are pipes whose reading ends are
/// kept in started (not inheritable); false with the Windows error in error.
bool startAhead(const std::wstring& arguments, HANDLE input, StartedAhead& started, DWORD& error);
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
