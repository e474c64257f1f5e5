#include "host/plugin_guard_windows.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/checked_heap_windows.h"
#include "host/exit_status.h"
#include "host/file_name.h"
#include "host/import_routes_windows.h"
#include "host/operation_scope.h"
#include "host/reports.h"
#include "host/request_table.h"
#include "host/system_message.h"
#include "host/wide_text.h"

namespace {

/// What went wrong, as the faulting thread leaves it for the reporting thread.
struct Fault {
  FaultReport::Kind kind;
  uint32_t code;          // the exception code; the status the plug-in ended the process with
  uint32_t address;       // where the exception happened; the unreadable answer
  uint32_t stack;         // the faulting thread's stack pointer, 0 when not known
  uint32_t frame;         // the host's exception frame above the plug-in's, 0 when none
  DWORD thread;           // the faulting thread
  bool inCall;            // on the host's thread, inside a call into the plug-in
  uint32_t request;       // the call's request code
  const char* how;        // ENDED_PROCESS: the function called; DLLMAIN: "loading" or "unloading";
                          // HEAP_*: what the plug-in's heap found
  const char* operation;  // the host operation under way on the faulting thread, or null
  uint32_t caller;        // the plug-in's call site of that operation
  char place[80];         // DLLMAIN: where, found while the faulting thread holds the loader
};

/// The host operation under way on one thread.
struct ThreadOperation {
  const char* operation;
  uint32_t caller;
  unsigned depth;
};

Fault gFault;
volatile LONG gFaultClaimed = 0;
HANDLE gFaultEvent = nullptr;
CRITICAL_SECTION gHostLock;
DWORD gHostThread = 0;
DWORD gOperationSlot = TLS_OUT_OF_INDEXES;

OutputBuffer* gTranscript = nullptr;
std::string gPluginName;
uint32_t gTimeoutMs = 0;
MessageProc gProc = nullptr;
const EmulatedHost* gHost = nullptr;
uint32_t gImageBegin = 0;
uint32_t gImageEnd = 0;

// The call into the plug-in under way on the host's thread.
volatile LONG gCallActive = 0;
volatile DWORD gCallStarted = 0;
volatile uint32_t gCallRequest = 0;
// While the plug-in is loaded or unloaded, its DllMain's exceptions are its faults.
volatile const char* gLoading = nullptr;

// The headers of a module in memory.
const IMAGE_NT_HEADERS32* ntHeadersOf(HMODULE module) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// The module that holds an address, and its file name in UTF-8 (whatever the code page);
// null and "" outside every module.
HMODULE moduleAt(const void* address, std::string& name) {
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(address), &module) ||
      GetModuleFileNameW(module, path, MAX_PATH) == 0) {
    name.clear();
    return module;
  }
  const std::string full = fromWide(path);
  name = baseName(full);
  return module;
}

// module+0xoffset, or the bare address outside every module.
std::string placeOf(uint32_t address) {
  std::string name;
  const HMODULE module = moduleAt(fromWord<const void>(address), name);
  return faultPlace(module != nullptr ? name : std::string(), toWord(module), address);
}

bool inPlugin(uint32_t address) { return address >= gImageBegin && address < gImageEnd; }

// Whether the code before a return address is a call instruction: E8 rel32, or FF /2 with
// a register, a register and disp8, or a disp32 operand.
bool afterCall(uint32_t address) {
  if (address < gImageBegin + 7) return false;
  const auto* code = fromWord<const uint8_t>(address);
  if (code[-5] == 0xE8) return true;
  if (code[-2] == 0xFF && (code[-1] & 0xF8) == 0xD0) return true;
  if (code[-3] == 0xFF && (code[-2] & 0xF8) == 0x50) return true;
  if (code[-6] == 0xFF && (code[-5] == 0x15 || (code[-5] & 0xF8) == 0x90)) return true;
  return code[-7] == 0xFF && code[-6] == 0x14;
}

// The innermost return address into the plug-in on a stack, between its pointer and the host's
// frame above the plug-in's; 0 when there is none.
uint32_t pluginCallSite(uint32_t stack, uint32_t frame) {
  if (stack == 0 || frame <= stack) return 0;
  for (uint32_t slot = stack & ~3u; slot < frame; slot += 4) {
    const uint32_t word = *fromWord<const uint32_t>(slot);
    if (inPlugin(word) && afterCall(word)) return word;
  }
  return 0;
}

