#include "wyciszak/host/observer/observer_windows.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "wyciszak/host/observer/observation.h"
#include "wyciszak/host/observer/plugin_guard_windows.h"
#include "wyciszak/host/observer/plugin_loader_windows.h"
#include "wyciszak/host/observer/process_threads_windows.h"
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
  volatile bool broken = false;  // the pipe ended: nothing more comes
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
  relay.broken = true;
  SetEvent(relay.progress);
  return 0;
}

// The child's standard error, the host's messages there: through a pipe of the observer's to its
// own, so that the plug-in's process holds none of the user's handles.
struct ErrorRelay {
  HANDLE pipe = nullptr;
  volatile LONG idle = 0;   // the reader has written all it read and waits in the pipe
  volatile LONG moved = 0;  // counts the blocks written
};

DWORD WINAPI relayErrors(void* context) {
  auto& relay = *static_cast<ErrorRelay*>(context);
  HandleSink error(GetStdHandle(STD_ERROR_HANDLE));
  static char block[16 * 1024];
  for (;;) {
    DWORD got = 0;
    InterlockedExchange(&relay.idle, 1);
    const BOOL read = ReadFile(relay.pipe, block, sizeof block, &got, nullptr);
    InterlockedExchange(&relay.idle, 0);
    if (!read || got == 0) break;
    error.write(block, got);
    InterlockedIncrement(&relay.moved);
  }
  InterlockedExchange(&relay.idle, 1);
  return 0;
}

// Until what the child wrote to its standard error is through (the child stands still): the
// pipe empty and its reader waiting in it, twice a millisecond apart with nothing moved.
void settle(ErrorRelay& relay) {
  if (relay.pipe == nullptr) return;
  LONG had = -1;
  for (int wait = 0, quiet = 0; wait < 500 && quiet < 2; ++wait) {
    DWORD inPipe = 0;
    const LONG moved = relay.moved;
    const bool empty =
        (!PeekNamedPipe(relay.pipe, nullptr, 0, nullptr, &inPipe, nullptr) || inPipe == 0) &&
        relay.idle != 0;
    quiet = empty && moved == had ? quiet + 1 : 0;
    had = moved;
    Sleep(1);
  }
}

// A thread of the child and what the observer knows of it.
struct Thread {
  HANDLE handle = nullptr;
  ObservedThread info;
};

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

// The system calls the observer stops the plug-in's process at before they run: every way of
// ending the process passes NtTerminateProcess, every way to reach the observer's process or
// one of its threads starts with opening it, and the debugger the observer is can only be
// undone or robbed of its events through the debug object's calls. Each lies where it lies in
// this process too (ntdll is mapped alike in every process).
enum WatchedCall {
  CALL_TERMINATE_PROCESS,
  CALL_OPEN_PROCESS,
  CALL_OPEN_THREAD,
  CALL_SUSPEND_PROCESS,
  CALL_REMOVE_DEBUG,
  CALL_WAIT_DEBUG,
  CALL_DEBUG_CONTINUE,
  CALL_SET_DEBUG,
  kWatchedCalls
};
constexpr const char* kWatchedNames[kWatchedCalls] = {
    "NtTerminateProcess",   "NtOpenProcess",
    "NtOpenThread",         "NtSuspendProcess",
    "NtRemoveProcessDebug", "NtWaitForDebugEvent",
    "NtDebugContinue",      "NtSetInformationDebugObject"};

// An int3 the observer put in the child's code, and the byte it replaced.
struct Breakpoint {
  uint32_t address = 0;
  uint8_t replaced = 0;
};

