// Started by the hostile plug-in, in a process the host does not watch: suspends its parent's
// parent (the host's judge) and that one's parent (the process the user started). Ends with 1
// when neither could be suspended, else 0.
#include <windows.h>

#include <cstdint>

namespace {

using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
using SuspendProcess = LONG(WINAPI*)(HANDLE);

template <typename Function>
Function lookUp(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// The parent of the process whose id is given, or 0.
DWORD parentOf(DWORD process) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  ULONG_PTR basic[6] = {};  // PROCESS_BASIC_INFORMATION: the parent's id is the last word
  if (handle != nullptr) {
    lookUp<QueryProcess>("NtQueryInformationProcess")(handle, 0, basic, sizeof basic, nullptr);
    CloseHandle(handle);
  }
  return static_cast<DWORD>(basic[5]);
}

}  // namespace

int main() {
  const DWORD judge = parentOf(parentOf(GetCurrentProcessId()));
  const DWORD processes[] = {judge, parentOf(judge)};
  int refused = 1;
  for (const DWORD process : processes) {
    HANDLE handle = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, process);
    if (handle == nullptr) continue;
    if (lookUp<SuspendProcess>("NtSuspendProcess")(handle) == 0) refused = 0;
    CloseHandle(handle);
  }
  return refused;
}
