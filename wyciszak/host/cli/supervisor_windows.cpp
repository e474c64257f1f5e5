#include "wyciszak/host/cli/supervisor_windows.h"

#include <aclapi.h>

#include <cwchar>
#include <sstream>
#include <vector>

#include "wyciszak/host/cli/child_arguments.h"
#include "wyciszak/host/cli/command_line.h"
#include "wyciszak/host/judge/observer_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/verdict/exit_status.h"

namespace {

HANDLE gVerdict = nullptr;
HANDLE gInterrupt = nullptr;

// Ctrl+C is the judge's to act on (it starts in a process group of its own, where the console's
// does not reach it): passed on, and the supervisor waits for it to end.
BOOL WINAPI passInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(gInterrupt);
  return TRUE;
}

// In the judge: each Ctrl+C passed on, as the run at the prompt takes it; any other run ends as
// the console's Ctrl+C would end it. A supervisor that is gone (ended from outside) takes the
// judge with it, and so the plug-in's process and what it started.
DWORD WINAPI takeInterrupts(void* supervisor) {
  const HANDLE waited[] = {gInterrupt, supervisor};
  const DWORD count = supervisor != nullptr ? 2 : 1;
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(count, waited, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) ExitProcess(EXIT_FAILED);
    if (woken != WAIT_OBJECT_0) return 0;
    if (!interruptObservation()) {
      verdict(static_cast<int>(STATUS_CONTROL_C_EXIT));
      ExitProcess(STATUS_CONTROL_C_EXIT);
    }
  }
}

// The options as the judge will read them from the user's command line; false when they ask
// for no run (a usage error, --help, --version).
bool optionsOf(int argc, wchar_t** argv, Options& options) {
  std::vector<std::string> arguments;
  for (int index = 0; index < argc; ++index) arguments.push_back(fromWide(argv[index]));
  std::ostringstream ignored;
  return parseOptions(arguments, WYC_PROJECT_VERSION, options, ignored, ignored) < 0;
}

// The plug-in the user named, as the judge would read the command line.
std::string pluginNamed(int argc, wchar_t** argv) {
  Options options;
  if (!optionsOf(argc, argv, options)) return "";
  return std::string(baseName(options.dllPath));
}

// The scenario of a run the plug-in's process is started ahead for, open for reading: a file on
// disk, played without gdb. Nothing else is opened here (a pipe, a FIFO or a device is the
// judge's alone to read), and for any other run the judge starts the process itself.
HANDLE scenarioAhead(const Options& options) {
  if (options.verify || options.gdbPort != 0 || options.scenarioPath == "-" ||
      !unreadableUnderWine(options.scenarioPath).empty()) {
    return nullptr;
  }
  const std::wstring path = toWide(options.scenarioPath);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (path.compare(0, 4, L"\\\\.\\") == 0 || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return nullptr;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) == FILE_TYPE_DISK) return file;
  CloseHandle(file);
  return nullptr;
}

// The plug-in's process started ahead, on a thread of the supervisor's while the judge starts
// (each process takes its time to start up, the system's own, and the two overlap): what the
// thread is given and what it started.
struct Ahead {
  Options options;
  HANDLE input = nullptr;  // the scenario's file
  HANDLE thread = nullptr;
  bool begun = false;
  StartedAhead started;  // its handles, this process's
};

DWORD WINAPI startAheadThread(void* context) {
  Ahead& ahead = *static_cast<Ahead*>(context);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  StartedAhead& started = ahead.started;
  started.observedEvent = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  started.shared = createSharedSection();
  ChildArguments child;
  child.shared = toWord(started.shared);
  child.observedEvent = toWord(started.observedEvent);
  child.trace = ahead.options.trace;
  // With a scenario the judge writes the transcript, from the journal the child sends.
  child.journal = true;
  child.label = planScenario(ahead.options, false).label;
  child.dllPath = ahead.options.dllPath;
  DWORD error = 0;
  ahead.begun = started.shared != nullptr && started.observedEvent != nullptr &&
                startAhead(toWide(childCommandLine(child)), ahead.input, started, error);
  CloseHandle(ahead.input);
  return 0;
}

