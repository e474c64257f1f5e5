#include "wyciszak/host/judge/observer_windows.h"

#include <algorithm>
#include <cwchar>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "wyciszak/host/judge/child_pipes_windows.h"
#include "wyciszak/host/judge/observation_windows.h"
#include "wyciszak/host/pe/call_site.h"
#include "wyciszak/host/pe/loaded_image_windows.h"
#include "wyciszak/host/pe/source_map_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/fault_report.h"
#include "wyciszak/protocol/callconv.h"

namespace {

HANDLE gChild = nullptr;
volatile LONG gInterrupts = 0;
HANDLE gInterruptEvent = nullptr;
volatile LONG gAtPrompt = 0;  // a run at the prompt takes Ctrl+C

// Ctrl+C: the first one is the child's to act on; a second ends the run at once.
BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (InterlockedIncrement(&gInterrupts) == 1) {
    SetEvent(gInterruptEvent);
  } else if (gChild != nullptr) {
    DebugBreakProcess(gChild);
  }
  return TRUE;
}

BOOL WINAPI ignoreInterrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// The child's pipes: its transcript's, which holds what a run at full speed writes ahead of the
// relay, and its standard error's.
constexpr DWORD kTranscriptPipeSize = 1024 * 1024;
constexpr DWORD kErrorPipeSize = 64 * 1024;

// A pipe whose writing end the child inherits; the reading end stays this process's.
bool inheritedPipe(HANDLE& read, HANDLE& write, DWORD size) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  if (!CreatePipe(&read, &write, &inherited, size)) return false;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// A job that holds process and every process it starts and ends them all with its last handle,
// however the run ends; none where the system gives none.
HANDLE jobHolding(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr &&
      (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
       !AssignProcessToJobObject(job, process))) {
    CloseHandle(job);
    job = nullptr;
  }
  return job;
}

}  // namespace

// The words of a thread's stack from esp up to top, read a page at a time (a deep stack in one
// read each, never word by word), up to the first page that cannot be read.
std::vector<uint32_t> Observation::stackWords(uint32_t esp, uint32_t top) const {
  std::vector<uint32_t> words;
  uint32_t slot = esp & ~3u;
  while (slot < top) {
    const uint32_t pageEnd = (slot | 0xFFFu) + 1;
    const uint32_t end = pageEnd != 0 && pageEnd < top ? pageEnd : top;
    const size_t count = (end - slot) / 4;
    words.resize(words.size() + count);
    if (count == 0 || !read(slot, &words[words.size() - count], count * 4)) {
      words.resize(words.size() - count);
      break;
    }
    slot = end;
  }
  return words;
}

std::string Observation::readText(uint32_t address) const {
  char text[64] = "";
  for (size_t at = 0; at + 1 < sizeof text; ++at) {
    if (!read(address + static_cast<uint32_t>(at), &text[at], 1) || text[at] == '\0') {
      text[at] = '\0';
      break;
    }
  }
  return text;
}

// Bytes of the child's, a report's words: at most 64 KiB, none when they cannot be read.
std::string Observation::readBytes(uint32_t address, uint32_t length) const {
  std::string bytes(length < 64 * 1024 ? length : 64 * 1024, '\0');
  if (!bytes.empty() && !read(address, &bytes[0], bytes.size())) bytes.clear();
  return bytes;
}

ObservedState Observation::readState() {
  if (shared_ == nullptr || shared_->magic != kObservedMagic) return last_;
  ObservedState state;
  auto* into = reinterpret_cast<uint32_t*>(&state);
  const auto* from = reinterpret_cast<const volatile uint32_t*>(shared_);
  for (size_t word = 0; word < sizeof state / 4; ++word) into[word] = from[word];
  last_ = state;
  if (state.pluginEnd > state.pluginBegin) {
    pluginBegin_ = state.pluginBegin;
    pluginEnd_ = state.pluginEnd;
  }
  return state;
}

// The file name the load names, from the child's memory, or the file's own name. The name is
// read up to the end of the page it lies in, then page by page: each read of another process's
// memory is a round trip through the system (under Wine a fraction of a millisecond), which a
// read per letter would make for every DLL the child loads.
std::string Observation::moduleName(const LOAD_DLL_DEBUG_INFO& load) const {
  wchar_t path[MAX_PATH] = L"";
  const uint32_t pointer = load.lpImageName != nullptr ? readWord(toWord(load.lpImageName)) : 0;
  if (pointer != 0 && load.fUnicode != 0) {
    size_t at = 0;
    while (at + 1 < MAX_PATH) {
      const uint32_t address = pointer + static_cast<uint32_t>(2 * at);
      const size_t onPage = std::max<size_t>((0x1000 - (address & 0xFFFu)) / 2, 1);
      const size_t count = std::min(onPage, MAX_PATH - 1 - at);
      if (!read(address, &path[at], 2 * count)) break;
      const wchar_t* const ends = std::wmemchr(&path[at], L'\0', count);
      if (ends != nullptr) {
        at = static_cast<size_t>(ends - path);
        break;
      }
      at += count;
    }
    path[at] = L'\0';
  }
  if (path[0] == L'\0' && load.hFile != nullptr) {
    using FinalPath = DWORD(WINAPI*)(HANDLE, wchar_t*, DWORD, DWORD);
    const auto finalPath = exported<FinalPath>(L"kernel32.dll", "GetFinalPathNameByHandleW");
    if (finalPath == nullptr || finalPath(load.hFile, path, MAX_PATH, 0) == 0) path[0] = L'\0';
  }
  return std::string(baseName(fromWide(path)));
}