// Claims the one report of the run for the calling thread: false when another thread has.
bool claimFault() { return InterlockedCompareExchange(&gFaultClaimed, 1, 0) == 0; }

// Hands the fault to the reporting thread and waits there to be ended. Little stack is used:
// after a stack overflow only a few pages are left.
[[noreturn]] void handOver(const Fault& fault) {
  if (claimFault()) {
    gFault = fault;
    gFault.thread = GetCurrentThreadId();
    gFault.inCall = gFault.thread == gHostThread && gCallActive != 0;
    gFault.request = gCallRequest;
    const auto* operation = static_cast<const ThreadOperation*>(TlsGetValue(gOperationSlot));
    if (operation != nullptr && operation->depth != 0) {
      gFault.operation = operation->operation;
      gFault.caller = operation->caller;
    }
    SetEvent(gFaultEvent);
  }
  for (;;) Sleep(INFINITE);
}

Fault faultOf(FaultReport::Kind kind, uint32_t code, uint32_t address) {
  Fault fault{};
  fault.kind = kind;
  fault.code = code;
  fault.address = address;
  return fault;
}

[[noreturn]] void exceptionFault(const EXCEPTION_RECORD* record, const CONTEXT* context,
                                 uint32_t frame) {
  Fault fault = faultOf(FaultReport::EXCEPTION, static_cast<uint32_t>(record->ExceptionCode),
                        toWord(record->ExceptionAddress));
  fault.stack = context != nullptr ? context->Esp : 0;
  fault.frame = frame;
  handOver(fault);
}

// The report of a fault, with the places its addresses lie in.
FaultReport reportOf(const Fault& fault) {
  FaultReport report;
  report.kind = fault.kind;
  report.plugin = gPluginName;
  report.code = fault.code;
  report.how = fault.how != nullptr ? fault.how : "";
  report.timeoutMs = gTimeoutMs;
  if (fault.place[0] != '\0') {
    report.where = fault.place;
  } else if (fault.kind == FaultReport::EXCEPTION || fault.kind == FaultReport::UNREADABLE_ANSWER) {
    report.where = placeOf(fault.address);
  }
  if (fault.operation != nullptr) {
    report.operation = fault.operation;
    report.callSite = placeOf(fault.caller);
  } else if (fault.kind == FaultReport::EXCEPTION && !inPlugin(fault.address)) {
    const uint32_t site = pluginCallSite(fault.stack, fault.frame);
    if (site != 0) report.callSite = placeOf(site);
  }
  report.thread = fault.thread != gHostThread ? fault.thread : 0;
  report.inRequest = fault.inCall;
  report.request = fault.request;
  report.line = fault.inCall && gHost != nullptr ? gHost->currentCall().line : 0;
  return report;
}

// Writes the report after the transcript's whole lines, and ends the host. Nothing here may
// wait for the loader's lock, which a thread faulting in DllMain holds.
[[noreturn]] void report(const Fault& fault) {
  const FaultReport described = reportOf(fault);
  const std::string line = describeFault(described) + "\n";
  // The lock's holder may be the faulting thread itself; after a while the report goes on.
  for (int tries = 0; tries < 500 && !TryEnterCriticalSection(&gHostLock); ++tries) Sleep(2);
  if (gTranscript != nullptr) {
    gTranscript->flushWholeLines();
    gTranscript->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    gTranscript->pubsync();
  }
  HandleSink error(GetStdHandle(STD_ERROR_HANDLE));
  const std::string errorLine = "wyciszak-host: " + line;
  error.write(errorLine.data(), errorLine.size());
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(faultStatus(described)));
  for (;;) Sleep(INFINITE);
}

// Reports what went wrong with the host's own call into the plug-in, for request, when no other
// thread has reported first; otherwise waits there to be ended with that report.
[[noreturn]] void reportCall(FaultReport::Kind kind, uint32_t address, uint32_t request) {
  if (!claimFault()) {
    for (;;) Sleep(INFINITE);
  }
  gFault = faultOf(kind, 0, address);
  gFault.thread = gHostThread;
  gFault.inCall = true;
  gFault.request = request;
  report(gFault);
}

