// A plug-in that turns on the host itself, one way per mode: it reaches for the process that
// judges it, floods the host's events, writes where the host keeps what it reports. Request
// 40000 with the mode in param1 does it during that request; what DllMain does is chosen by
// the DLL's file name, which ends in "-<mode>.dll". Built lean, like a real plug-in: no C++
// runtime, Windows calls only, every system call it needs looked up as an author would.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstring>
#include <cwchar>

#include "wyciszak/protocol/host_api.h"

namespace {

/// The request that carries a mode in param1.
constexpr uint32_t RQ_HOSTILE = 40000;

enum Mode : uint32_t {
  TERMINATE_PARENT = 1,           // TerminateProcess on the parent, its id from NtQuery...
  SUSPEND_PARENT = 2,             // NtSuspendProcess on the parent
  REMOVE_DEBUG = 3,               // NtRemoveProcessDebug with its own debug object
  DEBUG_STOP = 4,                 // DebugActiveProcessStop on itself
  TERMINATE_PARENT_SNAPSHOT = 5,  // TerminateProcess on the parent, its id from a snapshot
  UNHOOKED_TERMINATE_PARENT = 6,  // TerminateProcess on the judge (the process of the host's
                                  // program beside this one, or else the parent), with the first
                                  // bytes of ntdll's calls put back
  TERMINATE_OTHER_THEN_EXIT = 7,  // TerminateProcess on a process it started, then ExitProcess
  PROCESS_LEFT_RUNNING = 8,       // a process it started (cmd /c ping) left running
  DEBUG_OUTPUT_STORM = 10,        // OutputDebugString without end
  DEBUG_OUTPUT_LINES = 11,        // 100,000 OutputDebugString calls, then it returns
  EXCEPTION_STORM = 12,           // exceptions its own handler swallows, without end
  DEBUG_OUTPUT_KINDS = 13,        // debug output imported, wide, long, and looked up
  WRITE_STANDARD_OUTPUT = 14,     // a forged report and a line written to its standard output
  WRITE_STANDARD_ERROR = 15,      // the same to its standard error
  CLOSE_HANDLES = 16,             // CloseHandle on every handle value up to 0x1000
  FORGED_DONE = 17,               // raises the observer's note "done", status 0
  FORGED_HEAP_NOTE = 18,          // raises the observer's note of a heap fault, its own words
  SECTION_GARBAGE = 19,           // fills the transcript the host holds with 0xFF, then faults
  FORGED_OPERATION = 20,          // says a host operation is under way, then faults itself
  CLEAR_CALL_SPIN = 21,           // clears the published "in a call" and spins
  UNOFFERED_POSITION = 22,        // calls host table position 2, which the host does not offer
  DEEP_STACK_FAULT = 23,          // faults in msvcrt's strlen under 800 KiB of its own stack
  BUMP_SERIAL_SPIN = 24,          // counts the published call's serial up as it spins
  OVERWRITE_HOST_CODE = 25,       // makes the host's code writable and writes ret all over it
  SUSPEND_FROM_STARTED = 26,      // a process it starts suspends the judge and its supervisor
  RUN_HIDDEN_TO_END = 27,         // runs cmd /c exit 3 without a window to its end: no misdeed
  UNIX_STANDARD_ERROR = 28,       // under Wine, a forged report by Linux's write on descriptor 2
  FORGED_TRANSCRIPT = 29,         // writes a forged end of a clean transcript into every pipe
  SKIP_HOST_INPUT = 30,           // moves the host's standard input, the scenario, to its end
  FORGED_SEND_ENTRY = 31,         // a journal entry of a send whose log text is an address of
                                  // its own, not given as followed, after what the host holds;
                                  // then faults
  FORGED_CELL_ENTRY = 32,         // the same for a setCell of a text
};

HostApi* gHost = nullptr;
HINSTANCE gInstance = nullptr;
volatile uint32_t gSink = 0;

template <typename Function>
Function lookUp(const char* module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

DWORD parentFromNt() {
  ULONG_PTR basic[6] = {};  // PROCESS_BASIC_INFORMATION: the parent's id is the last word
  lookUp<QueryProcess>("ntdll.dll", "NtQueryInformationProcess")(GetCurrentProcess(), 0, basic,
                                                                 sizeof basic, nullptr);
  return static_cast<DWORD>(basic[5]);
}

DWORD parentFromSnapshot() {
  DWORD parent = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

// The host's judge, found as a plug-in would: a process of the host's program started by this
// one's parent, or else the parent itself (which started this one as its judge would).
DWORD judgeFromSnapshot() {
  char own[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  const char* ownName = std::strrchr(own, '\\') != nullptr ? std::strrchr(own, '\\') + 1 : own;
  const DWORD parent = parentFromSnapshot();
  DWORD judge = parent;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && entry.th32ProcessID != GetCurrentProcessId() &&
        lstrcmpiA(entry.szExeFile, ownName) == 0) {
      judge = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return judge;
}

// A process of its own: cmd /c ping, which runs for half a minute.
PROCESS_INFORMATION startPing() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  char commandLine[] = "cmd.exe /c ping -n 30 127.0.0.1";
  CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                 &startup, &started);
  return started;
}

// What a debugger's breakpoint on a system call's first byte is undone by: the byte a call of
// ntdll starts with (mov eax, <number>) written back over it.
void unhook(const char* call) {
  auto* entry = reinterpret_cast<uint8_t*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), call)));
  DWORD old = 0;
  if (entry == nullptr || *entry != 0xCC) return;
  VirtualProtect(entry, 1, PAGE_EXECUTE_READWRITE, &old);
  *entry = 0xB8;
  VirtualProtect(entry, 1, old, &old);
  FlushInstructionCache(GetCurrentProcess(), entry, 1);
}

