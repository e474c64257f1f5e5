#include "wyciszak/host/child/plugin_guard_windows.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "wyciszak/host/child/checked_heap_windows.h"
#include "wyciszak/host/child/debug_output_windows.h"
#include "wyciszak/host/child/heap_report_windows.h"
#include "wyciszak/host/child/standard_handles_windows.h"
#include "wyciszak/host/messenger/operation_scope.h"
#include "wyciszak/host/pe/loaded_image_windows.h"
#include "wyciszak/host/system/process_threads_windows.h"
#include "wyciszak/host/system/system_message.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/wide_text.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/protocol/request_table.h"

namespace {

CRITICAL_SECTION gHostLock;
// What the observer reads; never released.
volatile ObservedState* gState = nullptr;

MessageProc gProc = nullptr;
const EmulatedHost* gHost = nullptr;
uint32_t gImageBegin = 0;
uint32_t gImageEnd = 0;
// The request of the call whose return the checked heap is swept at, or 0.
uint32_t gSweptRequest = 0;

// Tells the observer, which stops this process to read it; the notes that end the run never
// return.
bool gUnderDebugger = false;

void note(ObserverNote kind, uint32_t first = 0, uint32_t second = 0, uint32_t third = 0,
          uint32_t fourth = 0, uint32_t fifth = 0) {
  if (gUnderDebugger && (kind == NOTE_STARTED || kind == NOTE_DONE || kind == NOTE_UNLOADED)) {
    return;
  }
  // Raised through ntdll's own call, which records where it was called from: a place in the
  // host's program, which is how the observer tells the host's notes from the plug-in's.
  using RaiseRecord = void(WINAPI*)(EXCEPTION_RECORD*);
  static const auto raise = exported<RaiseRecord>(L"ntdll.dll", "RtlRaiseException");
  EXCEPTION_RECORD record{};
  record.ExceptionCode = kObserverNote;
  record.NumberParameters = 6;
  const ULONG_PTR words[] = {kind, first, second, third, fourth, fifth};
  for (DWORD index = 0; index < record.NumberParameters; ++index) {
    record.ExceptionInformation[index] = words[index];
  }
  raise(&record);
}

// Whether a zero-terminated text starting at address can be read whole, page by page.
bool readableText(uint32_t address, uint32_t end) {
  while (address < end) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(fromWord<const void>(address), &region, sizeof region) == 0) return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (region.State != MEM_COMMIT || (region.Protect & readable) == 0 ||
        (region.Protect & PAGE_GUARD) != 0) {
      return false;
    }
    const uint32_t regionEnd =
        toWord(region.BaseAddress) + static_cast<uint32_t>(region.RegionSize);
    const uint32_t stop = regionEnd < end ? regionEnd : end;
    if (std::memchr(fromWord<const char>(address), 0, stop - address) != nullptr) return true;
    address = stop;
  }
  return true;  // no terminator inside the image: not a text, shown as a number
}

// Each operation holds the host's lock, so one runs at a time; nested ones keep the outer one's
// name.
void enterOperation(const char* operation, const void* caller) {
  EnterCriticalSection(&gHostLock);
  if (gState->operationDepth++ == 0) {
    gState->operationThread = GetCurrentThreadId();
    gState->operationName = toWord(operation);
    gState->operationCaller = toWord(caller);
  }
}

void leaveOperation() {
  if (gState->operationDepth != 0) --gState->operationDepth;
  LeaveCriticalSection(&gHostLock);
}

void waitForInput() { LeaveCriticalSection(&gHostLock); }

void inputCame() { EnterCriticalSection(&gHostLock); }

void onAbort(int) {
  // What the plug-in wrote as it went (std::terminate's words) is shown before the report.
  EnterCriticalSection(&gHostLock);
  standardOutputCallEnded(true);
  std::cout.flush();
  LeaveCriticalSection(&gHostLock);
  note(NOTE_ABORTED);
  for (;;) Sleep(INFINITE);
}

EmulatedHost* gInterruptHost = nullptr;
HMODULE gInterruptModule = nullptr;
volatile LONG gInterrupted = 0;

