#include "wyciszak/host/observer/observer_windows.h"

#include <tlhelp32.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "wyciszak/host/observer/observation.h"
#include "wyciszak/host/observer/plugin_guard_windows.h"
#include "wyciszak/host/observer/plugin_loader_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/fault_report.h"

namespace {

// The transcript as it comes through the pipe, written on by a thread of its own until the
// observer closes it to write the end itself.
struct Relay {
  HANDLE pipe = nullptr;
  std::streambuf* out = nullptr;
  CRITICAL_SECTION lock;
  HANDLE progress = nullptr;  // set after each block
  volatile uint32_t received = 0;
  bool closed = false;
  bool atLineStart = true;
};

DWORD WINAPI relayPipe(void* context) {
  auto& relay = *static_cast<Relay*>(context);
  static char block[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(relay.pipe, block, sizeof block, &got, nullptr) || got == 0) break;
    EnterCriticalSection(&relay.lock);
    if (!relay.closed) {
      relay.out->sputn(block, got);
      relay.atLineStart = block[got - 1] == '\n';
    }
    relay.received = relay.received + got;
    LeaveCriticalSection(&relay.lock);
    SetEvent(relay.progress);
  }
  SetEvent(relay.progress);
  return 0;
}

// A thread of the child and what the observer knows of it.
struct Thread {
  HANDLE handle = nullptr;
  ObservedThread info;
};

HANDLE gChild = nullptr;
volatile LONG gInterrupts = 0;
HANDLE gInterruptEvent = nullptr;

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

class Observation {
 public:
  Observation(const ObservedRun& run, std::streambuf& transcript)
      : run_(run), transcript_(transcript) {
    observer_.plugin = run.pluginName;
    observer_.timeoutMs = run.timeoutMs;
  }

  int start(std::string& failure);

 private:
  bool read(uint32_t address, void* into, size_t size) const {
    SIZE_T got = 0;
    return ReadProcessMemory(process_, fromWord<const void>(address), into, size, &got) &&
           got == size;
  }
  uint32_t readWord(uint32_t address) const {
    uint32_t word = 0;
    read(address, &word, sizeof word);
    return word;
  }
  std::string readText(uint32_t address) const;
  std::string readBytes(uint32_t address, uint32_t length) const;
  ObservedState readState();
  std::string moduleName(const LOAD_DLL_DEBUG_INFO& load) const;
  void addModule(uint32_t base, const std::string& name);
  uint32_t callSiteOf(const Thread& thread, uint32_t esp, const ObservedState& state) const;
  uint32_t runningPlugin(HANDLE thread, uint32_t begin, uint32_t end) const;
  void threadsAtUnload(DWORD checking, uint32_t begin, uint32_t end,
                       std::vector<ObservedThread>& announced,
                       std::vector<ObservedThread>& unannounced);
  bool inPlugin(uint32_t address) const;

  // Each answers true when the run has ended (status_ set).
  bool onException(const DEBUG_EVENT& event, DWORD& continuation);
  bool onNote(const EXCEPTION_RECORD& record, DWORD thread, DWORD& continuation);
  bool onTermination(DWORD thread, DWORD& continuation);
  bool fault(const EXCEPTION_RECORD& record, DWORD thread);
  bool end(const Ending& ending);
  bool done(int status);
  void checkTime();
  void writeTail(const ObservedState& state);
  void finish();

  const ObservedRun& run_;
  std::streambuf& transcript_;
  Observer observer_;
  Relay relay_;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  const volatile ObservedState* shared_ = nullptr;  // the section, as the observer sees it
  bool started_ = false;
  ObservedState last_{};      // the state as last read
  uint32_t pluginBegin_ = 0;  // where the plug-in lay when last seen loaded
  uint32_t pluginEnd_ = 0;
  std::map<DWORD, Thread> threads_;
  ModuleMap modules_;
  std::shared_ptr<const SourceMap> pluginSource_;
  std::vector<uint8_t> pluginImage_;  // the plug-in's bytes as it was loaded, for its call sites
  uint32_t hostImage_ = 0;            // where the host's program lies in the child
  bool unloaded_ = false;             // the plug-in was unloaded and not loaded again
  uint32_t breakpoint_ = 0;
  uint8_t replaced_ = 0;
  bool firstBreakpoint_ = true;
  int status_ = -1;
  // The time limit: the call seen under way, and since when.
  uint32_t watchedSerial_ = 0;
  DWORD watchedSince_ = 0;
  bool timedOut_ = false;
  Ending pending_;  // the time limit's report, written once the child stands still
};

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

