// The host runs the plug-in in a process of its own and observes it from outside: the process
// the user started keeps the transcript, the report and the exit status, and the plug-in's
// process (the one that plays the scenario) publishes what the observer needs to read when it
// stops it. This is what both sides share, and how the observer comes from what it saw to the
// report and the status; the Windows side only translates its debug events into these terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wyciszak/host/child/observed_state.h"
#include "wyciszak/host/messenger/replica.h"
#include "wyciszak/host/pe/source_map.h"
#include "wyciszak/host/verdict/fault_report.h"

/// The kind of fault a note tells of, false for a note of no fault or of a kind never noted.
bool notedFault(uint32_t note, FaultReport::Kind& kind);
/// The words as the report says it: "at the end", "for reload", ...
const char* unloadReasonText(uint32_t reason);

/// A module of the plug-in's process, as the observer learnt it from its load.
struct ObservedModule {
  uint32_t begin = 0;
  uint32_t end = 0;                         ///< excluded
  std::string name;                         ///< the file name, without the folder
  std::shared_ptr<const SourceMap> source;  ///< its functions and lines, or null
};

/// The modules loaded in the plug-in's process.
class ModuleMap {
 public:
  /// A module loaded at begin; any it overlaps is gone. With a source map, its places name
  /// the function and the source line too.
  void add(uint32_t begin, uint32_t end, const std::string& name,
           std::shared_ptr<const SourceMap> source = nullptr);
  /// The module that holds address, or null.
  const ObservedModule* at(uint32_t address) const;
  /// The module of that file name (any case of its ASCII letters), or null.
  const ObservedModule* named(const std::string& name) const;
  /// module+0xoffset, followed by the function and line where the module's source map knows
  /// them (for a return address, those of the call before it), or the bare address outside
  /// every module.
  std::string place(uint32_t address, bool returnAddress = false) const;

 private:
  std::vector<ObservedModule> modules_;
};

/// Whether bytes the plug-in's process held can be the host's transcript: text as the host
/// writes it (line ends, tabs, printable ASCII and UTF-8), nothing else.
bool plainTranscript(const std::string& bytes);

/// What the observer writes of the bytes the plug-in's process held when it stopped: those
/// from received - written on (the earlier ones came through the pipe already), up to the last
/// line end; the rest of a line is never shown.
std::string transcriptTail(const std::string& held, uint32_t written, uint32_t received);

/// Whether the status the plug-in's process ended with can be the run the judge's own copy of
/// the messenger played (host/messenger/replica.h): a status that says the scenario was played
/// must be the one it came to there. Empty when it can; else how the process's run went wrong,
/// as the plug-in's fault says it.
std::string unplayedStatus(int status, const ReplicaOutcome& replayed);

/// A thread of the plug-in's process.
struct ObservedThread {
  uint32_t id = 0;
  uint32_t start = 0;    ///< its start address, 0 when not known (the process's first thread)
  uint32_t running = 0;  ///< as the plug-in is unloaded: where it runs the plug-in's code (its
                         ///< instruction or a call of the plug-in's not returned yet), or 0
};

/// The thread a plug-in that lay at [begin, end) left running when it was unloaded, of the
/// threads still running then: one started there, one started in no module (on code allocated
/// at run time, which only the plug-in makes) or one that still runs the plug-in's code (a
/// thread-pool worker in its work item). The first such of known (the threads the observer
/// heard of, as each first ran) and then of found (those it found itself in the process, not
/// heard of yet: a new thread is announced only once it first runs); a thread in both is taken
/// as it was announced; id 0 when there is none.
ObservedThread threadLeft(const std::vector<ObservedThread>& known,
                          const std::vector<ObservedThread>& found, uint32_t begin, uint32_t end,
                          const ModuleMap& modules);

/// The event that ends a run, in the terms of the report.
struct Ending {
  FaultReport::Kind kind = FaultReport::EXCEPTION;
  uint32_t code = 0;      ///< the exception code; the status the process or thread ended with
  uint32_t address = 0;   ///< where the exception happened; the unreadable answer
  ObservedThread thread;  ///< the thread it happened on (THREAD_LEFT: the thread left running)
  std::string how;        ///< ENDED_PROCESS: the function called; DLLMAIN: loading, unloading
  uint32_t callSite = 0;  ///< EXCEPTION outside the plug-in: its call that led there, 0 if none
  std::string operation;  ///< the host operation under way on that thread, or empty
  std::string program;    ///< PROCESS_LEFT: the program's file name
  uint32_t request = 0;   ///< NOTE-borne: the request, when the note names it (0 takes the state's)
  bool inCall = false;    ///< NOTE-borne: the request was a call just made on the host's thread
};

/// What the observer knows of the run as a whole.
struct Observer {
  std::string plugin;       ///< the plug-in's file name
  std::string hostProgram;  ///< the host's program's file name, as its module is named
  uint32_t hostThread = 0;  ///< the thread that plays the scenario
  uint32_t timeoutMs = 0;
};

/// The report an ending comes to, with the call under way that the state says.
FaultReport judge(const Ending& ending, const ObservedState& state, const ModuleMap& modules,
                  const Observer& observer);

/// The words of a change of the FPU control word or MXCSR: "the FPU control word from 0x037F
/// to 0x0340", or empty when both are unchanged.
std::string stateChange(uint32_t oldControl, uint32_t newControl, uint32_t oldMxcsr,
                        uint32_t newMxcsr);