// Ctrl+C, as the observer passes it on: once no call into the plug-in is under way (the host
// waits for input then), the plug-in is stopped and unloaded and the run ends.
void interrupt() {
  if (InterlockedCompareExchange(&gInterrupted, 1, 0) != 0) return;
  for (;;) {
    EnterCriticalSection(&gHostLock);
    if (gState->callActive == 0 && gState->loading == 0) break;
    LeaveCriticalSection(&gHostLock);
    Sleep(5);
  }
  if (gInterruptHost == nullptr) {  // the host is stopping the plug-in already
    LeaveCriticalSection(&gHostLock);
    return;
  }
  std::cerr << '\n' << std::flush;  // after the prompt
  gInterruptHost->stop();
  if (unloadPlugin(gInterruptModule, UNLOAD_AT_INTERRUPT)) {
    std::cout << "unloaded\n";
  } else {
    std::cout << "unloading failed (" << windowsError(GetLastError()) << ")\n";
  }
  finishObserved(EXIT_INTERRUPTED);
}

// The host's second thread: it waits for the observer's Ctrl+C, and while it lives an ExitThread
// on the host's first thread never ends the process.
DWORD WINAPI interruptWatch(void* event) {
  hostThreadRuns();
  for (;;) {
    if (event == nullptr || WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) {
      Sleep(INFINITE);
    }
    interrupt();
  }
}

// The observer hands Ctrl+C on; the console's own one is not the plug-in's process's to act on.
BOOL WINAPI ignoreInterrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

volatile ObservedState& startGuard(HANDLE shared, HANDLE interruptEvent) {
  auto* state =
      static_cast<ObservedState*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, kSharedSize));
  if (state == nullptr) throw std::bad_alloc();
  state->magic = kObservedMagic;
  gState = state;
  InitializeCriticalSection(&gHostLock);
  EnterCriticalSection(&gHostLock);
  gOperationWatch.enter = &enterOperation;
  gOperationWatch.leave = &leaveOperation;
  gOperationWatch.waitForInput = &waitForInput;
  gOperationWatch.inputCame = &inputCame;
  gOperationWatch.endRun = &finishObserved;
  std::signal(SIGABRT, &onAbort);
  SetConsoleCtrlHandler(&ignoreInterrupt, TRUE);
  CloseHandle(CreateThread(nullptr, 64 * 1024, &interruptWatch, interruptEvent, 0, nullptr));
  watchDebugOutput();
  note(NOTE_STARTED);
  return *gState;
}

char* transcriptStorage() {
  return reinterpret_cast<char*>(const_cast<ObservedState*>(gState)) + kTranscriptOffset;
}

void runUnderDebugger() { gUnderDebugger = true; }