void Observation::addModule(uint32_t base, const std::string& name) {
  IMAGE_NT_HEADERS32 headers{};
  uint32_t size = 0x1000;
  if (readImageHeaders(
          [this](uint32_t address, void* into, size_t count) { return read(address, into, count); },
          base, headers)) {
    size = headers.OptionalHeader.SizeOfImage;
  }
  // The plug-in's places name its functions and lines: its source map, read at its first load.
  const bool plugin = lstrcmpiW(toWide(name).c_str(), toWide(run_.pluginName).c_str()) == 0;
  if (plugin && !pluginSource_) {
    pluginSource_ = std::make_shared<const SourceMap>(loadSourceMap(run_.pluginPath));
  }
  modules_.add(base, base + size, name, plugin ? pluginSource_ : nullptr);
  // From here on the plug-in's code may run in the child, and may write where the host's own
  // messages go: held, shown only if the plug-in never came to be loaded.
  if (plugin && journaled_) holdErrors(errors_);
  if (plugin && size <= 64 * 1024 * 1024) {
    // Where the plug-in lies is known from its load on, whatever events come before its
    // unload. Its bytes are read page by page: a page that cannot be read stays zero, and
    // holds no call site.
    pluginBegin_ = base;
    pluginEnd_ = base + size;
    unloaded_ = false;
    pluginImage_.assign(size, 0);
    for (uint32_t page = 0; page < size; page += 4096) {
      read(base + page, &pluginImage_[page], size - page < 4096 ? size - page : 4096);
    }
  }
}

bool Observation::inPlugin(uint32_t address) const {
  const ObservedModule* module = modules_.at(address);
  return module != nullptr &&
         lstrcmpiW(toWide(module->name).c_str(), toWide(run_.pluginName).c_str()) == 0;
}

// For an exception outside the plug-in: the plug-in's call that led there, from the stack.
uint32_t Observation::callSiteOf(const Thread& thread, uint32_t esp,
                                 const ObservedState& state) const {
  if (state.pluginEnd <= state.pluginBegin) return 0;
  const bool calling = state.callActive != 0 && thread.info.id == state.callThread;
  uint32_t top = calling && state.callStack > esp ? state.callStack : esp + 16 * 1024;
  if (top - esp > 4 * 1024 * 1024) return 0;
  const std::vector<uint32_t> words = stackWords(esp, top);
  std::vector<uint8_t> image(state.pluginEnd - state.pluginBegin);
  if (!read(state.pluginBegin, image.data(), image.size())) return 0;
  return pluginCallSite(words, image, state.pluginBegin);
}

// What the plug-in wrote over the code of the host's program in its process, as words for the
// report, or empty when that code is as this process's own: the child runs this very program,
// loaded where this one is, so every byte of its code must equal this process's.
std::string Observation::hostCodeWritten() const {
  const auto* own = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  if (toWord(own) != hostImage_) return std::string();
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      own + reinterpret_cast<const IMAGE_DOS_HEADER*>(own)->e_lfanew);
  const uint32_t begin = headers->OptionalHeader.BaseOfCode;
  const uint32_t end = begin + headers->OptionalHeader.SizeOfCode;
  uint32_t changed = 0;
  uint32_t first = 0;
  uint8_t theirs[4096];
  for (uint32_t at = begin; at < end; at += sizeof theirs) {
    const uint32_t size = std::min<uint32_t>(sizeof theirs, end - at);
    if (!read(hostImage_ + at, theirs, size)) continue;
    for (uint32_t i = 0; i < size; ++i) {
      if (theirs[i] == own[at + i]) continue;
      if (changed++ == 0) first = at + i;
    }
  }
  if (changed == 0) return std::string();
  return "wrote over the host's code in its process (" + std::to_string(changed) + " bytes of " +
         observer_.hostProgram + "'s code changed, the first at " +
         modules_.place(hostImage_ + first) + ")";
}

bool Observation::fault(const EXCEPTION_RECORD& record, DWORD thread) {
  const ObservedState state = readState();
  Ending ending;
  ending.kind = FaultReport::EXCEPTION;
  ending.code = static_cast<uint32_t>(record.ExceptionCode);
  ending.address = toWord(record.ExceptionAddress);
  // The host's code faults where the plug-in wrote over it: that, not the fault, is the report.
  if (inHost(ending.address)) {
    ending.how = hostCodeWritten();
    if (!ending.how.empty()) {
      ending.kind = FaultReport::WROTE_HOST;
      ending.thread.id = thread;
      return end(ending);
    }
  }
  const Thread& faulting = threads_[thread];
  ending.thread = faulting.info;
  ending.thread.id = thread;
  // A host operation under way, as the child says: believed only for a fault outside the
  // plug-in's code, with the operation's name in the host's program.
  if (state.operationDepth != 0 && state.operationThread == thread && !inPlugin(ending.address) &&
      inHost(state.operationName)) {
    ending.operation = readText(state.operationName);
  } else if (!inPlugin(ending.address) && faulting.handle != nullptr) {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (GetThreadContext(faulting.handle, &context)) {
      ending.callSite = callSiteOf(faulting, context.Esp, state);
    }
  }
  return end(ending);
}

