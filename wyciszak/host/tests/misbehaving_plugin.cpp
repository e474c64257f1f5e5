// A plug-in that misbehaves on purpose, one way per mode. Request 40000 with the mode in
// param1 misbehaves during that request; the modes that need to act earlier or later than any
// request (in DllMain, in the answer to 30012) are chosen by the DLL's file name, which ends in
// "-<mode>.dll". Built lean, like a real plug-in: no C++ runtime, Windows calls only.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/host_api.h"

namespace {

/// The request that carries a mode in param1.
constexpr uint32_t RQ_MISBEHAVE = 40000;

enum Mode : uint32_t {
  STACK_OVERFLOW = 1,
  OWN_FILTER = 2,
  EXIT_PROCESS_0 = 3,
  EXIT_PROCESS_7 = 4,
  TERMINATE_PROCESS_4 = 5,
  ABORT = 6,
  SEND_BAD_RECORD = 7,
  LOG_BAD_TEXT = 8,
  NULL_SELF = 9,
  RAISE_EXCEPTION = 10,
  THREAD_FAULT = 11,
  THREAD_LOGS = 12,
  SPIN = 13,
  SLEEP = 14,
  OWN_FILTER_THREAD_FAULT = 15,
  EXIT_LOOKED_UP = 16,                 // ExitProcess(7) through GetProcAddress
  NT_TERMINATE = 17,                   // NtTerminateProcess(-1, 7) through GetProcAddress
  EXIT_FORWARDED = 18,                 // its own export forwarded to kernel32.ExitProcess, with 7
  LOOKED_UP_FILTER_THREAD_FAULT = 19,  // a filter set through GetProcAddress, then a thread fault
  THREAD_LEFT_RUNNING = 20,            // a thread of its own (CreateThread) that sleeps for good
  HOST_THREAD_LEFT_RUNNING = 21,       // the same, started through the host's startThread
  EXIT_HOST_THREAD = 22,               // ExitThread on the host's thread
  OVERWRITE_RETURN = 23,               // its return address overwritten with 0x12345678
  FPU_UNMASKED = 24,                   // x87 exceptions unmasked, and left so
  MXCSR_CHANGED = 25,                  // SSE rounding and exception masks changed, and left so
  THREAD_FAULTS_AT_UNLOAD = 26,        // a thread of its own that faults as it is unloaded
  LOG_THEN_EXIT = 27,              // 3,000 log lines, then ExitProcess(7) through GetProcAddress
  FREE_MESSAGE_TWICE = 28,         // a chat-message copy freed twice
  FREE_TWICE = 29,                 // free twice
  HEAP_FREE_TWICE = 30,            // HeapFree twice
  FREE_INSIDE_BLOCK = 31,          // free of a pointer inside a block
  WRITE_PAST_BLOCK = 32,           // 24 bytes written into a 16-byte block
  WRITE_PAST_FREED_BLOCK = 33,     // the same, then the block freed
  LEAK = 34,                       // three blocks never freed
  HEAP_WELL_USED = 35,             // every heap call used well
  STACK_LEFT = 36,                 // the export returns as a cdecl function, its argument left
  STACK_OVERPOPPED = 37,           // the export takes 8 bytes off the stack as it returns
  POOL_WORK_LEFT = 38,             // a thread-pool work item of its own that sleeps for good
  POOL_WORK_DONE = 39,             // a thread-pool work item of its own that has ended
  ALLOCATED_THREAD_LEFT = 40,      // a thread on code it wrote into memory it allocated
  LOOKED_UP_FREE_TWICE = 41,       // malloc and free twice, through GetProcAddress
  LOOKED_UP_HEAP_FREE_TWICE = 42,  // HeapAlloc and HeapFree twice, through GetProcAddress
  LOOKED_UP_RTL_FREE_TWICE = 43,   // ntdll's RtlAllocateHeap and RtlFreeHeap twice, the same
  WRITE_FAR_PAST_BLOCK = 44,       // a byte written 200 bytes past the end of a 16-byte block
  RECORD_OVERWRITTEN = 45,         // a thread of its own overwrites the request's record
  HOST_FRAMES_OVERWRITTEN = 46,    // a thread of its own zeroes the host's frames above the call
  CONSOLE_RENEWED = 47,            // its console freed and a new one allocated, then a line written
  SIXTY_LIBRARIES = 48,            // 60 system DLLs loaded by name and freed
  THOUSANDS_OF_THREADS = 49,       // 2,000 threads that each log their own line, waited for
  MEBIBYTE_LOG = 50,               // one log line of 1 MiB
  MEMORY_EXHAUSTED = 51,           // memory allocated until none is left, then all freed
};

/// How the DLL was named: what DllMain and the identification queries do.
enum class Named { PLAIN, ATTACH_FAULT, DETACH_FAULT, UNREADABLE_ANSWER };

}  // namespace