void finishObserved(int status) {
  std::cout.flush();
  std::cerr.flush();
  if (gState != nullptr) gState->finished = 1 + static_cast<uint32_t>(status);
  note(NOTE_DONE, static_cast<uint32_t>(status));
  // Only without an observer.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}

namespace {

// Runs a call of the loader ("loading" or "unloading" the plug-in) with the plug-in's DllMain
// watched and the host's lock free, since a thread DllMain starts may call the host; answers
// what the call answers, with its last error kept.
template <typename LoaderCall>
auto whileDllMainWatched(uint32_t what, LoaderCall call, bool keepWatched = false) {
  gState->loading = what;
  LeaveCriticalSection(&gHostLock);
  const auto result = call();
  const DWORD error = GetLastError();
  EnterCriticalSection(&gHostLock);
  if (!keepWatched) gState->loading = 0;
  SetLastError(error);
  return result;
}

}  // namespace

HMODULE loadWatched(const std::wstring& fullPath) {
  return whileDllMainWatched(kLoadingPlugin, [&] {
    return LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  });
}

void watchPlugin(HMODULE module, MessageProc proc, const EmulatedHost* host) {
  imageOf(module, gImageBegin, gImageEnd);
  gState->pluginBegin = gImageBegin;
  gState->pluginEnd = gImageEnd;
  gProc = proc;
  gHost = host;
  checkPluginHeap(module);
  routeDebugOutput(module);
}

namespace {

uint32_t fpuControl() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

uint32_t mxcsr() {
  uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
}

}  // namespace

extern "C" {
// The host's 64 bytes of stack above the call's argument (the frames that call the plug-in, and
// where they return to) as they were before the call, and whether the call left them changed;
// one call into the plug-in runs at a time.
uint32_t gKeptFrame[16];
volatile uint32_t gFrameChanged = 0;
}

namespace {

// Calls proc(request) and tells how far the stack pointer after the call lies from where it was
// before the argument was pushed: 0 for a stdcall function, -4 for a cdecl one that leaves its
// argument. The stack is the caller's again either way, and so are the 64 bytes above it, put
// back from gKeptFrame where the plug-in (a thread of its) wrote over them, as gFrameChanged
// then says. Written out, so that no code of the compiler's stands between the two readings of
// ESP; ESI and EDI keep the first and the answer across the call, as every Windows function
// must.
extern "C" __attribute__((naked, noinline))
uint32_t __cdecl wycCallMeasured(MessageProc, const RequestHeader*, int32_t*) {
  asm("pushl %ebp\n\t"
      "movl %esp, %ebp\n\t"
      "pushl %esi\n\t"
      "pushl %edi\n\t"
      "movl %esp, %esi\n\t"
      "xorl %ecx, %ecx\n"
      "1:\n\t"
      "movl (%esi,%ecx,4), %eax\n\t"
      "movl %eax, _gKeptFrame(,%ecx,4)\n\t"
      "incl %ecx\n\t"
      "cmpl $16, %ecx\n\t"
      "jne 1b\n\t"
      "pushl 12(%ebp)\n\t"
      "call *8(%ebp)\n\t"
      "movl %esp, %ecx\n\t"
      "subl %esi, %ecx\n\t"
      "movl %esi, %esp\n\t"
      "movl %eax, %edi\n\t"
      "xorl %edx, %edx\n"
      "2:\n\t"
      "movl _gKeptFrame(,%edx,4), %eax\n\t"
      "cmpl %eax, (%esi,%edx,4)\n\t"
      "je 3f\n\t"
      "movl $1, _gFrameChanged\n\t"
      "movl %eax, (%esi,%edx,4)\n"
      "3:\n\t"
      "incl %edx\n\t"
      "cmpl $16, %edx\n\t"
      "jne 2b\n\t"
      "movl 16(%ebp), %edx\n\t"
      "movl %ecx, (%edx)\n\t"
      "movl %edi, %eax\n\t"
      "popl %edi\n\t"
      "popl %esi\n\t"
      "popl %ebp\n\t"
      "ret");
}

// The request's record as the host made it: the plug-in only reads it.
uint8_t gKeptRecord[256];

}  // namespace

uint32_t WYC_STDCALL guardedProc(const RequestHeader* request) {
  const uint32_t code = request->code;
  volatile ObservedState& state = *gState;
  const uint32_t control = fpuControl();
  const uint32_t sse = mxcsr();
  state.callRequest = code;
  state.callLine = gHost != nullptr ? gHost->currentCall().line : 0;
  state.callThread = GetCurrentThreadId();
  state.callStack = toWord(__builtin_frame_address(0));
  state.callSerial = state.callSerial + 1;
  state.callActive = 1;
  LeaveCriticalSection(&gHostLock);
  int32_t stackMoved = 0;
  const size_t recordSize = request->size < sizeof gKeptRecord ? request->size : sizeof gKeptRecord;
  std::memcpy(gKeptRecord, request, recordSize);
  gFrameChanged = 0;
  const uint32_t answer = wycCallMeasured(gProc, request, &stackMoved);
  EnterCriticalSection(&gHostLock);
  state.callActive = 0;
  if (stackMoved != 0) {
    note(NOTE_STACK_OFF, code, static_cast<uint32_t>(stackMoved < 0 ? -stackMoved : stackMoved));
  }
  if (gFrameChanged != 0 || std::memcmp(gKeptRecord, request, recordSize) != 0) {
    note(NOTE_HOST_STACK_WRITTEN, code);
  }
  const uint32_t controlAfter = fpuControl();
  const uint32_t sseAfter = mxcsr();
  // A change ends the run here, before any of the host's code could run on the plug-in's
  // settings (raising the note waits on no x87 instruction, which would raise an exception the
  // plug-in left pending), so there is nothing to restore.
  if (((controlAfter ^ control) & 0xFFFF) != 0 || sseAfter != sse) {
    note(NOTE_STATE_CHANGED, code, control, controlAfter, sse, sseAfter);
  }
  standardOutputCallEnded();
  debugOutputCallEnded();
  gSweptRequest = code;
  sweepPluginHeap();
  gSweptRequest = 0;
  // The range first: the request table is searched only for an answer into the image.
  if (answer >= gImageBegin && answer < gImageEnd && requestInfo(code).textAnswer &&
      !readableText(answer, gImageEnd)) {
    note(NOTE_UNREADABLE_ANSWER, answer, code);
  }
  return answer;
}

namespace {

// The threads of the host's own that have run, each once.
volatile DWORD gHostThreads[8];
volatile LONG gHostThreadCount = 0;

bool hostsOwn(DWORD thread) {
  const LONG count = gHostThreadCount < 8 ? gHostThreadCount : 8;
  for (LONG index = 0; index < count; ++index) {
    if (gHostThreads[index] == thread) return true;
  }
  return false;
}

}  // namespace

void hostThreadRuns() {
  const LONG index = InterlockedIncrement(&gHostThreadCount) - 1;
  if (index < 8) gHostThreads[index] = GetCurrentThreadId();
}

namespace {

// Whether a thread of this process other than the caller's and the host's own has been created
// but has not run yet: until it first runs, Windows (Wine) knows no start address for it, and the
// observer has not heard of it.
bool threadStarting() {
  bool starting = false;
  for (const DWORD id : threadsOfProcess(GetCurrentProcessId())) {
    if (id == GetCurrentThreadId() || hostsOwn(id)) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) continue;
    uint32_t start = 0;
    DWORD exitCode = 0;
    starting = threadStart(thread, start) && start == 0 && GetExitCodeThread(thread, &exitCode) &&
               exitCode == STILL_ACTIVE;
    CloseHandle(thread);
    if (starting) break;
  }
  return starting;
}

}  // namespace

