#include <string_view>

#include "wyciszak/host/judge/observation_windows.h"
#include "wyciszak/host/pe/call_site.h"
#include "wyciszak/host/system/process_threads_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/protocol/callconv.h"

// Where a thread of the child runs the plug-in's code, with the child standing still: its
// instruction pointer in [begin, end), or the innermost return address into it on its stack
// (a call the plug-in made that has not returned, as a thread-pool worker's in its work item);
// 0 when it runs none.
uint32_t Observation::runningPlugin(HANDLE thread, uint32_t begin, uint32_t end) const {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (thread == nullptr || !GetThreadContext(thread, &context)) return 0;
  if (context.Eip >= begin && context.Eip < end) return context.Eip;
  uint32_t environment = 0;
  if (pluginImage_.size() != end - begin || !threadEnvironment(thread, environment)) return 0;
  const uint32_t stackBase = readWord(environment + 4);  // NT_TIB::StackBase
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
  for (const DWORD id : threadsOfProcess(processId_)) {
    if (id == checking) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT, FALSE, id);
    if (thread == nullptr) continue;
    ObservedThread info{id, 0, 0};
    const auto known = threads_.find(id);
    uint32_t start = 0;
    DWORD exitCode = 0;
    if (GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE &&
        (known != threads_.end() || threadStart(thread, start))) {
      info.start = known != threads_.end() ? known->second.info.start : start;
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

namespace {

// Whether the explorer.exe of process id is Wine's desktop ("explorer.exe" /desktop), which the
// system starts for the first window or window class a program makes on a desktop not shown yet,
// and which ends with that desktop: a DLL the plug-in loads may make one as it loads.
bool isSystemDesktop(DWORD id) {
  using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  const auto queryProcess = exported<QueryProcess>(L"ntdll.dll", "NtQueryInformationProcess");
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (queryProcess == nullptr || process == nullptr) {
    if (process != nullptr) CloseHandle(process);
    return false;
  }
  // Its command line, from its PEB: ProcessBasicInformation's second word is the PEB's
  // address, the PEB's word at 0x10 its parameters', and their CommandLine, a UNICODE_STRING, is
  // at 0x40 (a 32-bit process's layout).
  uint32_t basic[6] = {};
  uint32_t parameters = 0;
  uint16_t length = 0;
  uint32_t textAddress = 0;
  wchar_t text[260] = {};
  const auto readAt = [process](uint32_t address, void* into, size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, fromWord<const void>(address), into, size, &got) &&
           got == size;
  };
  const bool read = queryProcess(process, 0, basic, sizeof basic, nullptr) >= 0 &&
                    readAt(basic[1] + 0x10, &parameters, sizeof parameters) &&
                    readAt(parameters + 0x40, &length, sizeof length) && length <= sizeof text &&
                    readAt(parameters + 0x44, &textAddress, sizeof textAddress) &&
                    readAt(textAddress, text, length);
  CloseHandle(process);
  const std::wstring_view line(text, read ? length / sizeof(wchar_t) : 0);
  constexpr std::wstring_view kDesktop = L" /desktop";
  return line.size() >= kDesktop.size() &&
         CompareStringOrdinal(line.data() + line.size() - kDesktop.size(),
                              static_cast<int>(kDesktop.size()), kDesktop.data(),
                              static_cast<int>(kDesktop.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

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
    bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    if (running && QueryFullProcessImageNameW(process, 0, path, &size)) {
      name = std::string(baseName(fromWide(path)));
      // The console host the system starts for a program given a console of its own outlives
      // that program a moment, and ends with its console: a program of its console still
      // running is named itself. Wine's desktop, started for the plug-in's process, ends with
      // it too.
      if (lstrcmpiA(name.c_str(), "conhost.exe") == 0 ||
          (lstrcmpiA(name.c_str(), "explorer.exe") == 0 && isSystemDesktop(id))) {
        running = false;
      }
    }
    CloseHandle(process);
    if (running) return id;
  }
  return 0;
}