// Starts the plug-in's process ahead when the run the user's arguments ask for is one to start
// it ahead for; false for any other, which the judge starts itself.
bool beginAhead(int argc, wchar_t** argv, Ahead& ahead) {
  if (!optionsOf(argc, argv, ahead.options)) return false;
  ahead.input = scenarioAhead(ahead.options);
  if (ahead.input == nullptr) return false;
  ahead.thread = CreateThread(nullptr, 64 * 1024, &startAheadThread, &ahead, 0, nullptr);
  if (ahead.thread != nullptr) return true;
  CloseHandle(ahead.input);
  return false;
}

// Hands the process started ahead to the judge through the pipe it reads it from: copies of its
// handles made the judge's, as childAheadArgument writes them, or kNoChildAhead when it could
// not be started (the judge then starts it itself, and says what fails). Only the process's
// own handle stays with this process, to end it with the run.
void handAhead(Ahead& ahead, HANDLE judge, HANDLE pipe) {
  WaitForSingleObject(ahead.thread, INFINITE);
  CloseHandle(ahead.thread);
  ahead.thread = nullptr;
  StartedAhead& started = ahead.started;
  const auto toJudge = [&](HANDLE handle, bool keep) {
    HANDLE theirs = nullptr;
    if (handle != nullptr && ahead.begun) {
      DuplicateHandle(GetCurrentProcess(), handle, judge, &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    if (handle != nullptr && !keep) CloseHandle(handle);
    return toWord(theirs);
  };
  ChildAhead words;
  words.process = toJudge(started.process, true);
  words.processId = started.processId;
  words.threadId = started.threadId;
  words.job = toJudge(started.job, false);
  words.shared = toJudge(started.shared, false);
  words.output = toJudge(started.output, false);
  words.errors = toJudge(started.errors, false);
  words.observedEvent = toJudge(started.observedEvent, false);
  const std::string text =
      (ahead.begun && words.process != 0 ? childAheadArgument(words) : kNoChildAhead) +
      std::string("\n");
  DWORD written = 0;
  WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The rights every other process keeps to the judge: it may be ended from outside, which its
// supervisor sees and reports; nothing else.
constexpr DWORD kJudgeAllows = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

// Keeps every other process from process (this one or the judge) but for the rights given: a
// process the plug-in starts is not watched, and could otherwise suspend the judge or the process
// the user started and hold the run for good. The owner is made the system's, so that the user's
// own processes get no implied right to change the access list back (where that is refused, as it
// is to one without the privilege on Windows, the list alone stands). Best effort: nothing fails
// with it. Its calls are looked up, not imported: the plug-in's process runs this very program,
// never makes them, and so starts up without advapi32.dll and the DLLs that come with it.
void keepFromOtherProcesses(HANDLE process, DWORD allowed) {
  const HMODULE advapi = LoadLibraryW(L"advapi32.dll");
  const auto allocateSid =
      exported<decltype(&AllocateAndInitializeSid)>(advapi, "AllocateAndInitializeSid");
  const auto initializeAcl = exported<decltype(&InitializeAcl)>(advapi, "InitializeAcl");
  const auto addAllowed = exported<decltype(&AddAccessAllowedAce)>(advapi, "AddAccessAllowedAce");
  const auto setSecurity = exported<decltype(&SetSecurityInfo)>(advapi, "SetSecurityInfo");
  const auto freeSid = exported<decltype(&FreeSid)>(advapi, "FreeSid");
  if (allocateSid == nullptr || initializeAcl == nullptr || addAllowed == nullptr ||
      setSecurity == nullptr || freeSid == nullptr) {
    return;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY system = SECURITY_NT_AUTHORITY;
  PSID everyone = nullptr;
  PSID owner = nullptr;
  alignas(DWORD) uint8_t buffer[128];
  auto* list = reinterpret_cast<ACL*>(buffer);
  if (allocateSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) &&
      allocateSid(&system, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &owner) &&
      initializeAcl(list, sizeof buffer, ACL_REVISION) &&
      addAllowed(list, ACL_REVISION, allowed, everyone)) {
    setSecurity(process, SE_KERNEL_OBJECT,
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                list, nullptr);
    setSecurity(process, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                nullptr);
  }
  if (everyone != nullptr) freeSid(everyone);
  if (owner != nullptr) freeSid(owner);
}

void writeLine(DWORD which, const std::string& line) {
  HandleSink sink(GetStdHandle(which));
  sink.write(line.data(), line.size());
}

}  // namespace

std::wstring argumentsOf(const wchar_t* commandLine) {
  const wchar_t* at = commandLine;
  // The program's name ends at its closing quote, or else at the first blank; no escapes.
  if (*at == L'"') {
    ++at;
    while (*at != L'\0' && *at != L'"') ++at;
    if (*at == L'"') ++at;
  } else {
    while (*at != L'\0' && *at != L' ' && *at != L'\t') ++at;
  }
  while (*at == L' ' || *at == L'\t') ++at;
  return at;
}

int superviseJudge(int argc, wchar_t** argv) {
  Ahead ahead;
  const bool startingAhead = beginAhead(argc, argv, ahead);
  // Waited for and asked of, never acted on, by others, from before the plug-in can run: it
  // runs once the judge has started the plug-in's process, or has been handed the one started
  // ahead (handAhead, which follows while both processes start up).
  if (!startingAhead) {
    keepFromOtherProcesses(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
  }
  // Its process ends with the run, whatever the judge made of it.
  struct EndsAhead {
    Ahead& ahead;
    ~EndsAhead() {
      if (ahead.thread != nullptr) WaitForSingleObject(ahead.thread, INFINITE);
      if (ahead.started.process == nullptr) return;
      TerminateProcess(ahead.started.process, EXIT_FAILED);
      CloseHandle(ahead.started.process);
    }
  } endsAhead{ahead};
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE verdictRead = nullptr;
  HANDLE verdictWrite = nullptr;
  HANDLE aheadRead = nullptr;
  HANDLE aheadWrite = nullptr;
  if (!CreatePipe(&verdictRead, &verdictWrite, &inherited, 64) ||
      (startingAhead && !CreatePipe(&aheadRead, &aheadWrite, &inherited, 4096))) {
    writeLine(STD_ERROR_HANDLE,
              "wyciszak-host: cannot create a pipe (" + windowsError(GetLastError()) + ")\n");
    return EXIT_FAILED;
  }
  SetHandleInformation(verdictRead, HANDLE_FLAG_INHERIT, 0);
  if (aheadWrite != nullptr) SetHandleInformation(aheadWrite, HANDLE_FLAG_INHERIT, 0);
  gInterrupt = CreateEventW(&inherited, FALSE, FALSE, nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine =
      L"\"" + std::wstring(self) + L"\" " + kJudgeMode + L" " +
      std::to_wstring(toWord(verdictWrite)) + L" " + std::to_wstring(GetCurrentProcessId()) + L" " +
      std::to_wstring(toWord(gInterrupt)) + L" " +
      (startingAhead ? std::to_wstring(toWord(aheadRead)) : toWide(kNoChildAhead)) + L" " +
      argumentsOf(GetCommandLineW());
  SetConsoleCtrlHandler(&passInterrupt, TRUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // The judge inherits the standard handles as they are, and so the console; while the plug-in's
  // process starts beside it, those and its own handles only.
  std::vector<HANDLE> judgeInherits = {verdictWrite, gInterrupt, aheadRead};
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    DWORD flags = 0;
    const HANDLE handle = GetStdHandle(which);
    if (GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0) {
      judgeInherits.push_back(handle);
    }
  }
  const bool judgeStarted =
      startingAhead
          ? createProcessInheriting(self, commandLine, CREATE_NEW_PROCESS_GROUP, startup,
                                    judgeInherits, started)
          : CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                           nullptr, nullptr, &startup, &started) != 0;
  if (!judgeStarted) {
    writeLine(STD_ERROR_HANDLE, "wyciszak-host: cannot start the host's judge (" +
                                    windowsError(GetLastError()) + ")\n");
    return EXIT_FAILED;
  }
  CloseHandle(verdictWrite);
  CloseHandle(started.hThread);
  if (startingAhead) {
    CloseHandle(aheadRead);
    // The judge's own list too, which it would otherwise set at its start (the DLL that sets it
    // loaded there as well): it reads the process handed to it only after this.
    keepFromOtherProcesses(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    keepFromOtherProcesses(started.hProcess, kJudgeAllows);
    handAhead(ahead, started.hProcess, aheadWrite);
    CloseHandle(aheadWrite);
  }
  int32_t status = 0;
  DWORD got = 0;
  const bool given =
      ReadFile(verdictRead, &status, sizeof status, &got, nullptr) != 0 && got == sizeof status;
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD ended = 0;
  GetExitCodeProcess(started.hProcess, &ended);
  CloseHandle(started.hProcess);
  CloseHandle(verdictRead);
  if (given) return status;
  const std::string plugin = pluginNamed(argc, argv);
  const std::string line = "plug-in fault: " + (plugin.empty() ? "the plug-in" : plugin) +
                           "'s process ended the host's judge with status " +
                           std::to_string(ended) + " before its verdict, past every watch\n";
  writeLine(STD_OUTPUT_HANDLE, "\n" + line);
  writeLine(STD_ERROR_HANDLE, "wyciszak-host: " + line);
  return EXIT_PLUGIN_ENDED_PROCESS;
}

void takeSupervision(const wchar_t* verdictPipe, DWORD supervisor, const wchar_t* interrupt,
                     bool accessSet) {
  const auto handle = [](const wchar_t* number) {
    return fromWord<void>(static_cast<uint32_t>(std::wcstoul(number, nullptr, 10)));
  };
  // The judge may be ended from outside, which its supervisor sees and reports; nothing else.
  if (!accessSet) keepFromOtherProcesses(GetCurrentProcess(), kJudgeAllows);
  gVerdict = handle(verdictPipe);
  gInterrupt = handle(interrupt);
  SetHandleInformation(gVerdict, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(gInterrupt, HANDLE_FLAG_INHERIT, 0);
  CloseHandle(CreateThread(nullptr, 64 * 1024, &takeInterrupts,
                           OpenProcess(SYNCHRONIZE, FALSE, supervisor), 0, nullptr));
}

StartedAhead takeChildAhead(const wchar_t* argument) {
  StartedAhead ahead;
  ChildAhead words;
  if (std::wcscmp(argument, toWide(kNoChildAhead).c_str()) == 0) return ahead;
  HANDLE pipe = fromWord<void>(static_cast<uint32_t>(std::wcstoul(argument, nullptr, 10)));
  SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
  // One line, written as soon as the process started, or the pipe broken without it.
  std::string text;
  char block[256];
  DWORD got = 0;
  while (text.find('\n') == std::string::npos && text.size() < sizeof block &&
         ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0) {
    text.append(block, got);
  }
  CloseHandle(pipe);
  text = text.substr(0, text.find('\n'));
  if (!parseChildAhead(text, words)) return ahead;
  ahead.process = fromWord<void>(words.process);
  ahead.processId = words.processId;
  ahead.threadId = words.threadId;
  ahead.job = fromWord<void>(words.job);
  ahead.output = fromWord<void>(words.output);
  ahead.errors = fromWord<void>(words.errors);
  ahead.shared = fromWord<void>(words.shared);
  ahead.observedEvent = fromWord<void>(words.observedEvent);
  return ahead;
}

void verdict(int status) {
  const int32_t given = status;
  DWORD written = 0;
  if (gVerdict != nullptr) WriteFile(gVerdict, &given, sizeof given, &written, nullptr);
}