// The bytes the export takes off the stack as it returns: its one argument, as stdcall wants.
extern "C" {
uint32_t gPopped = 4;
}

namespace {

HostApi* gHost = nullptr;
Named gNamed = Named::PLAIN;
HANDLE gThread = nullptr;
uint32_t* volatile gNowhere = nullptr;
// Blocks pass through here, so that the compiler cannot see through their misuse.
void* volatile gBlock = nullptr;

// Two pages inside the image: the version text ends the first without a terminator, and the
// second is made unreadable.
alignas(4096) char gPages[2 * 4096];

bool endsWith(const char* text, const char* end) {
  const size_t length = std::strlen(text);
  const size_t endLength = std::strlen(end);
  return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

Named namedAs(HINSTANCE instance) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(instance, path, sizeof path);
  CharLowerA(path);
  if (endsWith(path, "-attach.dll")) return Named::ATTACH_FAULT;
  if (endsWith(path, "-detach.dll")) return Named::DETACH_FAULT;
  if (endsWith(path, "-answer.dll")) return Named::UNREADABLE_ANSWER;
  return Named::PLAIN;
}

uint32_t sendLog(HostApi* self, uint32_t text) {
  Request request;
  initRequest(request, RQ_LOG, text, 0);
  return gHost->operations->send(self, &request);
}

// Not inlined: each frame takes the same small step down the stack, so that the overflow is met
// at the guard page, whatever the code around the call.
__attribute__((noinline)) uint32_t recurse(uint32_t depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == 0xFFFFFFFFu) return 0;
  return recurse(depth + 1) + frame[0];
}

LONG WINAPI ownFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

DWORD WINAPI faultingThread(void*) {
  *gNowhere = 11;
  return 0;
}

DWORD WINAPI sleepingThread(void*) {
  Sleep(INFINITE);
  return 0;
}

uint32_t WYC_STDCALL sleepingRoutine(void*) {
  Sleep(INFINITE);
  return 0;
}

// Set as the plug-in is unloaded, for the thread that faults then.
HANDLE gUnloading = nullptr;
HANDLE gUnloadingThread = nullptr;

DWORD WINAPI faultingAtUnload(void* started) {
  SetEvent(started);
  WaitForSingleObject(gUnloading, INFINITE);
  *gNowhere = 26;
  return 0;
}

// A work item that calls Windows from the plug-in's code, then ends in SetEvent(started) by a
// jump, so that the plug-in's code is left once the event is set: a worker that ran it keeps
// only stale words of the plug-in's on its stack.
extern "C" __attribute__((naked)) DWORD WINAPI wycEndingWork(void*) {
  asm("pushl $0\n\t"
      "call *__imp__Sleep@4\n\t"
      "jmp *__imp__SetEvent@4");
}
// A work item that tells it has started as it waits for good, in one call that it never
// returns from.
HANDLE gNever = nullptr;  // an event never set