bool Observation::onNote(const EXCEPTION_RECORD& record, DWORD thread, DWORD& continuation) {
  const auto word = [&](size_t index) {
    return index < record.NumberParameters
               ? static_cast<uint32_t>(record.ExceptionInformation[index])
               : 0;
  };
  continuation = DBG_CONTINUE;
  Ending ending;
  ending.thread = threads_[thread].info;
  ending.thread.id = thread;
  FaultReport::Kind kind = FaultReport::EXCEPTION;
  if (notedFault(word(0), kind)) {
    ending.kind = kind;
    ending.inCall = true;
    switch (kind) {
      case FaultReport::UNREADABLE_ANSWER:
        ending.address = word(1);
        ending.request = word(2);
        break;
      case FaultReport::STACK_OFF:
      case FaultReport::HOST_STACK_WRITTEN:
        ending.request = word(1);
        ending.code = word(2);  // STACK_OFF: the bytes off
        break;
      case FaultReport::STATE_CHANGED:
        ending.request = word(1);
        ending.how = stateChange(word(2), word(3), word(4), word(5));
        break;
      case FaultReport::HEAP_MISUSE:
      case FaultReport::HEAP_LEAK:
        ending.how = readBytes(word(1), word(2));
        ending.request = word(3);
        ending.inCall = word(3) != 0;
        break;
      default:  // ABORTED
        ending.inCall = false;
        break;
    }
    return end(ending);
  }
  switch (word(0)) {
    case NOTE_STARTED:
      if (!started_) watchCalls();
      started_ = true;
      return false;
    case NOTE_DONE:
      return done(static_cast<int>(word(1)));
    case NOTE_UNLOADED: {
      std::vector<ObservedThread> known;
      std::vector<ObservedThread> found;
      unloaded_ = true;
      threadsAtUnload(thread, word(1), word(2), known, found);
      ending.thread = threadLeft(known, found, word(1), word(2), modules_);
      if (ending.thread.id == 0) {
        ending.code = processLeft(ending.program);
        if (ending.code == 0) return false;
        ending.kind = FaultReport::PROCESS_LEFT;
        ending.how = unloadReasonText(word(3));
        return end(ending);
      }
      ending.kind = FaultReport::THREAD_LEFT;
      ending.how = unloadReasonText(word(3));
      return end(ending);
    }
    default:
      return false;
  }
}

bool Observation::onException(const DEBUG_EVENT& event, DWORD& continuation) {
  const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
  const auto code = static_cast<uint32_t>(record.ExceptionCode);
  const auto address = toWord(record.ExceptionAddress);
  const bool firstChance = event.u.Exception.dwFirstChance != 0;
  continuation = DBG_EXCEPTION_NOT_HANDLED;
  if (code == kObserverNote) {
    // The host raises its notes from its own program (RtlRaiseException records the place);
    // the same code raised anywhere else is the plug-in's own exception, unhandled.
    if (inHost(address)) return onNote(record, event.dwThreadId, continuation);
    return fault(record, event.dwThreadId);
  }
  if (code == EXCEPTION_BREAKPOINT && firstChance) {
    const int watched = watchedAt(address);
    if (watched >= 0) return onWatchedCall(watched, event.dwThreadId, continuation);
    if (firstBreakpoint_ || timedOut_ || gInterrupts > 1) {
      firstBreakpoint_ = false;
      continuation = DBG_CONTINUE;
      return false;  // the loader's own, or one the observer asked for
    }
  }
  if (code == EXCEPTION_SINGLE_STEP && steppedOver(event.dwThreadId)) {
    continuation = DBG_CONTINUE;
    return false;
  }
  if (code == DBG_CONTROL_C || code == DBG_CONTROL_BREAK) {
    continuation = DBG_CONTINUE;
    return false;
  }
  const ObservedState state = readState();
  const bool error = (code & 0xC0000000u) == 0xC0000000u;
  const ObservedThread& thread = threads_[event.dwThreadId].info;
  const bool pluginThread = thread.start >= pluginBegin_ && thread.start < pluginEnd_;
  // Not the host's own thread (its first, or one started in its program), which runs the
  // loader as the plug-in goes.
  const ObservedModule* startedIn = modules_.at(thread.start);
  const bool hostsOwn = event.dwThreadId == observer_.hostThread ||
                        (startedIn != nullptr && startedIn->begin == hostImage_);
  if ((pluginThread || (!hostsOwn && inPlugin(address))) && (error || !firstChance) &&
      (state.loading == kUnloadingPlugin || unloaded_)) {
    // A thread of the plug-in's, or one in its code (a thread-pool worker in its work item),
    // that runs into its code as it goes or once it is gone.
    Ending ending;
    ending.kind = FaultReport::THREAD_LEFT;
    ending.thread = thread;
    ending.thread.id = event.dwThreadId;
    if (!pluginThread) ending.thread.running = address;
    ending.how = unloadReasonText(state.unloadReason);
    return end(ending);
  }
  if (!firstChance) return fault(record, event.dwThreadId);
  // A stack overflow leaves no stack to handle it on; an exception in the plug-in's DllMain is
  // taken by the loader, which only says that the load failed.
  if (code == EXCEPTION_STACK_OVERFLOW) return fault(record, event.dwThreadId);
  if (state.loading != 0 && error && !pluginThread && inPlugin(address)) {
    Ending ending;
    ending.kind = FaultReport::DLLMAIN;
    ending.code = code;
    ending.address = address;
    ending.thread = threads_[event.dwThreadId].info;
    ending.thread.id = event.dwThreadId;
    ending.how = state.loading == kLoadingPlugin ? "loading" : "unloading";
    return end(ending);
  }
  return false;
}

