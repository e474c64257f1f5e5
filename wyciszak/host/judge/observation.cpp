/*
 * Turns what was observed of the plug-in's process into the facts of a report. ModuleMap ties
 * addresses to modules and source places, and judge uses it to fill a FaultReport from the ending
 * and the shared state. Other functions check what the child handed over: its transcript's bytes,
 * the part of it not yet received, its exit status and the threads still running. They work on the
 * values passed in and call nothing of the system.
 */
#include "wyciszak/host/judge/observation.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "wyciszak/host/pe/call_site.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/hex_word.h"

namespace {}  // namespace

const char* unloadReasonText(uint32_t reason) {
  switch (reason) {
    case UNLOAD_FOR_RELOAD:
      return "for reload";
    case UNLOAD_AT_INTERRUPT:
      return "after Ctrl+C";
    default:
      return "at the end";
  }
}

// Notes count up from kFaultNotes, so kFaultNotes + 2 picks the entry at index 2. The lower bound
// is tested first because the unsigned subtraction would wrap. For a note in range, kind is set
// even when the answer is false, which then means that the kind is not marked as noted.
bool notedFault(uint32_t note, FaultReport::Kind& kind) {
  if (note < kFaultNotes || note - kFaultNotes >= kFaultKindCount) return false;
  kind = kFaultKinds[note - kFaultNotes].kind;
  return kFaultKinds[note - kFaultNotes].noted;
}

// An unloaded module stays known until another takes its place: a thread left running in it is
// still named by it.
void ModuleMap::add(uint32_t begin, uint32_t end, const std::string& name,
                    std::shared_ptr<const SourceMap> source) {
  modules_.erase(std::remove_if(modules_.begin(), modules_.end(),
                                [&](const ObservedModule& module) {
                                  // Ranges are half-open: a module ending at 0x2000 and one
                                  // beginning there both stay. Removing every overlap keeps at
                                  // unambiguous, since an address then lies in one module at most.
                                  return module.begin < end && begin < module.end;
                                }),
                 modules_.end());
  modules_.push_back({begin, end, name, std::move(source)});
}

// The pointer leads into the vector, so it holds only until the next add.
const ObservedModule* ModuleMap::at(uint32_t address) const {
  for (const ObservedModule& module : modules_) {
    if (address >= module.begin && address < module.end) return &module;
  }
  return nullptr;
}

const ObservedModule* ModuleMap::named(const std::string& name) const {
  const auto lower = [](char letter) {
    // Only ASCII letters are folded; other bytes must match exactly.
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  };
  for (const ObservedModule& module : modules_) {
    if (module.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), module.name.begin(),
                   [&](char one, char other) { return lower(one) == lower(other); })) {
      return &module;
    }
  }
  return nullptr;
}

std::string ModuleMap::place(uint32_t address, bool returnAddress) const {
  const ObservedModule* module = at(address);
  if (module == nullptr) return faultPlace(std::string(), 0, address);
  std::string place = faultPlace(module->name, module->begin, address);
  // The source map is asked by offset from the module's beginning, not by absolute address, so it
  // serves wherever the module was loaded.
  if (module->source)
    place += sourceSuffix(module->source->at(address - module->begin, returnAddress));
  return place;
}