// The file name the load names, from the child's memory, or the file's own name.
std::string Observation::moduleName(const LOAD_DLL_DEBUG_INFO& load) const {
  wchar_t path[MAX_PATH] = L"";
  const uint32_t pointer = load.lpImageName != nullptr ? readWord(toWord(load.lpImageName)) : 0;
  if (pointer != 0 && load.fUnicode != 0) {
    size_t at = 0;
    while (at + 1 < MAX_PATH && read(pointer + 2 * at, &path[at], 2) && path[at] != L'\0') ++at;
    path[at] = L'\0';
  }
  if (path[0] == L'\0' && load.hFile != nullptr) {
    using FinalPath = DWORD(WINAPI*)(HANDLE, wchar_t*, DWORD, DWORD);
    const auto finalPath = reinterpret_cast<FinalPath>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (finalPath == nullptr || finalPath(load.hFile, path, MAX_PATH, 0) == 0) path[0] = L'\0';
  }
  return std::string(baseName(fromWide(path)));
}

void Observation::addModule(uint32_t base, const std::string& name) {
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS32 headers{};
  uint32_t size = 0x1000;
  if (read(base, &dos, sizeof dos) &&
      read(base + static_cast<uint32_t>(dos.e_lfanew), &headers, sizeof headers)) {
    size = headers.OptionalHeader.SizeOfImage;
  }
  // The plug-in's places name its functions and lines: its source map, read at its first load.
  const bool plugin = lstrcmpiW(toWide(name).c_str(), toWide(run_.pluginName).c_str()) == 0;
  if (plugin && !pluginSource_) {
    pluginSource_ = std::make_shared<const SourceMap>(loadSourceMap(run_.pluginPath));
  }
  modules_.add(base, base + size, name, plugin ? pluginSource_ : nullptr);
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
  std::vector<uint32_t> words;
  for (uint32_t slot = esp & ~3u; slot < top; slot += 4) {
    uint32_t word;
    if (!read(slot, &word, sizeof word)) break;
    words.push_back(word);
  }
  std::vector<uint8_t> image(state.pluginEnd - state.pluginBegin);
  if (!read(state.pluginBegin, image.data(), image.size())) return 0;
  return pluginCallSite(words, image, state.pluginBegin);
}

// Where a thread of the child runs the plug-in's code, with the child standing still: its
// instruction pointer in [begin, end), or the innermost return address into it on its stack
// (a call the plug-in made that has not returned, as a thread-pool worker's in its work item);
// 0 when it runs none.
uint32_t Observation::runningPlugin(HANDLE thread, uint32_t begin, uint32_t end) const {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (thread == nullptr || !GetThreadContext(thread, &context)) return 0;
  if (context.Eip >= begin && context.Eip < end) return context.Eip;
  using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  const auto queryThread = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  struct {
    LONG status;
    uint32_t teb;
    uint32_t rest[5];
  } basic{};
  if (queryThread == nullptr || pluginImage_.size() != end - begin ||
      queryThread(thread, 0 /* ThreadBasicInformation */, &basic, sizeof basic, nullptr) < 0) {
    return 0;
  }
  const uint32_t stackBase = readWord(basic.teb + 4);  // NT_TIB::StackBase
  if (stackBase <= context.Esp || stackBase - context.Esp > 4 * 1024 * 1024) return 0;
  std::vector<uint32_t> words((stackBase - (context.Esp & ~3u)) / 4);
  if (words.empty() || !read(context.Esp & ~3u, words.data(), words.size() * 4)) return 0;
  return pluginCallSite(words, pluginImage_, begin);
}