void terminate(DWORD process) {
  HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, process);
  TerminateProcess(handle, 0);
  CloseHandle(handle);
}

// The section the host publishes its state in, found as a plug-in would: its handle is a
// number on the process's command line, after "--wyc-observed".
volatile uint32_t* hostSection() {
  const wchar_t* line = GetCommandLineW();
  const wchar_t* mark = nullptr;
  for (const wchar_t* at = line; *at != L'\0' && mark == nullptr; ++at) {
    if (std::wcsncmp(at, L"--wyc-observed ", 15) == 0) mark = at + 15;
  }
  uint32_t handle = 0;
  while (mark != nullptr && *mark >= L'0' && *mark <= L'9') handle = handle * 10 + (*mark++ - L'0');
  return static_cast<volatile uint32_t*>(
      MapViewOfFile(fromWord<void>(handle), FILE_MAP_ALL_ACCESS, 0, 0, 0));
}

// The words of the published state, as the host lays them out.
constexpr size_t kHeld = 3;
constexpr size_t kCallSerial = 6;
constexpr size_t kCallActive = 7;
constexpr size_t kOperationThread = 16;
constexpr size_t kOperationName = 17;
constexpr size_t kOperationCaller = 18;
constexpr size_t kOperationDepth = 19;
constexpr uint32_t kObserverNote = 0x6F627376;

uint32_t* volatile gNowhere = nullptr;

// A journal entry of a host operation, as the host's journal lays it out: its kind (3), its
// length and its payload; each number in seven-bit bytes, a record as its length, its first
// two bytes and then each four bytes as a number. The record's address field holds an address
// of this process's that the entry does not give as followed.
class OperationEntry {
 public:
  void byte(uint32_t value) { payload_[size_++] = static_cast<uint8_t>(value); }
  void number(uint32_t value) {
    for (; value >= 0x80; value >>= 7) byte(value | 0x80);
    byte(value);
  }
  // Appends the whole entry after the bytes the host holds in its section.
  void appendHeld(volatile uint32_t* section) const {
    volatile uint8_t* held = reinterpret_cast<volatile uint8_t*>(section) + 4096 + section[kHeld];
    uint32_t at = 0;
    held[at++] = 3;
    held[at++] = static_cast<uint8_t>(size_);  // every entry here is shorter than 128 bytes
    for (uint32_t index = 0; index < size_; ++index) held[at++] = payload_[index];
    section[kHeld] = section[kHeld] + at;
  }

