// A fault of the plug-in as the host reports it: the one line that names what happened, where
// and when, and the status the host ends with.
#pragma once

#include <cstdint>
#include <string>

#include "wyciszak/host/verdict/exit_status.h"

// Every kind of fault, in one list: its name, the status the host ends with (an exception's
// own is one of three, see faultStatus), whether the plug-in's process raises it as a note of
// its own (NOTE_<kind>), and the report's words. In the words {name} stands for a part of the
// report: {plugin}, {code}, {how}, {where}, {program}; {exception} the exception and where it
// happened; {bytes} STACK_OFF's count; {seconds} the time limit; {dllMain} TIMEOUT's DllMain;
// {thread} the thread by number, {threadPlaces} where it started and runs; {process} the
// process by number; {when} the thread or the request it happened on.
// X(kind, status, noted, words)
#define WYC_FAULT_KINDS(X)                                                                       \
  /* an exception it did not handle (a stack overflow among them) */                             \
  X(EXCEPTION, EXIT_PLUGIN_FAULT, false, "plug-in fault: {exception}{when}")                     \
  /* abort, or std::terminate */                                                                 \
  X(ABORTED, EXIT_PLUGIN_ABORTED, true,                                                          \
    "plug-in fault: {plugin} aborted (abort, or std::terminate for an exception that left "      \
    "it){when}")                                                                                 \
  /* it ended the process itself */                                                              \
  X(ENDED_PROCESS, EXIT_PLUGIN_ENDED_PROCESS, false,                                             \
    "plug-in fault: {plugin} ended the process with status {code} ({how}){when}")                \
  /* a text answer the host cannot read */                                                       \
  X(UNREADABLE_ANSWER, EXIT_BAD_HANDOVER, true,                                                  \
    "plug-in fault: {plugin} answered with a text the host cannot read, at {where}{when}")       \
  /* an exception in its DllMain */                                                              \
  X(DLLMAIN, EXIT_DLLMAIN_FAULT, false,                                                          \
    "plug-in fault: {exception} in the DllMain of {plugin} while {how}")                         \
  /* a call that did not return in time */                                                       \
  X(TIMEOUT, EXIT_TIMEOUT, false,                                                                \
    "plug-in fault: {plugin} did not return within {seconds} s{dllMain}{when}")                  \
  /* it ended the host's thread (ExitThread, TerminateThread) */                                 \
  X(ENDED_HOST_THREAD, EXIT_PLUGIN_ENDED_PROCESS, false,                                         \
    "plug-in fault: {plugin} ended the host's thread with status {code} (ExitThread or "         \
    "TerminateThread){when}")                                                                    \
  /* a thread of its own still ran when it was unloaded */                                       \
  X(THREAD_LEFT, EXIT_PLUGIN_FAULT, false,                                                       \
    "plug-in fault: {plugin} left its thread {thread}{threadPlaces} running when it was "        \
    "unloaded {how}")                                                                            \
  /* a call left the FPU control word or MXCSR changed */                                        \
  X(STATE_CHANGED, EXIT_PLUGIN_FAULT, true,                                                      \
    "plug-in fault: {plugin} changed {how} and did not restore it{when}")                        \
  /* its export returned with the stack pointer moved (code: by how many bytes) */               \
  X(STACK_OFF, EXIT_PLUGIN_FAULT, true,                                                          \
    "plug-in fault: {plugin} returned with the stack {bytes} off: `_IMessageProc@4` must be "    \
    "stdcall, `WYC_STDCALL`{when}")                                                              \
  /* a call left the host's stack changed: the request's record or the frames that made it */    \
  X(HOST_STACK_WRITTEN, EXIT_PLUGIN_FAULT, true,                                                 \
    "plug-in fault: {plugin} wrote over the host's stack (the request's record or the frames "   \
    "that called it){when}")                                                                     \
  /* a misuse its checked heap found */                                                          \
  X(HEAP_MISUSE, EXIT_HEAP_MISUSE, true, "plug-in fault: {plugin} {how}{when}")                  \
  /* blocks it left on its heap when it was unloaded */                                          \
  X(HEAP_LEAK, EXIT_HEAP_LEAK, true, "plug-in leak: {plugin} {how}{when}")                       \
  /* a process it started still ran when it was unloaded */                                      \
  X(PROCESS_LEFT, EXIT_PLUGIN_FAULT, false,                                                      \
    "plug-in fault: {plugin} left its process {process} ({program}) running when it was "        \
    "unloaded {how}")                                                                            \
  /* it wrote over or closed what the host keeps in its process */                               \
  X(WROTE_HOST, EXIT_PLUGIN_FAULT, false, "plug-in fault: {plugin} {how}{when}")                 \
  /* it reached for the host's own process (opened it, detached its debugger), stopped before */ \
  /* the call ran */                                                                             \
  X(REACHED_HOST, EXIT_PLUGIN_ENDED_PROCESS, false,                                              \
    "plug-in fault: {plugin} reached for the host's own process: {how}{when}")

/// A fault of the plug-in, as the host reports it.
struct FaultReport {
#define WYC_FAULT_KIND(kind, status, noted, words) kind,
  enum Kind { WYC_FAULT_KINDS(WYC_FAULT_KIND) };
#undef WYC_FAULT_KIND
  Kind kind = EXCEPTION;
  std::string plugin;         ///< the plug-in's file name
  uint32_t code = 0;          ///< the exception code; ENDED_PROCESS: the status it gave;
                              ///< STACK_OFF: the bytes the stack lay off; PROCESS_LEFT: its id
  std::string where;          ///< module+offset of the exception or of the unreadable text
  std::string operation;      ///< EXCEPTION: the host operation under way, or empty
  std::string callSite;       ///< EXCEPTION: the plug-in's call that led there, or empty
  std::string how;            ///< ENDED_PROCESS: the function called; DLLMAIN: loading, unloading;
                              ///< THREAD_LEFT, PROCESS_LEFT: when it was unloaded; STATE_CHANGED:
                              ///< what changed; HEAP_*: what the heap found, in the words after the
                              ///< plug-in's name; REACHED_HOST, WROTE_HOST: what it did
  uint32_t timeoutMs = 0;     ///< TIMEOUT: the time limit
  std::string program;        ///< PROCESS_LEFT: the file name of the process's program; code its id
  uint32_t thread = 0;        ///< the plug-in's own thread it happened on; 0 for the host's
  std::string threadStart;    ///< where that thread started (module+offset), when known
  std::string threadRunning;  ///< THREAD_LEFT: where it still ran the plug-in's code, or empty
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

/// One kind of fault as the list has it.
struct FaultKind {
  FaultReport::Kind kind;
  const char* name;   ///< the constant's name
  int status;         ///< the status it ends with (an exception's, when nothing else applies)
  bool noted;         ///< the plug-in's process raises it as a note
  const char* words;  ///< the report's line, {name} for each part the fault fills in
};
/// Every kind, in the order of FaultReport::Kind.
extern const FaultKind kFaultKinds[];
/// How many kinds there are.
constexpr uint32_t kFaultKindCount = 0
#define WYC_FAULT_COUNT(kind, status, noted, words) +1
    WYC_FAULT_KINDS(WYC_FAULT_COUNT);
#undef WYC_FAULT_COUNT
/// Where an address lies: module+0xoffset, or the bare address outside every module.
std::string faultPlace(const std::string& module, uint32_t base, uint32_t address);