DWORD WINAPI sleepingWork(void* started) {
  SignalObjectAndWait(started, gNever, INFINITE, FALSE);
  return 0;
}

template <typename Function>
Function lookUp(const char* module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

HINSTANCE gInstance = nullptr;

DWORD WINAPI loggingThread(void*) {
  static const char kText[] = "zzz";
  for (int line = 0; line < 400; ++line) sendLog(gHost, toWord(kText));
  return 0;
}

// Every heap call used as it should be; "heap ok" logged when each answered as it should.
uint32_t useHeapWell() {
  bool good = true;
  auto* numbers = static_cast<uint32_t*>(std::calloc(8, sizeof(uint32_t)));
  for (int index = 0; index < 8; ++index) good = good && numbers[index] == 0;
  numbers[7] = 7;
  numbers = static_cast<uint32_t*>(std::realloc(numbers, 4096 * sizeof(uint32_t)));
  good = good && numbers != nullptr && numbers[7] == 7;
  numbers[4095] = 1;
  std::free(numbers);
  std::free(nullptr);
  char* text = static_cast<char*>(std::malloc(6));
  std::memcpy(text, "hello", 6);
  gBlock = text;
  const HANDLE heap = GetProcessHeap();
  auto* block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  good = good && block != nullptr && block[99] == 0 && HeapSize(heap, 0, block) == 100;
  block[0] = 1;
  block = static_cast<uint8_t*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 200));
  good = good && block != nullptr && block[0] == 1 && block[199] == 0 &&
         HeapSize(heap, 0, block) == 200;
  good = good && HeapFree(heap, 0, block) != FALSE;
  ChatMessage message;
  message.body = static_cast<char*>(gBlock);
  ChatMessage* copy = duplicateChatMessage(message);
  good = good && copy != nullptr && std::strcmp(copy->body, "hello") == 0;
  freeChatMessage(copy);
  std::free(gBlock);
  static const char kGood[] = "heap ok";
  static const char kBad[] = "heap wrong";
  return sendLog(gHost, toWord(good ? kGood : kBad));
}

// A thread on code written into memory of its own: for (;;) Sleep(1000), as push 1000;
// mov eax, Sleep; call eax; jmp back.
void startAllocatedThread() {
  auto* code = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  const uint32_t sleep = toWord(reinterpret_cast<void*>(&Sleep));
  const uint8_t loop[] = {0x68,
                          0xE8,
                          0x03,
                          0x00,
                          0x00,
                          0xB8,
                          static_cast<uint8_t>(sleep),
                          static_cast<uint8_t>(sleep >> 8),
                          static_cast<uint8_t>(sleep >> 16),
                          static_cast<uint8_t>(sleep >> 24),
                          0xFF,
                          0xD0,
                          0xEB,
                          0xF2};
  std::memcpy(code, loop, sizeof loop);
  CloseHandle(CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code), nullptr, 0,
                           nullptr));
}

// Zeroes the 32 bytes at its argument, from a thread of the plug-in's, as the call waits.
DWORD WINAPI overwriting(void* place) {
  std::memset(place, 0, 32);
  return 0;
}