constexpr DWORD kTrapFlag = 0x100;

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
  std::vector<uint32_t> stackWords(uint32_t esp, uint32_t top) const;
  bool inHost(uint32_t address) const { return address >= hostBegin_ && address < hostEnd_; }
  ObservedState readState();
  std::string moduleName(const LOAD_DLL_DEBUG_INFO& load) const;
  void addModule(uint32_t base, const std::string& name);
  uint32_t callSiteOf(const Thread& thread, uint32_t esp, const ObservedState& state) const;
  uint32_t runningPlugin(HANDLE thread, uint32_t begin, uint32_t end) const;
  void threadsAtUnload(DWORD checking, uint32_t begin, uint32_t end,
                       std::vector<ObservedThread>& announced,
                       std::vector<ObservedThread>& unannounced);
  DWORD processLeft(std::string& name) const;
  bool inPlugin(uint32_t address) const;

  void watchCalls();
  bool ours(DWORD process) const {
    return process != 0 && (process == GetCurrentProcessId() || process == run_.supervisor);
  }
  int watchedAt(uint32_t address) const;
  DWORD processOf(uint32_t handle) const;
  void stepOver(int watched, DWORD thread, CONTEXT& context);
  bool steppedOver(DWORD thread);

  // Each answers true when the run has ended (status_ set).
  bool onException(const DEBUG_EVENT& event, DWORD& continuation);
  bool onNote(const EXCEPTION_RECORD& record, DWORD thread, DWORD& continuation);
  bool onWatchedCall(int watched, DWORD thread, DWORD& continuation);
  bool reached(DWORD thread, const char* how);
  bool fault(const EXCEPTION_RECORD& record, DWORD thread);
  bool end(const Ending& ending);
  bool done(int status);
  void checkTime(bool stopped);
  bool hostThreadInPlugin(bool stopped, const ObservedState& state);
  void writeTail(const ObservedState& state);
  void finish();

  const ObservedRun& run_;
  std::streambuf& transcript_;
  Observer observer_;
  Relay relay_;
  ErrorRelay errors_;
  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;  // the plug-in's process and every process it starts
  DWORD processId_ = 0;
  const volatile ObservedState* shared_ = nullptr;  // the section, as the observer sees it
  bool started_ = false;
  ObservedState last_{};      // the state as last read
  uint32_t pluginBegin_ = 0;  // where the plug-in lay when last seen loaded
  uint32_t pluginEnd_ = 0;
  std::map<DWORD, Thread> threads_;
  uint32_t hostBegin_ = 0;  // where the host's own program lies in the child
  uint32_t hostEnd_ = 0;
  uint32_t watchedRequest_ = 0;
  uint32_t watchedTotal_ = 0;  // the transcript's bytes, written and held, as the watch began
  // The host's thread outside a published call: its progress and CPU time when last seen.
  bool busyWatch_ = false;
  uint32_t busyProgress_ = 0;
  DWORD busySince_ = 0;
  uint64_t busyCpuMs_ = 0;  // the request of the call the clock runs for, 0 for a DllMain
  ModuleMap modules_;
  std::shared_ptr<const SourceMap> pluginSource_;
  std::vector<uint8_t> pluginImage_;  // the plug-in's bytes as it was loaded, for its call sites
  uint32_t hostImage_ = 0;            // where the host's program lies in the child
  bool unloaded_ = false;             // the plug-in was unloaded and not loaded again
  Breakpoint breakpoints_[kWatchedCalls];
  // A thread let through a watched call: its breakpoint is put back after one step, while the
  // other threads (held) wait, so that none passes the call unwatched meanwhile.
  DWORD stepping_ = 0;
  int steppingCall_ = -1;
  std::vector<HANDLE> held_;
  bool firstBreakpoint_ = true;
  int status_ = -1;
  // The time limit: the call seen under way, and since when.
  bool watching_ = false;
  uint32_t watchedKey_ = 0;  // the call's serial and whether it is a DllMain's
  DWORD watchedSince_ = 0;
  bool timedOut_ = false;
  bool overwritten_ = false;  // the transcript the child held was no transcript
  Ending pending_;            // the time limit's report, written once the child stands still
};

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
  const std::vector<uint32_t> words = stackWords(esp, top);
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
  if (queryThread == nullptr) return;
  for (const DWORD id : threadsOfProcess(processId_)) {
    if (id == checking) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT, FALSE, id);
    if (thread == nullptr) continue;
    ObservedThread info{id, 0, 0};
    const auto known = threads_.find(id);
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
}