// Until whatever the child wrote out is through the pipe. (A count far past what the pipe can
// hold is no count of the host's: not waited for.)
void Observation::awaitRelayed(const ObservedState& state) {
  const DWORD since = GetTickCount();
  const uint32_t ahead = state.written - relay_.received;
  while (static_cast<int32_t>(relay_.received - state.written) < 0 && ahead < 4 * 1024 * 1024 &&
         !relay_.broken && GetTickCount() - since < 5000) {
    WaitForSingleObject(relay_.progress, 100);
  }
}

// Writes what the child held but had not written out, up to its last whole line.
void Observation::writeTail(const ObservedState& state) {
  std::string held;
  if (shared_ != nullptr && state.held <= kTranscriptCapacity) {
    const volatile char* bytes =
        reinterpret_cast<const volatile char*>(shared_) + kTranscriptOffset;
    for (uint32_t at = 0; at < state.held; ++at) held += bytes[at];
  }
  if (journaled_) {
    // The rest of the journal from the child's buffer, and the judge's copy of the messenger
    // plays it to its end.
    awaitRelayed(state);
    EnterCriticalSection(&relay_.lock);
    relay_.closed = true;
    const uint32_t already = relay_.received - state.written;
    if (already < held.size()) replica_.push(held.data() + already, held.size() - already);
    LeaveCriticalSection(&relay_.lock);
    replica_.finish();
    if (!replica_.outcome().broken.empty() && !brokenSaid_) {
      brokenSaid_ = true;
      const std::string line =
          "(the host's journal of the run, held in the plug-in's process, "
          "was written over there: " +
          replica_.outcome().broken + ")\n";
      transcript_.sputn(line.data(), static_cast<std::streamsize>(line.size()));
    }
    return;
  }
  if (!plainTranscript(held)) {
    // Overwritten in the child: none of it is shown, and the run is the plug-in's fault.
    const std::string line = "(the transcript's last " + std::to_string(held.size()) +
                             " bytes, held in the plug-in's process, were overwritten there)\n";
    if (run_.relay) {
      EnterCriticalSection(&relay_.lock);
      relay_.closed = true;
      if (!relay_.atLineStart) transcript_.sputc('\n');
      LeaveCriticalSection(&relay_.lock);
    } else if (state.atLineStart == 0) {
      transcript_.sputc('\n');
    }
    transcript_.sputn(line.data(), static_cast<std::streamsize>(line.size()));
    overwritten_ = true;
    return;
  }
  if (!run_.relay) {
    const std::string tail = transcriptTail(held, state.written, state.written);
    transcript_.sputn(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (tail.empty() && state.atLineStart == 0) transcript_.sputc('\n');
    return;
  }
  // The rest from the child's buffer.
  awaitRelayed(state);
  EnterCriticalSection(&relay_.lock);
  relay_.closed = true;
  const std::string tail = transcriptTail(held, state.written, relay_.received);
  transcript_.sputn(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (tail.empty() && !relay_.atLineStart) transcript_.sputc('\n');
  LeaveCriticalSection(&relay_.lock);
}

bool Observation::end(const Ending& ending) {
  settle(errors_);
  const ObservedState state = readState();
  const FaultReport report = judge(ending, state, modules_, observer_);
  if (!overwritten_) writeTail(state);
  showHeldErrors(errors_, !replica_.outcome().broken.empty());
  const std::string line = describeFault(report) + "\n";
  transcript_.sputn(line.data(), static_cast<std::streamsize>(line.size()));
  transcript_.pubsync();
  HandleSink error(GetStdHandle(STD_ERROR_HANDLE));
  // At the prompt the report starts a line of its own.
  const std::string errorLine =
      std::string(run_.interactive ? "\n" : "") + "wyciszak-host: " + line;
  error.write(errorLine.data(), errorLine.size());
  status_ = faultStatus(report);
  return true;
}

bool Observation::done(int status) {
  settle(errors_);
  const ObservedState state = readState();
  writeTail(state);
  showHeldErrors(errors_, !replica_.outcome().broken.empty());
  // The pipe's reader is this process, alive: only a handle closed in the child breaks it.
  const bool pipeClosed = run_.relay && status == EXIT_WRITE_ERROR;
  const std::string& broken = replica_.outcome().broken;
  // A run that says it played the scenario must have come to what the judge's own copy did.
  const std::string unplayed = journaled_ ? unplayedStatus(status, replica_.outcome()) : "";
  if (!unplayed.empty()) {
    Ending ending;
    ending.kind = FaultReport::WROTE_HOST;
    ending.how = unplayed;
    return end(ending);
  }
  if (overwritten_ || pipeClosed || !broken.empty()) {
    Ending ending;
    ending.kind = FaultReport::WROTE_HOST;
    ending.how = overwritten_ ? "wrote over the transcript the host held in its process"
                 : pipeClosed ? "closed the host's transcript pipe in its process (a CloseHandle "
                                "on a handle it does not own)"
                              : "wrote over the host's journal of the run in its process";
    return end(ending);
  }
  transcript_.pubsync();
  status_ = status;
  return true;
}

// Whether the host's thread runs the plug-in's code, as the observer sees it itself, when the
// child says no call is under way. Stopped at an event: its instruction pointer in the plug-in.
// Running, it is never suspended to look (under Wine that can break the system call it is in):
// it is taken to run the plug-in when it has spent the CPU of half the time since the host's
// last sign of progress (a call, a byte of transcript) and at least 200 ms have passed.
bool Observation::hostThreadInPlugin(bool stopped, const ObservedState& state) {
  const auto found = threads_.find(observer_.hostThread);
  const ObservedModule* plugin = modules_.named(run_.pluginName);
  if (found == threads_.end() || found->second.handle == nullptr || plugin == nullptr) {
    return false;
  }
  HANDLE thread = found->second.handle;
  if (stopped) {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    return GetThreadContext(thread, &context) && context.Eip >= plugin->begin &&
           context.Eip < plugin->end;
  }
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return false;
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  const uint64_t cpuMs = (ticks(kernel) + ticks(user)) / 10000;
  const DWORD now = GetTickCount();
  const uint32_t progress = state.callSerial ^ state.held ^ (state.written << 1);
  if (!busyWatch_ || progress != busyProgress_) {
    busyWatch_ = true;
    busyProgress_ = progress;
    busySince_ = now;
    busyCpuMs_ = cpuMs;
    return false;
  }
  const DWORD wall = now - busySince_;
  return wall >= 200 && (cpuMs - busyCpuMs_) * 2 >= wall;
}

// The time limit of the call under way (a call into the plug-in or its DllMain), by the
// observer's own clock, checked on every event and as the child runs; once over, the child is
// stopped (a breakpoint of the observer's) and the report written then. What the child
// publishes says which call runs; a plug-in that clears it while its code still runs on the
// host's thread keeps the clock of its call running.
constexpr DWORD kLoaderLimitFloorMs = 1000;

void Observation::checkTime(bool stopped) {
  if (run_.timeoutMs == 0 || timedOut_ || !started_) return;
  const ObservedState state = readState();
  const bool published = state.callActive != 0 || state.loading != 0;
  if (published) busyWatch_ = false;
  if (!published && !hostThreadInPlugin(stopped, state)) {
    watching_ = false;
    return;
  }
  const DWORD now = GetTickCount();
  // The key of a call: its serial and its kind (0 a call, 1 and 2 a DllMain, 3 the plug-in's
  // code running past the last call it was given, which goes on that call's clock).
  uint32_t key = state.callSerial * 4 + (published ? state.loading : 3);
  if (!published && watching_ && watchedKey_ == state.callSerial * 4) key = watchedKey_;
  // A call's end is followed by the transcript's lines of it before the next call begins: a
  // serial that moved with no byte of transcript is no new call (a plug-in that counts it up).
  const uint32_t total = state.written + state.held;
  if (published && state.loading == 0 && watching_ && (watchedKey_ & 3) == 0 &&
      total == watchedTotal_) {
    key = watchedKey_;
  }
  if (!watching_ || key != watchedKey_) {
    watching_ = true;
    watchedKey_ = key;
    watchedSince_ = now;
    watchedRequest_ = state.loading == 0 ? state.callRequest : 0;
    watchedTotal_ = total;
    return;
  }
  // A load or an unload is the loader's own work as well as the plug-in's DllMain; under Wine
  // and a busy machine that alone can take tens of milliseconds, so a DllMain's limit is the
  // call limit, but never below a second (a verifier's call bound is a few milliseconds).
  const uint32_t kind = watchedKey_ & 3;
  const DWORD limit =
      kind == kLoadingPlugin || kind == kUnloadingPlugin
          ? (run_.timeoutMs > kLoaderLimitFloorMs ? run_.timeoutMs : kLoaderLimitFloorMs)
          : run_.timeoutMs;
  if (now - watchedSince_ < limit) return;
  timedOut_ = true;
  observer_.timeoutMs = limit;  // the report says the limit this call had
  pending_.kind = FaultReport::TIMEOUT;
  pending_.thread.id = observer_.hostThread;
  pending_.request = watchedRequest_;
  pending_.inCall = watchedRequest_ != 0;
  if (state.loading == kLoadingPlugin || state.loading == kUnloadingPlugin) {
    pending_.how = state.loading == kLoadingPlugin ? "loading" : "unloading";
  }
  DebugBreakProcess(process_);
}

void Observation::finish() { TerminateProcess(process_, static_cast<UINT>(status_)); }

int Observation::start(std::string& failure) {
  if (!mapShared(failure) || !startChild(failure)) return -1;
  takeInterrupts();
  startRelays();
  observeEvents();
  awaitChildsEnd();
  stopRelays();
  return status_;
}

// The section the child publishes in, as the observer reads it.
bool Observation::mapShared(std::string& failure) {
  shared_ = static_cast<const volatile ObservedState*>(
      MapViewOfFile(run_.shared, FILE_MAP_READ, 0, 0, kSharedSize));
  if (shared_ != nullptr) return true;
  failure = "cannot map the section shared with the plug-in's process (" +
            windowsError(GetLastError()) + ")";
  return false;
}

bool Observation::childPipe(HANDLE& read, HANDLE& write, DWORD size, std::string& failure) {
  if (inheritedPipe(read, write, size)) return true;
  failure = "cannot create a pipe (" + windowsError(GetLastError()) + ")";
  return false;
}

// The plug-in's process, started as this one's debugged child in a job of its own: with a
// scenario its transcript and its standard error are pipes of this process's, relayed.
bool Observation::startChild(std::string& failure) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  hostProgram_ = std::string(baseName(fromWide(self)));
  if (run_.ahead.process != nullptr) return attachAhead(failure);
  HANDLE pipeWrite = nullptr;
  HANDLE errorWrite = nullptr;
  if (run_.relay && (!childPipe(relay_.pipe, pipeWrite, kTranscriptPipeSize, failure) ||
                     !childPipe(errors_.pipe, errorWrite, kErrorPipeSize, failure))) {
    if (pipeWrite != nullptr) CloseHandle(pipeWrite);
    return false;
  }
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + run_.arguments;
  // This process's own standard handles are the user's: the child gets copies of what it is
  // given, never the originals by inheritance.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  }
  PROCESS_INFORMATION started{};
  DWORD createError = 0;
  const bool created = startWithHandles(self, commandLine, run_.input,
                                        run_.relay ? pipeWrite : GetStdHandle(STD_OUTPUT_HANDLE),
                                        run_.relay ? errorWrite : GetStdHandle(STD_ERROR_HANDLE),
                                        DEBUG_ONLY_THIS_PROCESS, started, createError);
  if (pipeWrite != nullptr) CloseHandle(pipeWrite);
  if (errorWrite != nullptr) CloseHandle(errorWrite);
  if (!created) {
    failure = "cannot start the plug-in's process (" + windowsError(createError) + ")";
    return false;
  }
  process_ = started.hProcess;
  processId_ = started.dwProcessId;
  observer_.hostThread = started.dwThreadId;
  CloseHandle(started.hThread);
  putInJob();
  return true;
}

// The plug-in's process the supervisor started ahead, in its job, waiting for the judge:
// attached to as its debugger, then let go on. The modules it loaded and the threads it started
// meanwhile come as events of their own first, and the attach's breakpoint as the first
// breakpoint; nothing of the plug-in's has run, since the process loads it only once let go.
bool Observation::attachAhead(std::string& failure) {
  const StartedAhead& ahead = run_.ahead;
  process_ = ahead.process;
  processId_ = ahead.processId;
  observer_.hostThread = ahead.threadId;
  job_ = ahead.job;
  relay_.pipe = ahead.output;
  errors_.pipe = ahead.errors;
  if (!DebugActiveProcess(processId_)) {
    failure = "cannot observe the plug-in's process (" + windowsError(GetLastError()) + ")";
    return false;
  }
  SetEvent(ahead.observedEvent);
  CloseHandle(ahead.observedEvent);
  return true;
}

// Every process the plug-in starts stays in the job and ends with the run, however it ends.
void Observation::putInJob() { job_ = jobHolding(process_); }

void Observation::takeInterrupts() {
  gChild = process_;
  gInterruptEvent = run_.interruptEvent;
  if (run_.interactive) {
    // Under a supervisor each Ctrl+C comes from it, once (interruptObservation).
    SetConsoleCtrlHandler(run_.supervisor != 0 ? &ignoreInterrupt : &onInterrupt, TRUE);
    InterlockedExchange(&gAtPrompt, 1);
  }
}

// The threads that write on what comes through the child's pipes.
void Observation::startRelays() {
  journaled_ = run_.relay && run_.scenario != nullptr;
  replicaRun_ = run_.replica;
  replicaRun_.loaded = [](void* relay) { dropErrors(*static_cast<ErrorRelay*>(relay)); };
  replicaRun_.context = &errors_;
  if (journaled_ && replica_.start(run_.scenario, transcript_, *std::cerr.rdbuf(), replicaRun_)) {
    relay_.replica = &replica_;
  } else {
    journaled_ = false;
  }
  if (run_.relay) {
    relay_.out = &transcript_;
    InitializeCriticalSection(&relay_.lock);
    relay_.progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    relayThread_ = CreateThread(nullptr, 64 * 1024, &relayPipe, &relay_, 0, nullptr);
  }
  if (errors_.pipe != nullptr) {
    errorThread_ = CreateThread(nullptr, 64 * 1024, &relayErrors, &errors_, 0, nullptr);
  }
}

// The debug events up to the one that ends the run; the clock read whatever comes.
void Observation::observeEvents() {
  bool ended = false;
  while (!ended) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, run_.timeoutMs != 0 ? 10 : INFINITE)) {
      checkTime(false);
      continue;
    }
    DWORD continuation = DBG_CONTINUE;
    ended = onEvent(event, continuation);
    const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
    // The clock is read whatever the events: a storm of them cannot keep it from the limit.
    if (!ended && !exited) checkTime(true);
    if (!ended && !exited && (timedOut_ || gInterrupts > 1)) {
      // The child stands still: the time limit's report, or a second Ctrl+C's end.
      ended = timedOut_ ? end(pending_) : done(EXIT_INTERRUPTED);
    }
    if (ended && process_ != nullptr) finish();
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
  }
}

