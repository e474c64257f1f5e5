// The floors the emulated host is measured against, doing only the work no host can skip.
//   host_floor <scenario> <transcript>   reads the scenario once, line by line, then writes the
//                                        transcript line by line, in binary mode as the host does
//   host_floor --debugger                starts a trivial child of its own as its debugger and
//                                        answers its events until it ends: the start and stop
//                                        of a process observed from outside
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

int debugTrivialChild() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t commandLine[MAX_PATH + 32] = L"\"";
  std::wcscat(commandLine, self);
  std::wcscat(commandLine, L"\" --trivial");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self, commandLine, nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &started)) {
    return 1;
  }
  for (;;) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, INFINITE)) return 1;
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT &&
        event.u.CreateProcessInfo.hFile != nullptr) {
      CloseHandle(event.u.CreateProcessInfo.hFile);
    }
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile != nullptr) {
      CloseHandle(event.u.LoadDll.hFile);
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static char line[65538];
  if (argc == 2 && std::strcmp(argv[1], "--trivial") == 0) return 0;
  if (argc == 2 && std::strcmp(argv[1], "--debugger") == 0) return debugTrivialChild();
  if (argc != 3) {
    std::fputs("usage: host_floor <scenario> <transcript> | host_floor --debugger\n", stderr);
    return 1;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  std::FILE* scenario = std::fopen(argv[1], "rb");
  if (scenario == nullptr) return 1;
  while (std::fgets(line, sizeof line, scenario) != nullptr) {
  }
  std::fclose(scenario);
  std::FILE* transcript = std::fopen(argv[2], "rb");
  if (transcript == nullptr) return 1;
  while (std::fgets(line, sizeof line, transcript) != nullptr) std::fputs(line, stdout);
  std::fclose(transcript);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