// The reporting thread: waits for a fault, and watches the time limit of each call.
DWORD WINAPI reporter(void* started) {
  SetEvent(static_cast<HANDLE>(started));
  for (;;) {
    const DWORD slice = gTimeoutMs != 0 ? 50 : INFINITE;
    if (WaitForSingleObject(gFaultEvent, slice) == WAIT_OBJECT_0) report(gFault);
    if (gTimeoutMs != 0 && gCallActive != 0 && GetTickCount() - gCallStarted >= gTimeoutMs) {
      reportCall(FaultReport::TIMEOUT, 0, gCallRequest);
    }
  }
}

}  // namespace

// The handler of the host's frame around each call into the plug-in: an exception that
// reaches it is one the plug-in did not handle. Unwinding passes through.
extern "C" EXCEPTION_DISPOSITION __cdecl wycGuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                         CONTEXT* context, void*) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  exceptionFault(record, context, toWord(frame));
}

// uint32_t __stdcall wycCallUnderFrame(MessageProc proc, const RequestHeader* request):
// calls proc(request) with the host's exception frame registered above it. The frame is
// unlinked from where it lies, whatever the callee did to the stack pointer.
asm(R"(
  .text
  .globl _wycCallUnderFrame@8
_wycCallUnderFrame@8:
  pushl %ebp
  movl %esp, %ebp
  pushl $_wycGuardHandler
  pushl %fs:0
  movl %esp, %fs:0
  pushl 12(%ebp)
  call *8(%ebp)
  movl -8(%ebp), %ecx
  movl %ecx, %fs:0
  movl %ebp, %esp
  popl %ebp
  ret $8
)");
extern "C" uint32_t WYC_STDCALL wycCallUnderFrame(MessageProc proc, const RequestHeader* request);

namespace {

LONG WINAPI unhandled(EXCEPTION_POINTERS* exception) {
  exceptionFault(exception->ExceptionRecord, exception->ContextRecord, 0);
}

// An exception in DllMain is caught by the loader, which only says the load failed: the
// plug-in's own ones are reported here, before any handler runs.
LONG WINAPI loaderWatch(EXCEPTION_POINTERS* exception) {
  const char* loading = const_cast<const char*>(gLoading);
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  const auto code = static_cast<uint32_t>(record->ExceptionCode);
  if (loading == nullptr || (code & 0xC0000000u) != 0xC0000000u) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  std::string name;
  const HMODULE module = moduleAt(record->ExceptionAddress, name);
  if (module == nullptr || lstrcmpiW(toWide(name).c_str(), toWide(gPluginName).c_str()) != 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  Fault fault = faultOf(FaultReport::DLLMAIN, code, toWord(record->ExceptionAddress));
  fault.how = loading;
  std::snprintf(fault.place, sizeof fault.place, "%s+0x%lx", gPluginName.c_str(),
                static_cast<unsigned long>(fault.address - toWord(module)));
  handOver(fault);
}

void onAbort(int) { handOver(faultOf(FaultReport::ABORTED, 0, 0)); }

[[noreturn]] void endedProcess(uint32_t status, const char* how) {
  Fault fault = faultOf(FaultReport::ENDED_PROCESS, status, 0);
  fault.how = how;
  handOver(fault);
}

void WINAPI hookedExitProcess(UINT status) { endedProcess(status, "ExitProcess"); }

BOOL WINAPI hookedTerminateProcess(HANDLE process, UINT status) {
  if (process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId()) {
    endedProcess(status, "TerminateProcess");
  }
  return TerminateProcess(process, status);
}

void __cdecl hookedExit(int status) { endedProcess(static_cast<uint32_t>(status), "exit"); }

void __cdecl hookedQuickExit(int status) { endedProcess(static_cast<uint32_t>(status), "_exit"); }

// The plug-in's own unhandled-exception filter is kept for it, never installed: an exception
// that no handler takes ends with the host's report on every thread.
void* volatile gPluginFilter = nullptr;

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI hookedSetFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  return reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(
      InterlockedExchangePointer(&gPluginFilter, reinterpret_cast<void*>(filter)));
}

// Points the plug-in's imports of the functions that end the process, and of the one that
// would put its filter in place of the host's, at the host's own.
void routeEndsOfProcess(HMODULE module) {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const HMODULE crt = GetModuleHandleA("msvcrt.dll");
  const ImportRoute routes[] = {
      {exportedBy(kernel, "ExitProcess"), reinterpret_cast<void*>(&hookedExitProcess)},
      {exportedBy(kernel, "TerminateProcess"), reinterpret_cast<void*>(&hookedTerminateProcess)},
      {exportedBy(crt, "exit"), reinterpret_cast<void*>(&hookedExit)},
      {exportedBy(crt, "_exit"), reinterpret_cast<void*>(&hookedQuickExit)},
      {exportedBy(kernel, "SetUnhandledExceptionFilter"),
       reinterpret_cast<void*>(&hookedSetFilter)},
  };
  routeImports(module, routes, sizeof routes / sizeof *routes);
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

void enterOperation(const char* operation, const void* caller) {
  EnterCriticalSection(&gHostLock);
  auto* current = static_cast<ThreadOperation*>(TlsGetValue(gOperationSlot));
  if (current == nullptr) {
    current = static_cast<ThreadOperation*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadOperation)));
    if (current == nullptr) return;
    TlsSetValue(gOperationSlot, current);
  }
  if (current->depth++ == 0) {
    current->operation = operation;
    current->caller = toWord(caller);
  }
}