// One debug event; true when it ended the run.
bool Observation::onEvent(const DEBUG_EVENT& event, DWORD& continuation) {
  switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT: {
      const CREATE_PROCESS_DEBUG_INFO& info = event.u.CreateProcessInfo;
      threads_[event.dwThreadId] = Thread{info.hThread, {event.dwThreadId, 0}};
      hostImage_ = toWord(info.lpBaseOfImage);
      observer_.hostProgram = hostProgram_;
      addModule(hostImage_, observer_.hostProgram);
      hostBegin_ = hostImage_;
      if (const ObservedModule* host = modules_.at(hostImage_)) hostEnd_ = host->end;
      if (info.hFile != nullptr) CloseHandle(info.hFile);
      return false;
    }
    case CREATE_THREAD_DEBUG_EVENT:
      threads_[event.dwThreadId] = Thread{
          event.u.CreateThread.hThread,
          {event.dwThreadId, toWord(reinterpret_cast<void*>(event.u.CreateThread.lpStartAddress))}};
      return false;
    case EXIT_THREAD_DEBUG_EVENT: {
      bool ended = false;
      if (event.dwThreadId == observer_.hostThread) {
        Ending ending;
        ending.kind = FaultReport::ENDED_HOST_THREAD;
        ending.code = event.u.ExitThread.dwExitCode;
        ending.thread.id = event.dwThreadId;
        ending.how = hostCodeWritten();
        if (!ending.how.empty()) ending.kind = FaultReport::WROTE_HOST;
        ended = end(ending);
      }
      threads_.erase(event.dwThreadId);
      return ended;
    }
    case OUTPUT_DEBUG_STRING_EVENT:
      // Shown by the child's own watch on it, in its place among the transcript's lines.
      continuation = DBG_EXCEPTION_NOT_HANDLED;
      return false;
    case LOAD_DLL_DEBUG_EVENT:
      addModule(toWord(event.u.LoadDll.lpBaseOfDll), moduleName(event.u.LoadDll));
      if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
      return false;
    case EXCEPTION_DEBUG_EVENT:
      return onException(event, continuation);
    case EXIT_PROCESS_DEBUG_EVENT: {
      // Ended past every watch (a system call of its own): what was read last tells the call.
      Ending ending;
      ending.kind = FaultReport::ENDED_PROCESS;
      ending.code = event.u.ExitProcess.dwExitCode;
      ending.how = "by a way the host did not see";
      ending.thread.id = event.dwThreadId;
      const bool ended = end(ending);
      process_ = nullptr;
      return ended;
    }
    default:
      return false;
  }
}