BOOL unloadPlugin(HMODULE module, UnloadReason reason) {
  gState->unloadReason = reason;
  // Until the observer has checked the threads, a fault in the plug-in's code on a thread of its
  // is one it left running, as while its DllMain runs.
  const BOOL unloaded = whileDllMainWatched(
      kUnloadingPlugin, [&] { return FreeLibrary(module); }, true);
  const DWORD error = GetLastError();
  standardOutputCallEnded(true);
  debugOutputCallEnded();
  if (unloaded) {
    // The observer checks that no thread the plug-in started, or that runs its code, still
    // runs; so that its check does not depend on when a thread the plug-in has just started
    // first runs, every thread gets that far first (one that has not in 5 s is judged by what
    // the observer finds of it).
    const DWORD since = GetTickCount();
    while (threadStarting() && GetTickCount() - since < 5000) Sleep(1);
    note(NOTE_UNLOADED, gImageBegin, gImageEnd, reason);
    gState->pluginBegin = gState->pluginEnd = 0;
  }
  gState->loading = 0;
  if (unloaded) checkPluginHeapUnloaded();
  SetLastError(error);
  return unloaded;
}

void reportHeapFault(int status, const std::string& words) {
  note(status == EXIT_HEAP_LEAK ? NOTE_HEAP_LEAK : NOTE_HEAP_MISUSE, toWord(words.data()),
       static_cast<uint32_t>(words.size()), gSweptRequest);
  for (;;) Sleep(INFINITE);
}

void stopOnInterrupt(EmulatedHost* host, HMODULE module) {
  gInterruptHost = host;
  gInterruptModule = module;
}