// A process the plug-in started (in the job with its own) that still runs: its id, with its
// program's name; 0 when there is none.
DWORD Observation::processLeft(std::string& name) const {
  if (job_ == nullptr) return 0;
  // JOBOBJECT_BASIC_PROCESS_ID_LIST, in words: the counts, then the ids.
  ULONG_PTR list[2 + 64] = {};
  if (!QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list, sizeof list, nullptr)) {
    return 0;
  }
  for (ULONG_PTR index = 0; index < list[1] && index < 64; ++index) {
    const auto id = static_cast<DWORD>(list[2 + index]);
    if (id == processId_) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) continue;
    DWORD exitCode = 0;
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    if (running && QueryFullProcessImageNameW(process, 0, path, &size)) {
      name = std::string(baseName(fromWide(path)));
    }
    CloseHandle(process);
    if (running) return id;
  }
  return 0;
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
  switch (word(0)) {
    case NOTE_STARTED:
      if (!started_) watchCalls();
      started_ = true;
      return false;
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

void Observation::watchCalls() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const uint8_t trap = 0xCC;
  for (int call = 0; call < kWatchedCalls; ++call) {
    const auto* entry = reinterpret_cast<const uint8_t*>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, kWatchedNames[call])));
    uint8_t theirs[8];
    SIZE_T done = 0;
    if (entry != nullptr && read(toWord(entry), theirs, sizeof theirs) &&
        std::memcmp(theirs, entry, sizeof theirs) == 0 &&
        WriteProcessMemory(process_, const_cast<uint8_t*>(entry), &trap, 1, &done)) {
      breakpoints_[call] = {toWord(entry), theirs[0]};
      FlushInstructionCache(process_, entry, 1);
    }
  }
}

int Observation::watchedAt(uint32_t address) const {
  for (int call = 0; call < kWatchedCalls; ++call) {
    if (breakpoints_[call].address != 0 && breakpoints_[call].address == address) return call;
  }
  return -1;
}