void waitForInput() { LeaveCriticalSection(&gHostLock); }

void inputCame() { EnterCriticalSection(&gHostLock); }

EmulatedHost* gInterruptHost = nullptr;
HMODULE gInterruptModule = nullptr;
volatile LONG gInterrupted = 0;

BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (InterlockedCompareExchange(&gInterrupted, 1, 0) != 0) return FALSE;
  // The host's lock, at a time when no call into the plug-in is under way: the host waits for
  // input then.
  for (;;) {
    EnterCriticalSection(&gHostLock);
    if (gCallActive == 0 && gLoading == nullptr) break;
    LeaveCriticalSection(&gHostLock);
    Sleep(5);
  }
  if (gInterruptHost == nullptr) {  // the host is stopping the plug-in already
    LeaveCriticalSection(&gHostLock);
    return TRUE;
  }
  gHostThread = GetCurrentThreadId();  // the calls from here on come from this thread
  std::cerr << '\n' << std::flush;     // after the prompt
  gInterruptHost->stop();
  if (unloadPlugin(gInterruptModule)) {
    std::cout << "unloaded\n";
  } else {
    std::cout << "unloading failed (" << windowsError(GetLastError()) << ")\n";
  }
  std::cout.flush();
  TerminateProcess(GetCurrentProcess(), EXIT_INTERRUPTED);
  return TRUE;
}

void leaveOperation() {
  auto* current = static_cast<ThreadOperation*>(TlsGetValue(gOperationSlot));
  if (current != nullptr && current->depth != 0) --current->depth;
  LeaveCriticalSection(&gHostLock);
}

}  // namespace

HandleSink::HandleSink(HANDLE handle) : handle_(handle) {
  DWORD mode;
  console_ = GetConsoleMode(handle, &mode) != 0;
}