// The child's threads still running, but for the one checking, as the plug-in that lay at
// [begin, end) is unloaded: those announced, as announced, and those the process holds that
// have not announced themselves yet (a new thread's CREATE_THREAD_DEBUG_EVENT comes only once
// it first runs), with where each starts; each with where it runs the plug-in's code.
void Observation::threadsAtUnload(DWORD checking, uint32_t begin, uint32_t end,
                                  std::vector<ObservedThread>& announced,
                                  std::vector<ObservedThread>& unannounced) {
  using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  const auto queryThread = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  constexpr ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE || queryThread == nullptr) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != processId_ || entry.th32ThreadID == checking) continue;
    HANDLE thread =
        OpenThread(THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    ObservedThread info{entry.th32ThreadID, 0, 0};
    const auto known = threads_.find(entry.th32ThreadID);
    ULONG_PTR start = 0;
    DWORD exitCode = 0;
    if (GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE &&
        (known != threads_.end() ||
         queryThread(thread, kThreadStartAddress, &start, sizeof start, nullptr) >= 0)) {
      info.start =
          known != threads_.end() ? known->second.info.start : static_cast<uint32_t>(start);
      // The host's own threads (its first, those started in its program) wait with stale words
      // of the plug-in's calls on their stacks, and run its code only in a call into it.
      const ObservedModule* from = modules_.at(info.start);
      if (info.id != observer_.hostThread && (from == nullptr || from->begin != hostImage_)) {
        info.running = runningPlugin(thread, begin, end);
      }
      (known != threads_.end() ? announced : unannounced).push_back(info);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

bool Observation::fault(const EXCEPTION_RECORD& record, DWORD thread) {
  const ObservedState state = readState();
  Ending ending;
  ending.kind = FaultReport::EXCEPTION;
  ending.code = static_cast<uint32_t>(record.ExceptionCode);
  ending.address = toWord(record.ExceptionAddress);
  const Thread& faulting = threads_[thread];
  ending.thread = faulting.info;
  ending.thread.id = thread;
  if (state.operationDepth != 0 && state.operationThread == thread) {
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
  switch (word(0)) {
    case NOTE_STARTED: {
      started_ = true;
      // Every way of ending the process passes NtTerminateProcess, which lies where it lies in
      // this process too: a breakpoint there stops the child before it goes.
      const auto* entry = reinterpret_cast<const uint8_t*>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtTerminateProcess")));
      uint8_t theirs[8];
      if (entry != nullptr && read(toWord(entry), theirs, sizeof theirs) &&
          std::memcmp(theirs, entry, sizeof theirs) == 0) {
        const uint8_t trap = 0xCC;
        SIZE_T done = 0;
        if (WriteProcessMemory(process_, const_cast<uint8_t*>(entry), &trap, 1, &done)) {
          breakpoint_ = toWord(entry);
          replaced_ = theirs[0];
          FlushInstructionCache(process_, entry, 1);
        }
      }
      return false;
    }
    case NOTE_DONE:
      return done(static_cast<int>(word(1)));
    case NOTE_ABORTED:
      ending.kind = FaultReport::ABORTED;
      return end(ending);
    case NOTE_UNREADABLE_ANSWER:
      ending.kind = FaultReport::UNREADABLE_ANSWER;
      ending.address = word(1);
      ending.request = word(2);
      ending.inCall = true;
      return end(ending);
    case NOTE_STACK_OFF:
    case NOTE_HOST_STACK_WRITTEN:
      ending.kind =
          word(0) == NOTE_STACK_OFF ? FaultReport::STACK_OFF : FaultReport::HOST_STACK_WRITTEN;
      ending.request = word(1);
      ending.code = word(2);  // NOTE_STACK_OFF: the bytes off
      ending.inCall = true;
      return end(ending);
    case NOTE_STATE_CHANGED:
      ending.kind = FaultReport::STATE_CHANGED;
      ending.request = word(1);
      ending.inCall = true;
      ending.how = stateChange(word(2), word(3), word(4), word(5));
      return end(ending);
    case NOTE_HEAP_FAULT:
      ending.kind = word(1) == EXIT_HEAP_LEAK ? FaultReport::HEAP_LEAK : FaultReport::HEAP_MISUSE;
      ending.how = readBytes(word(2), word(3));
      ending.request = word(4);
      ending.inCall = word(4) != 0;
      return end(ending);
    case NOTE_UNLOADED: {
      std::vector<ObservedThread> known;
      std::vector<ObservedThread> found;
      unloaded_ = true;
      threadsAtUnload(thread, word(1), word(2), known, found);
      ending.thread = threadLeft(known, found, word(1), word(2), modules_);
      if (ending.thread.id == 0) return false;
      ending.kind = FaultReport::THREAD_LEFT;
      ending.how = unloadReasonText(word(3));
      return end(ending);
    }
    default:
      return false;
  }
}

// The breakpoint on NtTerminateProcess: the process ends itself, or one it opened.
bool Observation::onTermination(DWORD thread, DWORD& continuation) {
  const Thread& caller = threads_[thread];
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (caller.handle == nullptr || !GetThreadContext(caller.handle, &context)) return false;
  const uint32_t returnAddress = readWord(context.Esp);
  const uint32_t handle = readWord(context.Esp + 4);
  const uint32_t status = readWord(context.Esp + 8);
  bool self = handle == 0 || handle == 0xFFFFFFFFu;
  HANDLE copy = nullptr;
  if (!self && DuplicateHandle(process_, fromWord<void>(handle), GetCurrentProcess(), &copy,
                               PROCESS_QUERY_INFORMATION, FALSE, 0)) {
    self = GetProcessId(copy) == processId_;
    CloseHandle(copy);
  }
  if (!self) {
    // Another process: the call goes on, unwatched from now on.
    SIZE_T done = 0;
    WriteProcessMemory(process_, fromWord<void>(breakpoint_), &replaced_, 1, &done);
    FlushInstructionCache(process_, fromWord<void>(breakpoint_), 1);
    context.Eip = breakpoint_;
    SetThreadContext(caller.handle, &context);
    breakpoint_ = 0;
    continuation = DBG_CONTINUE;
    return false;
  }
  const ObservedModule* from = modules_.at(returnAddress);
  const std::string module = from != nullptr ? lowerCase(from->name) : std::string();
  Ending ending;
  ending.kind = FaultReport::ENDED_PROCESS;
  ending.code = status;
  ending.thread = caller.info;
  ending.thread.id = thread;
  ending.how = module == "ntdll.dll"                                    ? "ExitProcess"
               : module == "kernel32.dll" || module == "kernelbase.dll" ? "TerminateProcess"
                                                                        : "NtTerminateProcess";
  return end(ending);
}

bool Observation::onException(const DEBUG_EVENT& event, DWORD& continuation) {
  const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
  const auto code = static_cast<uint32_t>(record.ExceptionCode);
  const auto address = toWord(record.ExceptionAddress);
  const bool firstChance = event.u.Exception.dwFirstChance != 0;
  continuation = DBG_EXCEPTION_NOT_HANDLED;
  if (code == kObserverNote) return onNote(record, event.dwThreadId, continuation);
  if (code == EXCEPTION_BREAKPOINT && firstChance) {
    if (breakpoint_ != 0 && address == breakpoint_) {
      return onTermination(event.dwThreadId, continuation);
    }
    if (firstBreakpoint_ || timedOut_ || gInterrupts > 1) {
      firstBreakpoint_ = false;
      continuation = DBG_CONTINUE;
      return false;  // the loader's own, or one the observer asked for
    }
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

// Writes what the child held but had not written out, up to its last whole line.
void Observation::writeTail(const ObservedState& state) {
  std::string held;
  if (shared_ != nullptr && state.held <= kTranscriptCapacity) {
    const volatile char* bytes =
        reinterpret_cast<const volatile char*>(shared_) + kTranscriptOffset;
    for (uint32_t at = 0; at < state.held; ++at) held += bytes[at];
  }
  if (!run_.relay) {
    const std::string tail = transcriptTail(held, state.written, state.written);
    transcript_.sputn(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (tail.empty() && state.atLineStart == 0) transcript_.sputc('\n');
    return;
  }
  // Whatever the child wrote whole is in the pipe: waited for, then the rest from its buffer.
  const DWORD since = GetTickCount();
  while (static_cast<int32_t>(relay_.received - state.written) < 0 &&
         GetTickCount() - since < 5000) {
    WaitForSingleObject(relay_.progress, 100);
  }
  EnterCriticalSection(&relay_.lock);
  relay_.closed = true;
  const std::string tail = transcriptTail(held, state.written, relay_.received);
  transcript_.sputn(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (tail.empty() && !relay_.atLineStart) transcript_.sputc('\n');
  LeaveCriticalSection(&relay_.lock);
}

bool Observation::end(const Ending& ending) {
  const ObservedState state = readState();
  const FaultReport report = judge(ending, state, modules_, observer_);
  writeTail(state);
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
  const ObservedState state = readState();
  writeTail(state);
  transcript_.pubsync();
  status_ = status;
  return true;
}

// The time limit of the call under way, checked as the child runs; once over, the child is
// stopped (a breakpoint of the observer's) and the report written then.
void Observation::checkTime() {
  if (run_.timeoutMs == 0 || timedOut_ || !started_) return;
  const ObservedState state = readState();
  if (state.callActive == 0) return;
  const DWORD now = GetTickCount();
  if (state.callSerial != watchedSerial_) {
    watchedSerial_ = state.callSerial;
    watchedSince_ = now;
    return;
  }
  if (now - watchedSince_ < run_.timeoutMs) return;
  timedOut_ = true;
  pending_.kind = FaultReport::TIMEOUT;
  pending_.thread.id = state.callThread;
  DebugBreakProcess(process_);
}

void Observation::finish() { TerminateProcess(process_, static_cast<UINT>(status_)); }

int Observation::start(std::string& failure) {
  shared_ = static_cast<const volatile ObservedState*>(
      MapViewOfFile(run_.shared, FILE_MAP_READ, 0, 0, kSharedSize));
  if (shared_ == nullptr) {
    failure = "cannot map the section shared with the plug-in's process (" +
              windowsError(GetLastError()) + ")";
    return -1;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE pipeWrite = nullptr;
  if (run_.relay) {
    if (!CreatePipe(&relay_.pipe, &pipeWrite, &inherited, 1024 * 1024)) {
      failure = "cannot create a pipe (" + windowsError(GetLastError()) + ")";
      return -1;
    }
    SetHandleInformation(relay_.pipe, HANDLE_FLAG_INHERIT, 0);
  }
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + run_.arguments;
  PROCESS_INFORMATION started{};
  DWORD createError = 0;
  const bool created = startWithHandles(self, commandLine, run_.input,
                                        run_.relay ? pipeWrite : GetStdHandle(STD_OUTPUT_HANDLE),
                                        DEBUG_ONLY_THIS_PROCESS, started, createError);
  if (pipeWrite != nullptr) CloseHandle(pipeWrite);
  if (!created) {
    failure = "cannot start the plug-in's process (" + windowsError(createError) + ")";
    return -1;
  }
  process_ = started.hProcess;
  processId_ = started.dwProcessId;
  observer_.hostThread = started.dwThreadId;
  CloseHandle(started.hThread);
  gChild = process_;
  gInterruptEvent = run_.interruptEvent;
  if (run_.interactive) SetConsoleCtrlHandler(&onInterrupt, TRUE);

  HANDLE relayThread = nullptr;
  if (run_.relay) {
    relay_.out = &transcript_;
    InitializeCriticalSection(&relay_.lock);
    relay_.progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    relayThread = CreateThread(nullptr, 64 * 1024, &relayPipe, &relay_, 0, nullptr);
  }

  bool ended = false;
  while (!ended) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, run_.timeoutMs != 0 ? 10 : INFINITE)) {
      checkTime();
      continue;
    }
    DWORD continuation = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT: {
        const CREATE_PROCESS_DEBUG_INFO& info = event.u.CreateProcessInfo;
        threads_[event.dwThreadId] = Thread{info.hThread, {event.dwThreadId, 0}};
        hostImage_ = toWord(info.lpBaseOfImage);
        observer_.hostProgram = std::string(baseName(fromWide(self)));
        addModule(hostImage_, observer_.hostProgram);
        if (info.hFile != nullptr) CloseHandle(info.hFile);
        break;
      }
      case CREATE_THREAD_DEBUG_EVENT:
        threads_[event.dwThreadId] =
            Thread{event.u.CreateThread.hThread,
                   {event.dwThreadId,
                    toWord(reinterpret_cast<void*>(event.u.CreateThread.lpStartAddress))}};
        break;
      case EXIT_THREAD_DEBUG_EVENT:
        if (event.dwThreadId == observer_.hostThread) {
          Ending ending;
          ending.kind = FaultReport::ENDED_HOST_THREAD;
          ending.code = event.u.ExitThread.dwExitCode;
          ending.thread.id = event.dwThreadId;
          ended = end(ending);
        }
        threads_.erase(event.dwThreadId);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        addModule(toWord(event.u.LoadDll.lpBaseOfDll), moduleName(event.u.LoadDll));
        if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXCEPTION_DEBUG_EVENT:
        ended = onException(event, continuation);
        break;
      case EXIT_PROCESS_DEBUG_EVENT: {
        // Ended past every watch (a system call of its own): what was read last tells the call.
        Ending ending;
        ending.kind = FaultReport::ENDED_PROCESS;
        ending.code = event.u.ExitProcess.dwExitCode;
        ending.how = "by a way the host did not see";
        ending.thread.id = event.dwThreadId;
        ended = end(ending);
        process_ = nullptr;
        break;
      }
      default:
        break;
    }
    if (!ended && (timedOut_ || gInterrupts > 1) &&
        event.dwDebugEventCode != EXIT_PROCESS_DEBUG_EVENT) {
      // The child stands still: the time limit's report, or a second Ctrl+C's end.
      if (timedOut_) {
        ended = end(pending_);
      } else {
        ended = done(EXIT_INTERRUPTED);
      }
    }
    if (ended && process_ != nullptr) finish();
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
  }
  // Until the child is gone; its threads' handles are the observer's to close.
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
  if (relayThread != nullptr) {
    WaitForSingleObject(relayThread, 5000);
    CloseHandle(relayThread);
    CloseHandle(relay_.pipe);
  }
  return status_;
}

}  // namespace

bool startWithHandles(const std::wstring& program, std::wstring commandLine, HANDLE input,
                      HANDLE output, DWORD flags, PROCESS_INFORMATION& started, DWORD& error) {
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
  const HANDLE copies[] = {inheritable(input), inheritable(output),
                           inheritable(GetStdHandle(STD_ERROR_HANDLE))};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = copies[0] != nullptr ? copies[0] : input;
  startup.hStdOutput = copies[1] != nullptr ? copies[1] : output;
  startup.hStdError = copies[2] != nullptr ? copies[2] : GetStdHandle(STD_ERROR_HANDLE);
  const BOOL created = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                      flags, nullptr, nullptr, &startup, &started);
  error = GetLastError();
  for (HANDLE copy : copies) {
    if (copy != nullptr) CloseHandle(copy);
  }
  return created != 0;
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

int observe(const ObservedRun& run, std::streambuf& transcript, std::string& failure) {
  Observation observation(run, transcript);
  return observation.start(failure);
}
