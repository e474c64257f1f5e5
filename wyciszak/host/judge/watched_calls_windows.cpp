#include <cstring>

#include "wyciszak/host/judge/observation_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/protocol/callconv.h"

namespace {

constexpr const char* kWatchedNames[kWatchedCalls] = {
    "NtTerminateProcess",   "NtOpenProcess",
    "NtOpenThread",         "NtSuspendProcess",
    "NtRemoveProcessDebug", "NtWaitForDebugEvent",
    "NtDebugContinue",      "NtSetInformationDebugObject"};

constexpr DWORD kTrapFlag = 0x100;

}  // namespace

void Observation::watchCalls() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const uint8_t trap = 0xCC;
  for (int call = 0; call < kWatchedCalls; ++call) {
    const auto* entry = exported<const uint8_t*>(ntdll, kWatchedNames[call]);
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