// Accepts line feeds, tabs, printable ASCII and multi-byte UTF-8 sequences; a carriage return, an
// escape or a NUL makes the whole text fail. Empty text passes.
bool plainTranscript(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      ++at;
      continue;
    }
    // A UTF-8 sequence: its lead and as many continuation bytes as the lead says.
    const size_t length = byte >= 0xC2 && byte < 0xE0   ? 2
                          : byte >= 0xE0 && byte < 0xF0 ? 3
                          : byte >= 0xF0 && byte < 0xF5 ? 4
                                                        : 0;
    // A length of 0 marks a byte that cannot lead a sequence; the second test refuses one cut off
    // by the text's end and keeps the loop below within bounds. The bytes E2 82 AC pass as one
    // sequence of three.
    if (length == 0 || at + length > bytes.size()) return false;
    for (size_t next = 1; next < length; ++next) {
      if ((static_cast<uint8_t>(bytes[at + next]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// Answers the whole lines of held that the pipe has not delivered yet, where held begins at count
// written. With held "ab\ncd", written 100 and received 101, one byte is already out and the
// answer is "b\n"; the unfinished "cd" is left off.
std::string transcriptTail(const std::string& held, uint32_t written, uint32_t received) {
  const uint32_t already = received - written;  // modulo 2^32, as both count
  if (already >= held.size()) return std::string();
  const size_t end = held.rfind('\n');
  // The last line feed is already out, so no whole line remains.
  if (end == std::string::npos || end < already) return std::string();
  return held.substr(already, end + 1 - already);
}

std::string unplayedStatus(int status, const ReplicaOutcome& replayed) {
  if (!replayed.broken.empty()) return std::string();  // said as a journal written over
  if (status != EXIT_SCENARIO_RAN && status != EXIT_BAD_SCENARIO) return std::string();
  // -1 stands for a scenario not played to its end; it equals neither status let through above, so
  // such a run is always reported.
  const int due = replayed.complete ? playedScenarioStatus(replayed.played) : -1;
  if (status == due) return std::string();
  return "ended the host's run in its process with status " + std::to_string(status) +
         (due < 0 ? std::string(" before the scenario's end")
                  : ", where the scenario came to " + std::to_string(due));
}

ObservedThread threadLeft(const std::vector<ObservedThread>& known,
                          const std::vector<ObservedThread>& found, uint32_t begin, uint32_t end,
                          const ModuleMap& modules) {
  const auto leftBy = [&](const ObservedThread& thread) {
    // A thread counts as left by the plug-in when it started in its range, started at a known
    // address in no module, or runs its code now. A start of 0 is unknown and proves nothing by
    // itself.
    return (thread.start >= begin && thread.start < end) ||
           (thread.start != 0 && modules.at(thread.start) == nullptr) || thread.running != 0;
  };
  // Where it runs the plug-in's code is told only of a thread its start does not name.
  const auto named = [&](ObservedThread thread) {
    if (thread.start >= begin && thread.start < end) thread.running = 0;
    return thread;
  };
  for (const ObservedThread& thread : known) {
    if (leftBy(thread)) return named(thread);
  }
  for (const ObservedThread& thread : found) {
    // A thread in both lists is judged by its known entry alone, which the loop above has already
    // passed over.
    const bool heardOf = std::any_of(known.begin(), known.end(), [&](const ObservedThread& other) {
      return other.id == thread.id;
    });
    if (!heardOf && leftBy(thread)) return named(thread);
  }
  return ObservedThread();
}

FaultReport judge(const Ending& ending, const ObservedState& state, const ModuleMap& modules,
                  const Observer& observer) {
  FaultReport report;
  report.kind = ending.kind;
  report.plugin = observer.plugin;
  report.code = ending.code;
  report.how = ending.how;
  report.program = ending.program;
  report.timeoutMs = observer.timeoutMs;
  const uint32_t thread = ending.thread.id;
  // The call's state describes one thread, so a fault on another thread during a call is not put
  // down to that call.
  const bool calling = state.callActive != 0 && thread == state.callThread;
  const bool hostThread = thread == observer.hostThread || calling || ending.inCall;
  const ObservedModule* faultIn = modules.at(ending.address);
  switch (ending.kind) {
    case FaultReport::EXCEPTION:
      report.outsideModules = faultIn == nullptr;
      // The host's code faults only on what the plug-in did: the report names it, and the
      // request the call was, or last was.
      report.inHostCode = ending.operation.empty() && faultIn != nullptr &&
                          !observer.hostProgram.empty() && faultIn->name == observer.hostProgram;
      // An exception needs its place named too.
      [[fallthrough]];
    case FaultReport::DLLMAIN:
    case FaultReport::UNREADABLE_ANSWER:
      report.where = modules.place(ending.address);
      break;
    default:
      break;
  }
  if (!ending.operation.empty()) {
    // An operation's call site comes from the shared state and takes precedence over the ending's
    // own.
    report.operation = ending.operation;
    report.callSite = modules.place(state.operationCaller, true);
  } else if (ending.callSite != 0) {
    report.callSite = modules.place(ending.callSite, true);
  }
  // A thread left running is described even when it would count as a host thread, since it is the
  // subject of the report.
  if (!hostThread || ending.kind == FaultReport::THREAD_LEFT) {
    report.thread = thread;
    if (ending.thread.start != 0) report.threadStart = modules.place(ending.thread.start);
    if (ending.thread.running != 0) report.threadRunning = modules.place(ending.thread.running);
  }
  if (hostThread && ending.kind != FaultReport::DLLMAIN) {
    report.inRequest = calling || ending.inCall;
    // The ending's own request wins when it has one; 0 falls back to the one in the shared state.
    report.request = ending.request != 0 ? ending.request : state.callRequest;
    report.line = report.inRequest ? state.callLine : 0;
    // Outside a call, a fault in the host's code is tied to the last request made. A serial of 0
    // means there was none to name.
    if (report.inHostCode && !report.inRequest && state.callSerial != 0) {
      report.afterRequest = true;
      report.line = state.callLine;
    }
  }
  return report;
}

std::string stateChange(uint32_t oldControl, uint32_t newControl, uint32_t oldMxcsr,
                        uint32_t newMxcsr) {
  std::string text;
  // Only the low 16 bits are the control word, so a difference above them is no change. MXCSR is
  // compared whole, and the text stays empty when neither changed.
  if ((oldControl & 0xFFFF) != (newControl & 0xFFFF)) {
    text = "the FPU control word from " + hexWord(oldControl & 0xFFFF, 4) + " to " +
           hexWord(newControl & 0xFFFF, 4);
  }
  if (oldMxcsr != newMxcsr) {
    if (!text.empty()) text += " and ";
    text += "MXCSR from " + hexWord(oldMxcsr, 4) + " to " + hexWord(newMxcsr, 4);
  }
  return text;
}
