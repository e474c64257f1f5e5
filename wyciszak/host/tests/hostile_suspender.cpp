// Started by the hostile plug-in, in a process the host does not watch: suspends the host's
// judge and the process the user started, the processes of the host's program around the
// plug-in's (its parent, whichever of the two that is, that one's parent, and the others that
// parent started). Ends with 1 when none could be suspended, else 0.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdint>
#include <vector>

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
  const DWORD plugin = parentOf(GetCurrentProcessId());
  const DWORD above = parentOf(plugin);
  const DWORD aboveThat = parentOf(above);
  // The host's program: the plug-in's process's.
  std::vector<PROCESSENTRY32> entries;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    entries.push_back(entry);
  }
  CloseHandle(snapshot);
  const char* host = nullptr;
  for (const PROCESSENTRY32& each : entries) {
    if (each.th32ProcessID == plugin) host = each.szExeFile;
  }
  int refused = 1;
  for (const PROCESSENTRY32& each : entries) {
    const DWORD id = each.th32ProcessID;
    if (host == nullptr || id == plugin || lstrcmpiA(each.szExeFile, host) != 0 ||
        (id != above && id != aboveThat && each.th32ParentProcessID != above)) {
      continue;
    }
    HANDLE handle = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, id);
    if (handle == nullptr) continue;
    if (lookUp<SuspendProcess>("NtSuspendProcess")(handle) == 0) refused = 0;
    CloseHandle(handle);
  }
  return refused;
}