bool HandleSink::write(const char* bytes, std::size_t count) {
  if (!console_) {
    while (count > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr) ||
          written == 0) {
        error_ = GetLastError();
        return false;
      }
      bytes += written;
      count -= written;
    }
    return true;
  }
  // A console shows UTF-16 whatever its code page; a sequence cut at the end waits for its rest.
  pending_.append(bytes, count);
  size_t end = pending_.size();
  size_t back = 0;
  while (back < end && back < 4 &&
         (static_cast<uint8_t>(pending_[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back < end) {
    const auto lead = static_cast<uint8_t>(pending_[end - 1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1) end -= back + 1;
  }
  if (end == 0) return true;
  const int wide =
      MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), &text[0], wide);
  pending_.erase(0, end);
  DWORD written;
  if (!WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    error_ = GetLastError();
    return false;
  }
  return true;
}

std::string HandleSink::error() const { return windowsError(error_); }

std::string windowsError(DWORD error, const std::string& subject) {
  wchar_t* text = nullptr;
  // The inserts are left as they stand and filled by systemMessage: Windows would read
  // arguments nobody passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::string system =
      length != 0 && text != nullptr ? fromWide(std::wstring(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  return systemMessage(error, system, subject);
}

void startGuard(OutputBuffer& transcript, const std::string& pluginName, uint32_t timeoutMs) {
  gTranscript = &transcript;
  gPluginName = pluginName;
  gTimeoutMs = timeoutMs;
  gHostThread = GetCurrentThreadId();
  gOperationSlot = TlsAlloc();
  InitializeCriticalSection(&gHostLock);
  EnterCriticalSection(&gHostLock);
  gOperationWatch.enter = &enterOperation;
  gOperationWatch.leave = &leaveOperation;
  gOperationWatch.waitForInput = &waitForInput;
  gOperationWatch.inputCame = &inputCame;
  gFaultEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Started for good before anything is loaded: a thread's start waits for the loader's lock,
  // which a plug-in faulting in DllMain holds.
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 64 * 1024, &reporter, started, 0, nullptr));
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  SetUnhandledExceptionFilter(&unhandled);
  AddVectoredExceptionHandler(1, &loaderWatch);
  std::signal(SIGABRT, &onAbort);
}

namespace {

// Runs a call of the loader ("loading" or "unloading" the plug-in) with the plug-in's DllMain
// watched and the host's lock free, since a thread DllMain starts may call the host; answers
// what the call answers, with its last error kept.
template <typename LoaderCall>
auto whileDllMainWatched(const char* what, LoaderCall call) {
  gLoading = what;
  LeaveCriticalSection(&gHostLock);
  const auto result = call();
  const DWORD error = GetLastError();
  EnterCriticalSection(&gHostLock);
  gLoading = nullptr;
  SetLastError(error);
  return result;
}

}  // namespace

HMODULE loadWatched(const std::wstring& fullPath) {
  return whileDllMainWatched("loading", [&] {
    return LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  });
}

std::wstring toWide(const std::string& text) {
  const std::u16string wide = utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string fromWide(const std::wstring& text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

void imageOf(HMODULE module, uint32_t& begin, uint32_t& end) {
  begin = toWord(module);
  end = begin + ntHeadersOf(module)->OptionalHeader.SizeOfImage;
}

void watchPlugin(HMODULE module, MessageProc proc, const EmulatedHost* host) {
  imageOf(module, gImageBegin, gImageEnd);
  gProc = proc;
  gHost = host;
  routeEndsOfProcess(module);
  checkPluginHeap(module);
}

uint32_t WYC_STDCALL guardedProc(const RequestHeader* request) {
  const uint32_t code = request->code;
  gCallRequest = code;
  gCallStarted = GetTickCount();
  gCallActive = 1;
  LeaveCriticalSection(&gHostLock);
  const uint32_t answer = wycCallUnderFrame(gProc, request);
  sweepPluginHeap();
  EnterCriticalSection(&gHostLock);
  gCallActive = 0;
  if (requestInfo(code).textAnswer && answer >= gImageBegin && answer < gImageEnd &&
      !readableText(answer, gImageEnd)) {
    reportCall(FaultReport::UNREADABLE_ANSWER, answer, code);
  }
  return answer;
}

BOOL unloadPlugin(HMODULE module) {
  const BOOL unloaded = whileDllMainWatched("unloading", [&] { return FreeLibrary(module); });
  if (unloaded) checkPluginHeapUnloaded();
  return unloaded;
}

void reportHeapFault(bool leak, const char* words) {
  Fault fault = faultOf(leak ? FaultReport::HEAP_LEAK : FaultReport::HEAP_MISUSE, 0, 0);
  fault.how = words;
  // The host's thread outside every call into the plug-in holds the host's lock: it writes the
  // report itself.
  if (GetCurrentThreadId() != gHostThread || gCallActive != 0 || gLoading != nullptr) {
    handOver(fault);
  }
  if (!claimFault()) {
    for (;;) Sleep(INFINITE);
  }
  gFault = fault;
  gFault.thread = gHostThread;
  report(gFault);
}

void stopOnInterrupt(EmulatedHost* host, HMODULE module) {
  gInterruptHost = host;
  gInterruptModule = module;
  if (host != nullptr) SetConsoleCtrlHandler(&onInterrupt, TRUE);
}
