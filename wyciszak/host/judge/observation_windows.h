// The judge's observation of one run of the plug-in's process: what it keeps of the run and
// the steps it takes, carried out by the units beside it (observer_windows: the start, the
// events and the verdict; watched_calls_windows: the system calls it stops the child at;
// left_running_windows: what the plug-in left running at its unload).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "wyciszak/host/judge/child_pipes_windows.h"
#include "wyciszak/host/judge/observation.h"
#include "wyciszak/host/judge/observer_windows.h"
#include "wyciszak/host/judge/replica_thread_windows.h"
#include "wyciszak/protocol/callconv.h"

// A thread of the child and what the observer knows of it.
struct Thread {
  HANDLE handle = nullptr;
  ObservedThread info;
};

// The system calls the observer stops the plug-in's process at before they run: every way of
// ending the process passes NtTerminateProcess, every way to reach the observer's process or
// one of its threads starts with opening it, and the debugger the observer is can only be
// undone or robbed of its events through the debug object's calls. Each lies where it lies in
// this process too (ntdll is mapped alike in every process).
enum WatchedCall {
  CALL_TERMINATE_PROCESS,
  CALL_OPEN_PROCESS,
  CALL_OPEN_THREAD,
  CALL_SUSPEND_PROCESS,
  CALL_REMOVE_DEBUG,
  CALL_WAIT_DEBUG,
  CALL_DEBUG_CONTINUE,
  CALL_SET_DEBUG,
  kWatchedCalls
};

// An int3 the observer put in the child's code, and the byte it replaced.
struct Breakpoint {
  uint32_t address = 0;
  uint8_t replaced = 0;
};

/// One run of the plug-in's process as the judge observes it.
class Observation {
 public:
  Observation(const ObservedRun& run, std::streambuf& transcript)
      : run_(run), transcript_(transcript) {
    observer_.plugin = run.pluginName;
    observer_.timeoutMs = run.timeoutMs;
  }

  int start(std::string& failure);

 private:
  // The steps of start, in their order.
  bool mapShared(std::string& failure);
  bool startChild(std::string& failure);
  bool attachAhead(std::string& failure);
  static bool childPipe(HANDLE& read, HANDLE& write, DWORD size, std::string& failure);
  void putInJob();
  void takeInterrupts();
  void startRelays();
  void observeEvents();
  bool onEvent(const DEBUG_EVENT& event, DWORD& continuation);
  void awaitChildsEnd();
  void stopRelays();

  bool read(uint32_t address, void* into, size_t size) const {
    SIZE_T got = 0;
    return ReadProcessMemory(process_, fromWord<const void>(address), into, size, &got) &&
           got == size;
  }
  uint32_t readWord(uint32_t address) const {
    uint32_t word = 0;
    read(address, &word, sizeof word);
    return word;
  }
  std::string readText(uint32_t address) const;
  std::string readBytes(uint32_t address, uint32_t length) const;
  std::vector<uint32_t> stackWords(uint32_t esp, uint32_t top) const;
  bool inHost(uint32_t address) const { return address >= hostBegin_ && address < hostEnd_; }
  ObservedState readState();
  std::string moduleName(const LOAD_DLL_DEBUG_INFO& load) const;
  void addModule(uint32_t base, const std::string& name);
  uint32_t callSiteOf(const Thread& thread, uint32_t esp, const ObservedState& state) const;
  uint32_t runningPlugin(HANDLE thread, uint32_t begin, uint32_t end) const;
  void threadsAtUnload(DWORD checking, uint32_t begin, uint32_t end,
                       std::vector<ObservedThread>& announced,
                       std::vector<ObservedThread>& unannounced);
  DWORD processLeft(std::string& name) const;
  bool inPlugin(uint32_t address) const;
  std::string hostCodeWritten() const;

  void watchCalls();
  bool ours(DWORD process) const {
    return process != 0 && (process == GetCurrentProcessId() || process == run_.supervisor);
  }
  int watchedAt(uint32_t address) const;
  DWORD processOf(uint32_t handle) const;
  void stepOver(int watched, DWORD thread, CONTEXT& context);
  bool steppedOver(DWORD thread);

  // Each answers true when the run has ended (status_ set).
  bool onException(const DEBUG_EVENT& event, DWORD& continuation);
  bool onNote(const EXCEPTION_RECORD& record, DWORD thread, DWORD& continuation);
  bool onWatchedCall(int watched, DWORD thread, DWORD& continuation);
  bool reached(DWORD thread, const char* how);
  bool fault(const EXCEPTION_RECORD& record, DWORD thread);
  bool end(const Ending& ending);
  bool done(int status);
  void checkTime(bool stopped);
  bool hostThreadInPlugin(bool stopped, const ObservedState& state);
  void awaitRelayed(const ObservedState& state);
  void writeTail(const ObservedState& state);
  void finish();

  const ObservedRun& run_;
  std::streambuf& transcript_;
  Observer observer_;
  Relay relay_;
  ErrorRelay errors_;
  HANDLE relayThread_ = nullptr;
  HANDLE errorThread_ = nullptr;
  std::string hostProgram_;  // the host's program's file name, as its module is named
  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;  // the plug-in's process and every process it starts
  DWORD processId_ = 0;
  const volatile ObservedState* shared_ = nullptr;  // the section, as the observer sees it
  bool started_ = false;
  ObservedState last_{};      // the state as last read
  uint32_t pluginBegin_ = 0;  // where the plug-in lay when last seen loaded
  uint32_t pluginEnd_ = 0;
  std::map<DWORD, Thread> threads_;
  uint32_t hostBegin_ = 0;  // where the host's own program lies in the child
  uint32_t hostEnd_ = 0;
  uint32_t watchedRequest_ = 0;
  uint32_t watchedTotal_ = 0;  // the transcript's bytes, written and held, as the watch began
  // The host's thread outside a published call: its progress and CPU time when last seen.
  bool busyWatch_ = false;
  uint32_t busyProgress_ = 0;
  DWORD busySince_ = 0;
  uint64_t busyCpuMs_ = 0;  // the request of the call the clock runs for, 0 for a DllMain
  ModuleMap modules_;
  std::shared_ptr<const SourceMap> pluginSource_;
  std::vector<uint8_t> pluginImage_;  // the plug-in's bytes as it was loaded, for its call sites
  uint32_t hostImage_ = 0;            // where the host's program lies in the child
  bool unloaded_ = false;             // the plug-in was unloaded and not loaded again
  Breakpoint breakpoints_[kWatchedCalls];
  // A thread let through a watched call: its breakpoint is put back after one step, while the
  // other threads (held) wait, so that none passes the call unwatched meanwhile.
  DWORD stepping_ = 0;
  int steppingCall_ = -1;
  std::vector<HANDLE> held_;
  bool firstBreakpoint_ = true;
  int status_ = -1;
  // The time limit: the call seen under way, and since when.
  bool watching_ = false;
  uint32_t watchedKey_ = 0;  // the call's serial and whether it is a DllMain's
  DWORD watchedSince_ = 0;
  bool timedOut_ = false;
  bool overwritten_ = false;  // the transcript the child held was no transcript
  // With a scenario the child sends its journal, and the transcript is the judge's own copy's.
  bool journaled_ = false;
  bool brokenSaid_ = false;  // the transcript says the journal was written over
  ReplicaRun replicaRun_;
  ReplicaThread replica_;
  Ending pending_;  // the time limit's report, written once the child stands still
};