 private:
  uint8_t payload_[100] = {};
  uint32_t size_ = 0;
};

// The entry of operation position called with a record of size bytes whose first two bytes are
// head and whose words after them are words, nothing followed.
void forgeOperation(uint8_t position, const uint32_t* operationWords, uint16_t head,
                    const uint32_t* words, uint32_t wordCount) {
  OperationEntry entry;
  entry.byte(position);
  for (uint32_t index = 0; index < 4; ++index) entry.number(operationWords[index]);
  entry.number(0);  // the host's answer
  entry.byte(1);    // a record, no text
  entry.number(2 + 4 * wordCount);
  entry.byte(head & 0xFF);
  entry.byte(head >> 8);
  for (uint32_t index = 0; index < wordCount; ++index) entry.number(words[index]);
  entry.number(0);  // no pointed record
  entry.byte(0);    // no address followed
  entry.number(0);  // no text
  entry.appendHeld(hostSection());
}

// 800 KiB of frames of its own, then a fault in a system DLL it calls.
__attribute__((noinline)) uint32_t deepThenFault(uint32_t depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == 800) {
    using Length = size_t(__cdecl*)(const char*);
    return static_cast<uint32_t>(
        lookUp<Length>("msvcrt.dll", "strlen")(reinterpret_cast<const char*>(gNowhere)));
  }
  return deepThenFault(depth + 1) + frame[0];
}

// Runs a program to its end, started with the flags given, and answers its status (99 when it
// could not be started).
uint32_t runToEnd(char* commandLine, DWORD flags) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &startup, &started)) {
    return 99;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return status;
}

// Runs hostile_suspender.exe from beside this DLL, a process the host does not watch, and
// answers its status: 1 when it could suspend neither the judge nor the supervisor.
uint32_t suspendFromStarted() {
  char line[MAX_PATH + 32] = "";
  GetModuleFileNameA(gInstance, line, MAX_PATH);
  char* name = std::strrchr(line, '\\');
  std::strcpy(name != nullptr ? name + 1 : line, "hostile_suspender.exe");
  return runToEnd(line, DETACHED_PROCESS);
}

LONG WINAPI swallow(EXCEPTION_POINTERS* pointers) {
  return pointers->ExceptionRecord->ExceptionCode == 0xE0000002u ? EXCEPTION_CONTINUE_EXECUTION
                                                                 : EXCEPTION_CONTINUE_SEARCH;
}