// Until the child is gone; its threads' handles are the observer's to close.
void Observation::awaitChildsEnd() {
  if (process_ != nullptr) {
    for (int events = 0; events < 10000; ++events) {
      DEBUG_EVENT event{};
      if (!WaitForDebugEvent(&event, 5000)) break;
      if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile != nullptr) {
        CloseHandle(event.u.LoadDll.hFile);
      }
      ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
      if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    CloseHandle(process_);
  }
  gChild = nullptr;
  if (job_ != nullptr) CloseHandle(job_);
}

// The relays' last bytes written, their threads and pipes closed.
void Observation::stopRelays() {
  replica_.finish();
  if (errorThread_ != nullptr) {
    WaitForSingleObject(errorThread_, 5000);
    CloseHandle(errorThread_);
    CloseHandle(errors_.pipe);
  }
  if (relayThread_ != nullptr) {
    WaitForSingleObject(relayThread_, 5000);
    CloseHandle(relayThread_);
    CloseHandle(relay_.pipe);
  }
}

// Under Wine a process is a Linux one too, and a new process takes its Linux descriptors from
// the one that starts it: Wine sets the new one's 0 and 1 from its Windows standard input and
// output, but leaves 2 as the starter's, which is the user's terminal. A plug-in writing there by
// a Linux system call, which no Windows call or debugger sees, would put lines among the host's
// own. While the plug-in's process is started, this process's descriptor 2 is /dev/null (the
// Windows handles of this process do not use it), and put back after; but where WINEDEBUG asks
// Wine for a channel's traces (a "+"), which Wine writes there. Nothing outside Wine.
class LinuxErrorAside {
 public:
  LinuxErrorAside() {
    if (!underWine()) return;
    wchar_t traces[256] = L"";
    const DWORD length = GetEnvironmentVariableW(L"WINEDEBUG", traces, 256);
    if (length >= 256 || std::wcschr(traces, L'+') != nullptr) return;
    static const char kNull[] = "/dev/null";
    constexpr long kWriteOnly = 1;
    saved_ = call(kDup, 2, 0);
    null_ = call(kOpen, toWord(kNull), kWriteOnly);
    if (saved_ >= 0 && null_ >= 0) call(kDup2, null_, 2);
  }
  ~LinuxErrorAside() {
    if (saved_ >= 0 && null_ >= 0) call(kDup2, saved_, 2);
    if (saved_ >= 0) call(kClose, saved_, 0);
    if (null_ >= 0) call(kClose, null_, 0);
  }
  LinuxErrorAside(const LinuxErrorAside&) = delete;
  LinuxErrorAside& operator=(const LinuxErrorAside&) = delete;

