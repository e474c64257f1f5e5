// A fault of the plug-in as the host reports it: the one line that names what happened, where
// and when, and the status the host ends with.
#pragma once

#include <cstdint>
#include <string>

/// A fault of the plug-in, as the host reports it.
struct FaultReport {
  enum Kind {
    EXCEPTION,          ///< an exception it did not handle (a stack overflow among them)
    ABORTED,            ///< abort, or std::terminate
    ENDED_PROCESS,      ///< it ended the process itself
    UNREADABLE_ANSWER,  ///< a text answer the host cannot read
    DLLMAIN,            ///< an exception in its DllMain
    TIMEOUT,            ///< a call that did not return in time
    ENDED_HOST_THREAD,  ///< it ended the host's thread (ExitThread, TerminateThread)
    THREAD_LEFT,        ///< a thread of its own still ran when it was unloaded
    STATE_CHANGED,      ///< a call left the FPU control word or MXCSR changed
    STACK_OFF,  ///< its export returned with the stack pointer moved (code: by how many bytes)
    HOST_STACK_WRITTEN,  ///< a call left the host's stack changed: the request's record or the
                         ///< frames that made the call
    HEAP_MISUSE,         ///< a misuse its checked heap found
    HEAP_LEAK,           ///< blocks it left on its heap when it was unloaded
  } kind = EXCEPTION;
  std::string plugin;       ///< the plug-in's file name
  uint32_t code = 0;        ///< the exception code; ENDED_PROCESS: the status it gave;
                            ///< STACK_OFF: the bytes the stack lay off
  std::string where;        ///< module+offset of the exception or of the unreadable text
  std::string operation;    ///< EXCEPTION: the host operation under way, or empty
  std::string callSite;     ///< EXCEPTION: the plug-in's call that led there, or empty
  std::string how;          ///< ENDED_PROCESS: the function called; DLLMAIN: loading, unloading;
                            ///< THREAD_LEFT: when it was unloaded; STATE_CHANGED: what changed;
                            ///< HEAP_*: what the heap found, in the words after the plug-in's name
  uint32_t timeoutMs = 0;   ///< TIMEOUT: the time limit
  uint32_t thread = 0;      ///< the plug-in's own thread it happened on; 0 for the host's
  std::string threadStart;  ///< where that thread started (module+offset), when known
  std::string threadRunning;    ///< THREAD_LEFT: where it still ran the plug-in's code, or empty
  bool outsideModules = false;  ///< EXCEPTION: where lies in no module (a return address
                                ///< overwritten, say): the call into the plug-in is named
  bool inHostCode = false;      ///< EXCEPTION: where lies in the host's own program
  bool inRequest = false;       ///< on the host's thread, during a request
  bool afterRequest = false;    ///< inHostCode on the host's thread after a request, not in one
  uint32_t request = 0;
  unsigned line = 0;  ///< the scenario line of the request; 0 outside the scenario
};

/// The report's one line: what happened, where, and during which request or on which thread.
std::string describeFault(const FaultReport& fault);
/// The exit status the host ends with after the fault.
int faultStatus(const FaultReport& fault);
/// Where an address lies: module+0xoffset, or the bare address outside every module.
std::string faultPlace(const std::string& module, uint32_t base, uint32_t address);
