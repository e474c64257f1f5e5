// What the plug-in's process publishes for its judge, the process that observes it as its
// debugger: the state in a section both map, and the notes it raises as exceptions. Only the
// plug-in's process writes them; the judge believes them only where a forged value can do no
// more than turn the run into a fault that names the plug-in.
#pragma once

#include <cstdint>

#include "wyciszak/host/verdict/fault_report.h"

/// What the plug-in's process publishes, at the start of a section it shares with the observer
/// (kSharedSize bytes, the transcript's buffer at kTranscriptOffset). Only the plug-in's process
/// writes it; the observer reads it while that process stands still at an event (and, for the
/// time limit, the call fields as it runs). Every field is a 32-bit word, so that both builds
/// lay it out alike.
struct ObservedState {
  uint32_t magic;
  // The transcript's bytes not yet written out: held bytes at transcript, which follow the
  // written bytes written before them (counted modulo 2^32).
  uint32_t transcript;
  uint32_t capacity;
  uint32_t held;
  uint32_t written;
  uint32_t atLineStart;  ///< the last byte written out ended a line
  // The host's call into the plug-in: under way (active) or the last one.
  uint32_t callSerial;  ///< counts the calls
  uint32_t callActive;
  uint32_t callRequest;
  uint32_t callLine;
  uint32_t callThread;
  uint32_t callStack;    ///< the host's stack pointer as the call began: above the plug-in's frames
  uint32_t loading;      ///< kLoadingPlugin or kUnloadingPlugin while the loader runs its DllMain
  uint32_t pluginBegin;  ///< where the plug-in lies while it is loaded, end excluded
  uint32_t pluginEnd;
  uint32_t unloadReason;  ///< the last unload's UnloadReason
  // The host operation the plug-in called, under way (depth > 0) on operationThread; one at a
  // time, since each holds the host's lock.
  uint32_t operationThread;
  uint32_t operationName;  ///< the address of its zero-terminated name
  uint32_t operationCaller;
  uint32_t operationDepth;
  uint32_t finished;  ///< 1 + the run's exit status once it ended; read where no note is seen
};

/// Where the transcript's buffer lies in the shared section, its size, and the section's.
constexpr uint32_t kTranscriptOffset = 4096;
constexpr uint32_t kTranscriptCapacity = 64 * 1024;
constexpr uint32_t kSharedSize = kTranscriptOffset + kTranscriptCapacity;
static_assert(sizeof(ObservedState) <= kTranscriptOffset, "the state fits before the buffer");

/// ObservedState::magic.
constexpr uint32_t kObservedMagic = 0x57594353;
/// ObservedState::loading.
constexpr uint32_t kLoadingPlugin = 1;
constexpr uint32_t kUnloadingPlugin = 2;

/// The exception code of a note the plug-in's process raises for its observer; its first
/// parameter is the note's kind, the others as each kind says.
constexpr uint32_t kObserverNote = 0x6F627376;
/// The first note that tells of a fault: NOTE_<kind> for each kind the list marks as noted.
constexpr uint32_t kFaultNotes = 16;
enum ObserverNote : uint32_t {
  NOTE_STARTED = 1,   ///< the shared section is in place
  NOTE_DONE = 2,      ///< the run's exit status; the transcript is written out
  NOTE_UNLOADED = 3,  ///< where the plug-in lay, end excluded; why (UnloadReason)
// The faults, each with its words: ABORTED none; UNREADABLE_ANSWER the answer's address, the
// request; STATE_CHANGED the request, old and new FPU control word, old and new MXCSR;
// STACK_OFF the request, how many bytes the stack pointer lay off after the call;
// HOST_STACK_WRITTEN the request, whose record or calling frames the call changed; HEAP_MISUSE
// and HEAP_LEAK the address and length of the report's words, the call's request when found
// as it returned, or 0.
#define WYC_FAULT_NOTE(kind, status, noted, words) NOTE_##kind = kFaultNotes + FaultReport::kind,
  WYC_FAULT_KINDS(WYC_FAULT_NOTE)
#undef WYC_FAULT_NOTE
};
/// Why the host unloaded the plug-in.
enum UnloadReason : uint32_t { UNLOAD_AT_END = 0, UNLOAD_FOR_RELOAD = 1, UNLOAD_AT_INTERRUPT = 2 };