 private:
  // The i386 Linux system calls it makes.
  static constexpr long kOpen = 5;
  static constexpr long kClose = 6;
  static constexpr long kDup = 41;
  static constexpr long kDup2 = 63;
  static long call(long number, long first, long second) {
    long result = number;
    __asm__ volatile("int $0x80" : "+a"(result) : "b"(first), "c"(second), "d"(0L) : "memory");
    return result;
  }
  long saved_ = -1;
  long null_ = -1;
};

bool startWithHandles(const std::wstring& program, std::wstring commandLine, HANDLE input,
                      HANDLE output, HANDLE errorOutput, DWORD flags, PROCESS_INFORMATION& started,
                      DWORD& error, const std::vector<HANDLE>* only) {
  // Inheritable copies of the handles, closed once the process has its own.
  auto inheritable = [](HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      return static_cast<HANDLE>(nullptr);
    }
    return copy;
  };
  const HANDLE copies[] = {inheritable(input), inheritable(output), inheritable(errorOutput)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = copies[0] != nullptr ? copies[0] : input;
  startup.hStdOutput = copies[1] != nullptr ? copies[1] : output;
  startup.hStdError = copies[2] != nullptr ? copies[2] : errorOutput;
  BOOL created = FALSE;
  {
    const LinuxErrorAside aside;
    if (only != nullptr) {
      std::vector<HANDLE> inherited(std::begin(copies), std::end(copies));
      inherited.insert(inherited.end(), only->begin(), only->end());
      created = createProcessInheriting(program, commandLine, flags, startup, inherited, started);
    } else {
      created = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags,
                               nullptr, nullptr, &startup, &started);
    }
    error = GetLastError();
  }
  for (HANDLE copy : copies) {
    if (copy != nullptr) CloseHandle(copy);
  }
  return created != 0;
}