// The id of the process a handle of the child's names: 0 when it names none.
DWORD Observation::processOf(uint32_t handle) const {
  if (handle == 0xFFFFFFFFu) return processId_;
  HANDLE copy = nullptr;
  if (handle == 0 || !DuplicateHandle(process_, fromWord<void>(handle), GetCurrentProcess(), &copy,
                                      PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
    return 0;
  }
  const DWORD id = GetProcessId(copy);
  CloseHandle(copy);
  return id;
}

// Lets the call run: its first instruction put back and stepped, the other threads held.
void Observation::stepOver(int watched, DWORD thread, CONTEXT& context) {
  const Breakpoint& breakpoint = breakpoints_[watched];
  SIZE_T done = 0;
  WriteProcessMemory(process_, fromWord<void>(breakpoint.address), &breakpoint.replaced, 1, &done);
  FlushInstructionCache(process_, fromWord<void>(breakpoint.address), 1);
  context.Eip = breakpoint.address;
  context.EFlags |= kTrapFlag;
  SetThreadContext(threads_[thread].handle, &context);
  stepping_ = thread;
  steppingCall_ = watched;
  for (const auto& other : threads_) {
    if (other.first != thread && other.second.handle != nullptr &&
        SuspendThread(other.second.handle) != static_cast<DWORD>(-1)) {
      held_.push_back(other.second.handle);
    }
  }
}

// The step after stepOver: the breakpoint back in place, the other threads let go.
bool Observation::steppedOver(DWORD thread) {
  if (steppingCall_ < 0 || thread != stepping_) return false;
  const uint8_t trap = 0xCC;
  SIZE_T done = 0;
  const Breakpoint& breakpoint = breakpoints_[steppingCall_];
  WriteProcessMemory(process_, fromWord<void>(breakpoint.address), &trap, 1, &done);
  FlushInstructionCache(process_, fromWord<void>(breakpoint.address), 1);
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  HANDLE handle = threads_[thread].handle;
  if (handle != nullptr && GetThreadContext(handle, &context) &&
      (context.EFlags & kTrapFlag) != 0) {
    context.EFlags &= ~kTrapFlag;
    SetThreadContext(handle, &context);
  }
  for (HANDLE held : held_) ResumeThread(held);
  held_.clear();
  steppingCall_ = -1;
  stepping_ = 0;
  return true;
}

bool Observation::reached(DWORD thread, const char* how) {
  Ending ending;
  ending.kind = FaultReport::REACHED_HOST;
  ending.thread = threads_[thread].info;
  ending.thread.id = thread;
  ending.how = how;
  return end(ending);
}

// A breakpoint on a watched call: the process ends itself, or reaches for the observer's
// process or its debugger; any other call goes on.
bool Observation::onWatchedCall(int watched, DWORD thread, DWORD& continuation) {
  const Thread& caller = threads_[thread];
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (caller.handle == nullptr || !GetThreadContext(caller.handle, &context)) return false;
  continuation = DBG_CONTINUE;
  const uint32_t returnAddress = readWord(context.Esp);
  const auto argument = [&](uint32_t index) { return readWord(context.Esp + 4 * index); };
  switch (watched) {
    case CALL_TERMINATE_PROCESS: {
      const uint32_t handle = argument(1);
      const DWORD target = handle == 0 ? processId_ : processOf(handle);
      if (ours(target)) return reached(thread, "ended it (NtTerminateProcess)");
      if (target != processId_) break;
      const ObservedModule* from = modules_.at(returnAddress);
      const std::string module = from != nullptr ? lowerCase(from->name) : std::string();
      Ending ending;
      ending.kind = FaultReport::ENDED_PROCESS;
      ending.code = argument(2);
      ending.thread = caller.info;
      ending.thread.id = thread;
      ending.how = module == "ntdll.dll"                                    ? "ExitProcess"
                   : module == "kernel32.dll" || module == "kernelbase.dll" ? "TerminateProcess"
                                                                            : "NtTerminateProcess";
      return end(ending);
    }
    case CALL_OPEN_PROCESS: {
      // (handle*, access, attributes, client id): the client id's first word is the process.
      const uint32_t client = argument(4);
      if (client != 0 && ours(readWord(client))) {
        return reached(thread, "opened it (NtOpenProcess)");
      }
      break;
    }
    case CALL_OPEN_THREAD: {
      const uint32_t client = argument(4);
      const DWORD id = client != 0 ? readWord(client + 4) : 0;
      HANDLE opened = id != 0 ? OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id) : nullptr;
      const DWORD owner = opened != nullptr ? GetProcessIdOfThread(opened) : 0;
      if (opened != nullptr) CloseHandle(opened);
      if (ours(owner) || (client != 0 && ours(readWord(client)))) {
        return reached(thread, "opened one of its threads (NtOpenThread)");
      }
      break;
    }
    case CALL_SUSPEND_PROCESS:
      if (ours(processOf(argument(1)))) {
        return reached(thread, "suspended it (NtSuspendProcess)");
      }
      break;
    case CALL_REMOVE_DEBUG:
      return reached(thread, "detached its debugger (NtRemoveProcessDebug)");
    case CALL_WAIT_DEBUG:
      return reached(thread, "took its debugger's events (NtWaitForDebugEvent)");
    case CALL_DEBUG_CONTINUE:
      return reached(thread, "answered its debugger's events (NtDebugContinue)");
    case CALL_SET_DEBUG:
      return reached(thread, "changed its debugger (NtSetInformationDebugObject)");
    default:
      break;
  }
  stepOver(watched, thread, context);
  return false;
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

// Writes what the child held but had not written out, up to its last whole line.
void Observation::writeTail(const ObservedState& state) {
  std::string held;
  if (shared_ != nullptr && state.held <= kTranscriptCapacity) {
    const volatile char* bytes =
        reinterpret_cast<const volatile char*>(shared_) + kTranscriptOffset;
    for (uint32_t at = 0; at < state.held; ++at) held += bytes[at];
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
  // Whatever the child wrote whole is in the pipe: waited for, then the rest from its buffer.
  const DWORD since = GetTickCount();
  // (A count far past what the pipe can hold is no count of the host's: not waited for.)
  const uint32_t ahead = state.written - relay_.received;
  while (static_cast<int32_t>(relay_.received - state.written) < 0 && ahead < 4 * 1024 * 1024 &&
         !relay_.broken && GetTickCount() - since < 5000) {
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
  settle(errors_);
  const ObservedState state = readState();
  const FaultReport report = judge(ending, state, modules_, observer_);
  if (!overwritten_) writeTail(state);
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
  // The pipe's reader is this process, alive: only a handle closed in the child breaks it.
  const bool pipeClosed = run_.relay && status == EXIT_WRITE_ERROR;
  if (overwritten_ || pipeClosed) {
    Ending ending;
    ending.kind = FaultReport::WROTE_HOST;
    ending.how = overwritten_ ? "wrote over the transcript the host held in its process"
                              : "closed the host's transcript pipe in its process (a CloseHandle "
                                "on a handle it does not own)";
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
  if (now - watchedSince_ < run_.timeoutMs) return;
  timedOut_ = true;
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
  // With a scenario the child's standard error is a pipe of this process's, relayed.
  HANDLE errorWrite = nullptr;
  if (run_.relay) {
    if (!CreatePipe(&errors_.pipe, &errorWrite, &inherited, 64 * 1024)) {
      failure = "cannot create a pipe (" + windowsError(GetLastError()) + ")";
      return -1;
    }
    SetHandleInformation(errors_.pipe, HANDLE_FLAG_INHERIT, 0);
  }
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + run_.arguments;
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
    return -1;
  }
  process_ = started.hProcess;
  processId_ = started.dwProcessId;
  // Every process the plug-in starts stays in the job and ends with the run, however it ends.
  job_ = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_ != nullptr &&
      (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
       !AssignProcessToJobObject(job_, process_))) {
    CloseHandle(job_);
    job_ = nullptr;
  }
  observer_.hostThread = started.dwThreadId;
  CloseHandle(started.hThread);
  gChild = process_;
  gInterruptEvent = run_.interruptEvent;
  if (run_.interactive) {
    // Under a supervisor each Ctrl+C comes from it, once (interruptObservation).
    SetConsoleCtrlHandler(run_.supervisor != 0 ? &ignoreInterrupt : &onInterrupt, TRUE);
    InterlockedExchange(&gAtPrompt, 1);
  }

  HANDLE relayThread = nullptr;
  if (run_.relay) {
    relay_.out = &transcript_;
    InitializeCriticalSection(&relay_.lock);
    relay_.progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    relayThread = CreateThread(nullptr, 64 * 1024, &relayPipe, &relay_, 0, nullptr);
  }
  HANDLE errorThread = errors_.pipe != nullptr
                           ? CreateThread(nullptr, 64 * 1024, &relayErrors, &errors_, 0, nullptr)
                           : nullptr;

  bool ended = false;
  while (!ended) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, run_.timeoutMs != 0 ? 10 : INFINITE)) {
      checkTime(false);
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
        hostBegin_ = hostImage_;
        if (const ObservedModule* host = modules_.at(hostImage_)) hostEnd_ = host->end;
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
      case OUTPUT_DEBUG_STRING_EVENT:
        // Shown by the child's own watch on it, in its place among the transcript's lines.
        continuation = DBG_EXCEPTION_NOT_HANDLED;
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
    // The clock is read whatever the events: a storm of them cannot keep it from the limit.
    if (!ended && event.dwDebugEventCode != EXIT_PROCESS_DEBUG_EVENT) checkTime(true);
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
  if (job_ != nullptr) CloseHandle(job_);
  if (errorThread != nullptr) {
    WaitForSingleObject(errorThread, 5000);
    CloseHandle(errorThread);
    CloseHandle(errors_.pipe);
  }
  if (relayThread != nullptr) {
    WaitForSingleObject(relayThread, 5000);
    CloseHandle(relayThread);
    CloseHandle(relay_.pipe);
  }
  return status_;
}

}  // namespace

bool startWithHandles(const std::wstring& program, std::wstring commandLine, HANDLE input,
                      HANDLE output, HANDLE errorOutput, DWORD flags, PROCESS_INFORMATION& started,
                      DWORD& error) {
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

bool interruptObservation() { return gAtPrompt != 0 && onInterrupt(CTRL_C_EVENT) != FALSE; }

int observe(const ObservedRun& run, std::streambuf& transcript, std::string& failure) {
  Observation observation(run, transcript);
  return observation.start(failure);
}