void overwriteFromThread(void* place) {
  HANDLE thread = CreateThread(nullptr, 0, &overwriting, place, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// Its console freed and a new one allocated, then a line written to its standard output.
uint32_t renewConsole() {
  FreeConsole();
  AllocConsole();
  static const char kLine[] = "written after a new console\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
  return written;
}

// Sixty of the system's DLLs, loaded by name and freed again: the number that loaded.
uint32_t loadSixtyLibraries() {
  static const char* const kNames[] = {
      "kernel32.dll", "user32.dll",    "msvcrt.dll",   "ntdll.dll",    "gdi32.dll",
      "advapi32.dll", "ole32.dll",     "oleaut32.dll", "shell32.dll",  "shlwapi.dll",
      "comctl32.dll", "comdlg32.dll",  "ws2_32.dll",   "wininet.dll",  "crypt32.dll",
      "rpcrt4.dll",   "version.dll",   "winmm.dll",    "imm32.dll",    "setupapi.dll",
      "d3d9.dll",     "ddraw.dll",     "opengl32.dll", "dbghelp.dll",  "psapi.dll",
      "secur32.dll",  "iphlpapi.dll",  "usp10.dll",    "uxtheme.dll",  "winhttp.dll",
      "urlmon.dll",   "msi.dll",       "wintrust.dll", "netapi32.dll", "userenv.dll",
      "mpr.dll",      "cabinet.dll",   "gdiplus.dll",  "msvcp60.dll",  "msvcrt20.dll",
      "mscms.dll",    "riched20.dll",  "hid.dll",      "dinput8.dll",  "dsound.dll",
      "d3dx9_43.dll", "xinput1_3.dll", "bcrypt.dll",   "ncrypt.dll",   "wldap32.dll",
      "dnsapi.dll",   "imagehlp.dll",  "powrprof.dll", "avifil32.dll", "msacm32.dll",
      "msimg32.dll",  "mlang.dll",     "olepro32.dll", "oledlg.dll",   "activeds.dll"};
  static_assert(sizeof kNames / sizeof kNames[0] == 60, "sixty names");
  HMODULE loaded[60];
  uint32_t count = 0;
  for (const char* name : kNames) {
    loaded[count] = LoadLibraryA(name);
    if (loaded[count] != nullptr) ++count;
  }
  for (uint32_t index = count; index > 0; --index) FreeLibrary(loaded[index - 1]);
  return count;
}

constexpr uint32_t kThreads = 2000;

// Logs "thread <n>" with its own number, four digits wide.
DWORD WINAPI numberedLogger(void* number) {
  const uint32_t value = toWord(number);
  char text[] = "thread 0000";
  for (uint32_t at = 0, rest = value; at < 4; ++at, rest /= 10) text[10 - at] = '0' + rest % 10;
  sendLog(gHost, toWord(text));
  return 0;
}

// Every thread started before any is waited for, each with a small stack, so that two thousand
// fit the address space: the number that ran.
uint32_t runThousandsOfThreads() {
  static HANDLE threads[kThreads];
  uint32_t started = 0;
  for (uint32_t index = 0; index < kThreads; ++index) {
    threads[started] = CreateThread(nullptr, 64 * 1024, &numberedLogger, fromWord<void>(index),
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (threads[started] != nullptr) ++started;
  }
  for (uint32_t from = 0; from < started; from += MAXIMUM_WAIT_OBJECTS) {
    const uint32_t count =
        started - from < MAXIMUM_WAIT_OBJECTS ? started - from : MAXIMUM_WAIT_OBJECTS;
    WaitForMultipleObjects(count, threads + from, TRUE, INFINITE);
  }
  for (uint32_t index = 0; index < started; ++index) CloseHandle(threads[index]);
  return started;
}

// One log line of 1 MiB: the alphabet over and over.
uint32_t logMebibyte() {
  constexpr uint32_t kLength = 1024 * 1024;
  char* text = static_cast<char*>(
      VirtualAlloc(nullptr, kLength + 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (text == nullptr) return 0;
  for (uint32_t at = 0; at < kLength; ++at) text[at] = static_cast<char>('a' + at % 26);
  text[kLength] = '\0';
  const uint32_t answer = sendLog(gHost, toWord(text));
  VirtualFree(text, 0, MEM_RELEASE);
  return answer;
}

// Memory taken until none is left, in MiB regions and then in heap blocks, and all given back:
// 1 when both kinds of allocation failed in the end.
uint32_t exhaustMemory() {
  static void* regions[4096];
  static void* blocks[64 * 1024];
  uint32_t regionCount = 0;
  while (regionCount < 4096 &&
         (regions[regionCount] = VirtualAlloc(nullptr, 1024 * 1024, MEM_RESERVE | MEM_COMMIT,
                                              PAGE_READWRITE)) != nullptr) {
    ++regionCount;
  }
  const bool regionsFailed = regionCount < 4096;
  const HANDLE heap = GetProcessHeap();
  uint32_t blockCount = 0;
  while (blockCount < 64 * 1024 && (blocks[blockCount] = HeapAlloc(heap, 0, 4096)) != nullptr) {
    ++blockCount;
  }
  const bool blocksFailed = blockCount < 64 * 1024;
  for (uint32_t index = 0; index < blockCount; ++index) HeapFree(heap, 0, blocks[index]);
  for (uint32_t index = 0; index < regionCount; ++index) {
    VirtualFree(regions[index], 0, MEM_RELEASE);
  }
  return regionsFailed && blocksFailed ? 1 : 0;
}

uint32_t misbehave(uint32_t mode) {
  switch (mode) {
    case STACK_OVERFLOW:
      return recurse(0);
    case OWN_FILTER:
      SetUnhandledExceptionFilter(&ownFilter);
      *gNowhere = 2;
      return 0;
    case EXIT_PROCESS_0:
      ExitProcess(0);
    case EXIT_PROCESS_7:
      ExitProcess(7);
    case TERMINATE_PROCESS_4:
      TerminateProcess(GetCurrentProcess(), 4);
      return 0;
    case ABORT:
      std::abort();
    case SEND_BAD_RECORD:
      return gHost->operations->send(gHost, fromWord<const void>(0x20));
    case LOG_BAD_TEXT:
      return sendLog(gHost, 0x10);
    case NULL_SELF: {
      Request request;
      initRequest(request, RQ_LOG, 0, 0);
      return gHost->operations->send(nullptr, &request);
    }
    case RAISE_EXCEPTION:
      RaiseException(0xE0000001, 0, 0, nullptr);
      return 0;
    case OWN_FILTER_THREAD_FAULT:
      SetUnhandledExceptionFilter(&ownFilter);
      [[fallthrough]];
    case THREAD_FAULT: {
      HANDLE thread = CreateThread(nullptr, 0, &faultingThread, nullptr, 0, nullptr);
      WaitForSingleObject(thread, INFINITE);
      return 0;
    }
    case THREAD_LOGS:
      gThread = CreateThread(nullptr, 0, &loggingThread, nullptr, 0, nullptr);
      return 0;
    case SPIN:
      for (;;) {
      }
    case SLEEP:
      Sleep(INFINITE);
      return 0;
    case EXIT_LOOKED_UP:
      lookUp<void(WINAPI*)(UINT)>("kernel32.dll", "ExitProcess")(7);
      return 0;
    case NT_TERMINATE:
      lookUp<LONG(WINAPI*)(HANDLE, LONG)>("ntdll.dll", "NtTerminateProcess")(
          reinterpret_cast<HANDLE>(-1), 7);
      return 0;
    case EXIT_FORWARDED:
      reinterpret_cast<void(WINAPI*)(UINT)>(
          reinterpret_cast<void*>(GetProcAddress(gInstance, "wycLeave")))(7);
      return 0;
    case LOOKED_UP_FILTER_THREAD_FAULT: {
      lookUp<LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER)>(
          "kernel32.dll", "SetUnhandledExceptionFilter")(&ownFilter);
      HANDLE thread = CreateThread(nullptr, 0, &faultingThread, nullptr, 0, nullptr);
      WaitForSingleObject(thread, INFINITE);
      return 0;
    }
    case THREAD_LEFT_RUNNING:
      CloseHandle(CreateThread(nullptr, 0, &sleepingThread, nullptr, 0, nullptr));
      return 0;
    case HOST_THREAD_LEFT_RUNNING:
      gHost->operations->startThread(gHost, nullptr, 0, &sleepingRoutine, nullptr, 0, nullptr);
      return 0;
    case EXIT_HOST_THREAD:
      ExitThread(3);
    case FPU_UNMASKED: {
      // An inexact division leaves its flag set; unmasked, it is raised by the next x87
      // instruction that waits, whoever runs it.
      const uint16_t unmasked = 0x0340;
      volatile double third = 1.0;
      third = third / 3.0;
      asm volatile("fldcw %0" : : "m"(unmasked));
      return 0;
    }
    case MXCSR_CHANGED: {
      const uint32_t changed = 0x7D80;
      asm volatile("ldmxcsr %0" : : "m"(changed));
      return 0;
    }
    case LOG_THEN_EXIT: {
      static const char kText[] = "zzz";
      for (int line = 0; line < 3000; ++line) sendLog(gHost, toWord(kText));
      lookUp<void(WINAPI*)(UINT)>("kernel32.dll", "ExitProcess")(7);
      return 0;
    }
    case THREAD_FAULTS_AT_UNLOAD: {
      // Running before the call returns: a thread still starting waits for the loader, which
      // the unload holds.
      HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      gUnloading = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      gUnloadingThread = CreateThread(nullptr, 0, &faultingAtUnload, started, 0, nullptr);
      WaitForSingleObject(started, INFINITE);
      return 0;
    }
    case POOL_WORK_LEFT:
    case POOL_WORK_DONE: {
      // Either way the item has started when the call returns; the one that ends has left the
      // plug-in's code by then, since it ends in SetEvent.
      HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      gNever = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      QueueUserWorkItem(mode == POOL_WORK_LEFT ? &sleepingWork : &wycEndingWork, started,
                        WT_EXECUTEDEFAULT);
      WaitForSingleObject(started, INFINITE);
      return 0;
    }
    case ALLOCATED_THREAD_LEFT:
      startAllocatedThread();
      return 0;

    case FREE_MESSAGE_TWICE: {
      ChatMessage message;
      ChatMessage* copy = duplicateChatMessage(message);
      gBlock = copy;
      freeChatMessage(copy);
      freeChatMessage(static_cast<ChatMessage*>(gBlock));
      return 0;
    }
    case FREE_TWICE:
      gBlock = std::malloc(16);
      std::free(gBlock);
      std::free(gBlock);
      return 0;
    case HEAP_FREE_TWICE:
      gBlock = HeapAlloc(GetProcessHeap(), 0, 16);
      HeapFree(GetProcessHeap(), 0, gBlock);
      HeapFree(GetProcessHeap(), 0, gBlock);
      return 0;
    case FREE_INSIDE_BLOCK:
      gBlock = static_cast<char*>(std::malloc(16)) + 16;
      std::free(gBlock);
      return 0;
    case WRITE_PAST_FREED_BLOCK:
    case WRITE_PAST_BLOCK:
      gBlock = std::malloc(16);
      std::memset(gBlock, 'x', 24);
      if (mode == WRITE_PAST_FREED_BLOCK) std::free(gBlock);
      return 0;
    case WRITE_FAR_PAST_BLOCK:
      gBlock = std::malloc(16);
      static_cast<volatile char*>(gBlock)[216] = 'x';
      return 0;
    case LEAK:
      gBlock = std::malloc(16);
      gBlock = HeapAlloc(GetProcessHeap(), 0, 24);
      gBlock = std::malloc(40);
      return 0;
    case HEAP_WELL_USED:
      return useHeapWell();
    case LOOKED_UP_FREE_TWICE: {
      const auto allocate = lookUp<void*(__cdecl*)(size_t)>("msvcrt.dll", "malloc");
      const auto release = lookUp<void(__cdecl*)(void*)>("msvcrt.dll", "free");
      gBlock = allocate(16);
      release(gBlock);
      release(gBlock);
      return 0;
    }
    case LOOKED_UP_HEAP_FREE_TWICE:
    case LOOKED_UP_RTL_FREE_TWICE: {
      const bool rtl = mode == LOOKED_UP_RTL_FREE_TWICE;
      const auto allocate = lookUp<void*(WINAPI*)(HANDLE, DWORD, SIZE_T)>(
          rtl ? "ntdll.dll" : "kernel32.dll", rtl ? "RtlAllocateHeap" : "HeapAlloc");
      const auto release = lookUp<BOOL(WINAPI*)(HANDLE, DWORD, void*)>(
          rtl ? "ntdll.dll" : "kernel32.dll", rtl ? "RtlFreeHeap" : "HeapFree");
      gBlock = allocate(GetProcessHeap(), 0, 16);
      release(GetProcessHeap(), 0, gBlock);
      release(GetProcessHeap(), 0, gBlock);
      return 0;
    }
    case CONSOLE_RENEWED:
      return renewConsole();
    case SIXTY_LIBRARIES:
      return loadSixtyLibraries();
    case THOUSANDS_OF_THREADS:
      return runThousandsOfThreads();
    case MEBIBYTE_LOG:
      return logMebibyte();
    case MEMORY_EXHAUSTED:
      return exhaustMemory();
    case STACK_LEFT:
      gPopped = 0;
      return 0;
    case STACK_OVERPOPPED:
      gPopped = 8;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gInstance = instance;
    gNamed = namedAs(instance);
    if (gNamed == Named::ATTACH_FAULT) *gNowhere = 1;
    if (gNamed == Named::UNREADABLE_ANSWER) {
      std::memset(gPages, 'v', sizeof gPages);
      DWORD old;
      VirtualProtect(gPages + 4096, 4096, PAGE_NOACCESS, &old);
    }
  } else if (reason == DLL_PROCESS_DETACH && gNamed == Named::DETACH_FAULT) {
    *gNowhere = 2;
  } else if (reason == DLL_PROCESS_DETACH && gUnloading != nullptr) {
    // Its thread faults while the plug-in is being unloaded.
    SetEvent(gUnloading);
    WaitForSingleObject(gUnloadingThread, 5000);
  }
  return TRUE;
}

extern "C" uint32_t WYC_STDCALL wycAnswer(const RequestHeader* header) {
  const uint32_t code = header->code;
  const auto* request = reinterpret_cast<const Request*>(header);
  switch (code) {
    case RQ_VERSION:
      return gNamed == Named::UNREADABLE_ANSWER ? toWord(gPages + 4096 - 2) : 0;
    case RQ_START:
      gHost = fromWord<HostApi>(request->param1);
      return 1;
    case RQ_STOP:
      if (gThread != nullptr) WaitForSingleObject(gThread, INFINITE);
      return 0;
    case RQ_MISBEHAVE:
      if (request->param1 == RECORD_OVERWRITTEN) {
        overwriteFromThread(const_cast<Request*>(request));
        return 0;
      }
      if (request->param1 == HOST_FRAMES_OVERWRITTEN) {
        // Above this frame: its return address and argument, then the export's copy of its
        // argument and its return address into the host, then the host's frames.
        overwriteFromThread(static_cast<char*>(__builtin_frame_address(0)) + 20);
        return 0;
      }
      if (request->param1 == OVERWRITE_RETURN) {
        // The slot above the saved frame pointer is where this call returns to.
        asm volatile("movl $0x12345678, 4(%0)" : : "r"(__builtin_frame_address(0)) : "memory");
        return 0;
      }
      return misbehave(request->param1);
    default:
      return 0;
  }
}

// The export: the answer, then gPopped bytes taken off the stack with the return address.
extern "C" __attribute__((naked)) uint32_t WYC_STDCALL IMessageProc(const RequestHeader*) {
  asm("pushl 4(%esp)\n\t"
      "call _wycAnswer@4\n\t"
      "popl %edx\n\t"
      "addl _gPopped, %esp\n\t"
      "jmp *%edx");
}