bool startAhead(const std::wstring& arguments, HANDLE input, StartedAhead& started, DWORD& error) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  HANDLE outputWrite = nullptr;
  HANDLE errorWrite = nullptr;
  const bool piped = inheritedPipe(started.output, outputWrite, kTranscriptPipeSize) &&
                     inheritedPipe(started.errors, errorWrite, kErrorPipeSize);
  error = GetLastError();
  const std::vector<HANDLE> named = {started.shared, started.observedEvent};
  PROCESS_INFORMATION process{};
  // A process group of its own, as the judge's: the console's Ctrl+C is not the child's.
  const bool created =
      piped && startWithHandles(
                   self, L"\"" + std::wstring(self) + L"\" " + arguments, input, outputWrite,
                   errorWrite, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, process, error, &named);
  for (HANDLE end : {outputWrite, errorWrite, created ? nullptr : started.output,
                     created ? nullptr : started.errors}) {
    if (end != nullptr) CloseHandle(end);
  }
  if (!created) {
    started.output = nullptr;
    started.errors = nullptr;
    return false;
  }
  started.process = process.hProcess;
  started.processId = process.dwProcessId;
  started.threadId = process.dwThreadId;
  started.job = jobHolding(process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  return true;
}

HANDLE createSharedSection() {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, kSharedSize,
                            nullptr);
}

HANDLE createInterruptEvent() {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateEventW(&inherited, FALSE, FALSE, nullptr);
}

bool interruptObservation() { return gAtPrompt != 0 && onInterrupt(CTRL_C_EVENT) != FALSE; }

int observe(const ObservedRun& run, std::streambuf& transcript, std::string& failure) {
  Observation observation(run, transcript);
  return observation.start(failure);
}