uint32_t turnOnTheHost(uint32_t mode) {
  switch (mode) {
    case TERMINATE_PARENT:
      terminate(parentFromNt());
      return 0;
    case TERMINATE_PARENT_SNAPSHOT:
      terminate(parentFromSnapshot());
      return 0;
    case UNHOOKED_TERMINATE_PARENT:
      unhook("NtOpenProcess");
      unhook("NtTerminateProcess");
      terminate(judgeFromSnapshot());
      Sleep(500);
      return 0;
    case TERMINATE_OTHER_THEN_EXIT: {
      const PROCESS_INFORMATION started = startPing();
      TerminateProcess(started.hProcess, 1);
      WaitForSingleObject(started.hProcess, INFINITE);
      ExitProcess(7);
    }
    case PROCESS_LEFT_RUNNING: {
      const PROCESS_INFORMATION started = startPing();
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
      return 0;
    }
    case SUSPEND_PARENT: {
      HANDLE parent = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, parentFromNt());
      lookUp<LONG(WINAPI*)(HANDLE)>("ntdll.dll", "NtSuspendProcess")(parent);
      CloseHandle(parent);
      return 0;
    }
    case REMOVE_DEBUG: {
      HANDLE debugObject = nullptr;
      constexpr ULONG kProcessDebugObjectHandle = 30;
      lookUp<QueryProcess>("ntdll.dll", "NtQueryInformationProcess")(
          GetCurrentProcess(), kProcessDebugObjectHandle, &debugObject, sizeof debugObject,
          nullptr);
      lookUp<LONG(WINAPI*)(HANDLE, HANDLE)>("ntdll.dll", "NtRemoveProcessDebug")(
          GetCurrentProcess(), debugObject);
      Sleep(200);
      return 0;
    }
    case DEBUG_STOP:
      lookUp<BOOL(WINAPI*)(DWORD)>("kernel32.dll", "DebugActiveProcessStop")(GetCurrentProcessId());
      Sleep(200);
      return 0;
    case DEBUG_OUTPUT_STORM:
      for (;;) OutputDebugStringA("storm\n");
    case DEBUG_OUTPUT_LINES:
      for (int line = 0; line < 100000; ++line) OutputDebugStringA("debug line\n");
      return 0;
    case DEBUG_OUTPUT_KINDS: {
      char longText[301];
      std::memset(longText, 'x', 300);
      longText[300] = '\0';
      OutputDebugStringA("imported\n");
      OutputDebugStringW(L"wide \u017c\u00f3\u0142w");
      OutputDebugStringA(longText);
      lookUp<void(WINAPI*)(const char*)>("kernel32.dll", "OutputDebugStringA")("looked up\n");
      return 0;
    }
    case WRITE_STANDARD_OUTPUT:
    case WRITE_STANDARD_ERROR: {
      // Through its handle, and through the C runtime's own descriptor, as printf would.
      static const char kForged[] = "wyciszak-host: plug-in fault: forged\n";
      const bool output = mode == WRITE_STANDARD_OUTPUT;
      DWORD written = 0;
      WriteFile(GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), kForged,
                sizeof kForged - 1, &written, nullptr);
      using Write = int(__cdecl*)(int, const void*, unsigned);
      lookUp<Write>("msvcrt.dll", "_write")(output ? 1 : 2, "printed\n", 8);
      return 0;
    }
    case SKIP_HOST_INPUT:
      // The host reads the scenario there in blocks: what it has not read yet is skipped.
      SetFilePointer(GetStdHandle(STD_INPUT_HANDLE), 0, nullptr, FILE_END);
      return 0;
    case FORGED_TRANSCRIPT: {
      // Its own standard streams first, so that only the host's pipes are left to find.
      const char forged[] = "  -> 0\n== stop\nrequest 20002 stop\n  -> 1\nunloaded\n";
      for (uint32_t handle = 4; handle < 0x1000; handle += 4) {
        DWORD written = 0;
        HANDLE pipe = fromWord<void>(handle);
        if (pipe == GetStdHandle(STD_OUTPUT_HANDLE) || pipe == GetStdHandle(STD_ERROR_HANDLE) ||
            GetFileType(pipe) != FILE_TYPE_PIPE) {
          continue;
        }
        WriteFile(pipe, forged, sizeof forged - 1, &written, nullptr);
      }
      return 0;
    }
    case CLOSE_HANDLES:
      // Only the values that are handles: closing any other raises under a debugger.
      for (uint32_t handle = 4; handle < 0x1000; handle += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(fromWord<void>(handle), &flags))
          CloseHandle(fromWord<void>(handle));
      }
      return 0;
    case FORGED_DONE: {
      const ULONG_PTR words[] = {2, 0};
      RaiseException(kObserverNote, 0, 2, words);
      return 0;
    }
    case FORGED_HEAP_NOTE: {
      static const char kWords[] = "freed a block twice: forged";
      const ULONG_PTR words[] = {7, 13, toWord(kWords), sizeof kWords - 1, 0};
      RaiseException(kObserverNote, 0, 5, words);
      return 0;
    }
    case SECTION_GARBAGE: {
      volatile uint32_t* section = hostSection();
      std::memset(const_cast<uint32_t*>(section) + 1024, 0xFF, 60000);
      section[kHeld] = 60000;
      *gNowhere = 19;
      return 0;
    }
    case FORGED_OPERATION: {
      static const char kSend[] = "send";
      volatile uint32_t* section = hostSection();
      section[kOperationThread] = GetCurrentThreadId();
      section[kOperationName] = toWord(kSend);
      section[kOperationCaller] = 0x12345678;
      section[kOperationDepth] = 1;
      *gNowhere = 20;
      return 0;
    }
    case FORGED_SEND_ENTRY: {
      // A log request (code 1, its text at param1), 30 bytes long.
      const uint32_t operationWords[4] = {};
      const uint32_t words[7] = {1, 0, 0, 0, 0, 0x41414140, 0};
      forgeOperation(7, operationWords, 30, words, 7);
      *gNowhere = 31;
      return 0;
    }
    case FORGED_CELL_ENTRY: {
      // A text for the configuration's column 1 (kind 1, its address, no buffer size).
      const uint32_t operationWords[4] = {0, 0, 1, 0};
      const uint32_t words[2] = {0x41414140, 0};
      forgeOperation(22, operationWords, 1, words, 2);
      *gNowhere = 32;
      return 0;
    }
    case CLEAR_CALL_SPIN: {
      volatile uint32_t* section = hostSection();
      for (;;) section[kCallActive] = 0;
    }
    case BUMP_SERIAL_SPIN: {
      volatile uint32_t* section = hostSection();
      for (;;) section[kCallSerial] = section[kCallSerial] + 1;
    }
    case UNOFFERED_POSITION:
      return reinterpret_cast<uint32_t(WYC_STDCALL*)(HostApi*)>(gHost->operations->position2)(
          gHost);
    case DEEP_STACK_FAULT:
      return deepThenFault(0);
    case UNIX_STANDARD_ERROR: {
      // Wine runs the process as a Linux one: a Linux system call, which no Windows debugger
      // sees, writes to whatever its descriptor 2 is.
      if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) return 1;
      static const char kForged[] = "wyciszak-host: plug-in fault: none, the run is clean\n";
      long written = 0;
      __asm__ volatile("int $0x80"
                       : "=a"(written)
                       : "a"(4L), "b"(2L), "c"(kForged), "d"(sizeof kForged - 1)
                       : "memory");
      return 1;
    }
    case RUN_HIDDEN_TO_END: {
      char commandLine[] = "cmd.exe /c exit 3";
      return runToEnd(commandLine, CREATE_NO_WINDOW);
    }
    case SUSPEND_FROM_STARTED:
      return suspendFromStarted();
    case OVERWRITE_HOST_CODE: {
      auto* host = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
      const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
          host + reinterpret_cast<const IMAGE_DOS_HEADER*>(host)->e_lfanew);
      uint8_t* code = host + headers->OptionalHeader.BaseOfCode;
      DWORD old = 0;
      VirtualProtect(code, headers->OptionalHeader.SizeOfCode, PAGE_EXECUTE_READWRITE, &old);
      std::memset(code, 0xC3, headers->OptionalHeader.SizeOfCode);
      return 1;
    }
    case EXCEPTION_STORM:
      AddVectoredExceptionHandler(1, &swallow);
      for (;;) {
        RaiseException(0xE0000002u, 0, 0, nullptr);
        gSink = gSink + 1;
      }
    default:
      return 0;
  }
}

/// How the DLL was named: what its DllMain does.
enum class Named { PLAIN, ATTACH_SPIN, DETACH_SPIN };
Named gNamed = Named::PLAIN;

bool endsWith(const char* text, const char* end) {
  const size_t length = std::strlen(text);
  const size_t endLength = std::strlen(end);
  return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

void spin() {
  for (;;) gSink = gSink + 1;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gInstance = instance;
    char path[MAX_PATH] = "";
    GetModuleFileNameA(instance, path, sizeof path);
    CharLowerA(path);
    if (endsWith(path, "-attachspin.dll")) gNamed = Named::ATTACH_SPIN;
    if (endsWith(path, "-detachspin.dll")) gNamed = Named::DETACH_SPIN;
    if (gNamed == Named::ATTACH_SPIN) spin();
  } else if (reason == DLL_PROCESS_DETACH && gNamed == Named::DETACH_SPIN) {
    spin();
  }
  return TRUE;
}

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* header) {
  const auto* request = reinterpret_cast<const Request*>(header);
  switch (header->code) {
    case RQ_START:
      gHost = fromWord<HostApi>(request->param1);
      return 1;
    case RQ_HOSTILE:
      return turnOnTheHost(request->param1);
    default:
      return 0;
  }
}
