#include "wyciszak/support/thread_wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wyciszak/platform/platform.h"
#include "wyciszak/testing/fake_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "wyciszak/platform/stand_in.h"
#endif

namespace {

/// A start routine that does nothing; the host-free cases only pass its address along.
uint32_t WYC_STDCALL idleRoutine(void*) { return 0; }

struct FlagsCase {
  uint32_t given;
  uint32_t expected;  // what startThread must receive
};

const FlagsCase kFlags[] = {
    {0, 4},
    {4, 4},
    {0x10000, 0x10004},
    {0x10004, 0x10004},
    {0xFFFFFFFB, 0xFFFFFFFF},
    {0xFFFFFFFF, 0xFFFFFFFF},
};

// The six arguments reach startThread unchanged and in their order, the creation flags only
// gaining the suspended bit; when no thread comes back nothing else is called.
TEST(ThreadWaitTest, StartThreadGetsTheArgumentsWithTheSuspendedFlag) {
  int security = 0;
  int argument = 0;
  uint32_t threadId = 0;
  for (const FlagsCase& c : kFlags) {
    SCOPED_TRACE("flags " + std::to_string(c.given));
    FakeHost host;
    host.api()->runThreadAndWait(&security, 65536, &idleRoutine, &argument, c.given, &threadId);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].position, POS_START_THREAD);
    const std::vector<uint32_t> expected = {
        toWord(&security), 65536,      toWord(reinterpret_cast<void*>(&idleRoutine)),
        toWord(&argument), c.expected, toWord(&threadId)};
    EXPECT_EQ(host.calls[0].args, expected);
    EXPECT_EQ(threadId, 0u);
  }
}

#ifndef _WIN32

/// What the platform had seen when the host was asked to process its pending work.
struct PendingSnapshot {
  int waitCalls;
  int resumeCalls;
  void* lastHandle;
  uint32_t lastWaitMilliseconds;
  bool lastWaitAlertable;
};

/// A fake host whose startThread answers a made-up handle, over a fresh platform stand-in.
class ThreadWaitScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::standIn() = platform::StandIn{};
    host.onStartThread = [this](void*, uint32_t, ThreadRoutine, void*, uint32_t, uint32_t*) {
      platformCallsBeforeStart = platform::standIn().resumeCalls + platform::standIn().waitCalls +
                                 platform::standIn().closeCalls;
      return handle;
    };
    host.onProcessPending = [this] {
      const platform::StandIn& s = platform::standIn();
      pending.push_back(
          {s.waitCalls, s.resumeCalls, s.lastHandle, s.lastWaitMilliseconds, s.lastWaitAlertable});
    };
  }
  void TearDown() override { platform::standIn() = platform::StandIn{}; }

  void script(const std::vector<uint32_t>& answers) {
    platform::StandIn& s = platform::standIn();
    ASSERT_LE(answers.size(), static_cast<size_t>(platform::StandIn::kMaxScripted));
    for (size_t i = 0; i < answers.size(); ++i) s.waitAnswers[i] = answers[i];
    s.waitAnswerCount = static_cast<int>(answers.size());
    // A loop that misses its way out still ends, with counts that show the fault.
    s.waitAnswerAfterScript = platform::WAIT_SIGNALLED;
  }

  void run() { host.api()->runThreadAndWait(nullptr, 0, &idleRoutine, nullptr, 0, nullptr); }

  FakeHost host;
  int handleTarget = 0;
  void* handle = &handleTarget;
  int platformCallsBeforeStart = -1;
  std::vector<PendingSnapshot> pending;
};

struct WaitCase {
  const char* name;
  std::vector<uint32_t> answers;
  int waits;    // waits expected in all
  int pending;  // processPending calls expected
};

const uint32_t kOut = platform::WAIT_TIMED_OUT;
const uint32_t kApc = platform::WAIT_APC_RAN;
const uint32_t kEnd = platform::WAIT_SIGNALLED;
const uint32_t kFail = platform::WAIT_ERROR;

const WaitCase kWaits[] = {
    {"ends at once", {kEnd}, 1, 0},
    {"one time-out", {kOut, kEnd}, 2, 1},
    {"several time-outs", {kOut, kOut, kOut, kOut, kEnd}, 5, 4},
    {"procedure calls wake the wait", {kApc, kOut, kApc, kApc, kEnd}, 5, 4},
    {"an unknown answer counts as a time-out", {0x80, kEnd}, 2, 1},
    {"the first wait fails", {kFail, kOut, kEnd}, 1, 0},
    {"a later wait fails", {kOut, kApc, kFail, kOut, kEnd}, 3, 2},
};

// One alertable 10 ms wait per slice on the started handle after a single resume, exactly one
// processPending after each wait that did not see the thread end and none before the first,
// a failed wait ending the loop, and the handle closed once at the end.
TEST_F(ThreadWaitScriptedTest, WaitsInSlicesAndProcessesBetweenThem) {
  for (const WaitCase& c : kWaits) {
    SCOPED_TRACE(c.name);
    platform::standIn() = platform::StandIn{};
    host.calls.clear();
    pending.clear();
    script(c.answers);
    run();

    const platform::StandIn& s = platform::standIn();
    EXPECT_EQ(platformCallsBeforeStart, 0);
    EXPECT_EQ(s.resumeCalls, 1);
    EXPECT_EQ(s.waitCalls, c.waits);
    EXPECT_EQ(s.closeCalls, 1);
    EXPECT_EQ(s.lastHandle, handle);
    EXPECT_EQ(s.lastWaitMilliseconds, THREAD_WAIT_SLICE_MS);
    EXPECT_TRUE(s.lastWaitAlertable);
    EXPECT_EQ(host.callsAt(POS_PROCESS_PENDING).size(), static_cast<size_t>(c.pending));
    ASSERT_EQ(pending.size(), static_cast<size_t>(c.pending));
    for (size_t i = 0; i < pending.size(); ++i) {
      SCOPED_TRACE("processPending " + std::to_string(i));
      EXPECT_EQ(pending[i].waitCalls, static_cast<int>(i) + 1);
      EXPECT_EQ(pending[i].resumeCalls, 1);
      EXPECT_EQ(pending[i].lastHandle, handle);
      EXPECT_EQ(pending[i].lastWaitMilliseconds, THREAD_WAIT_SLICE_MS);
      EXPECT_TRUE(pending[i].lastWaitAlertable);
    }
    std::vector<uint32_t> expectedPositions(1 + c.pending, POS_PROCESS_PENDING);
    expectedPositions[0] = POS_START_THREAD;
    EXPECT_EQ(host.positions(), expectedPositions);
  }
}

// A thread that cannot be resumed is not waited for (it would never end): its handle is
// closed at once and the host is not asked to process anything.
TEST_F(ThreadWaitScriptedTest, ResumeFailureClosesWithoutWaiting) {
  platform::standIn().resumeAnswer = platform::RESUME_ERROR;
  script({kOut, kOut, kEnd});
  run();

  const platform::StandIn& s = platform::standIn();
  EXPECT_EQ(s.resumeCalls, 1);
  EXPECT_EQ(s.waitCalls, 0);
  EXPECT_EQ(s.closeCalls, 1);
  EXPECT_EQ(s.lastHandle, handle);
  EXPECT_TRUE(host.callsAt(POS_PROCESS_PENDING).empty());
}

// Resume answers other than the failure (a previous suspend count of 0, 1 or more) all go on
// to wait.
TEST_F(ThreadWaitScriptedTest, AnySuspendCountGoesOnToWait) {
  for (uint32_t count : {0u, 1u, 2u, 0xFFFFFFFEu}) {
    SCOPED_TRACE("suspend count " + std::to_string(count));
    platform::standIn() = platform::StandIn{};
    platform::standIn().resumeAnswer = count;
    script({kOut, kEnd});
    run();
    EXPECT_EQ(platform::standIn().waitCalls, 2);
    EXPECT_EQ(platform::standIn().closeCalls, 1);
  }
  EXPECT_EQ(host.callsAt(POS_PROCESS_PENDING).size(), 4u);
}

// No thread from the host: nothing is resumed, waited for, processed or closed.
TEST_F(ThreadWaitScriptedTest, NullHandleMakesNoPlatformCall) {
  handle = nullptr;
  script({kOut, kEnd});
  run();

  const platform::StandIn& s = platform::standIn();
  EXPECT_EQ(s.resumeCalls, 0);
  EXPECT_EQ(s.waitCalls, 0);
  EXPECT_EQ(s.closeCalls, 0);
  EXPECT_EQ(host.positions(), std::vector<uint32_t>{POS_START_THREAD});
}

#else  // _WIN32

/// What a worker thread is given: the event it waits for, if any, and where it notes itself.
struct Work {
  HANDLE release = nullptr;
  DWORD ranOn = 0;
};

/// The value every worker ends with.
constexpr DWORD kWorkerExit = 77;
/// The last error the fake host leaves behind; a failed Windows call would replace it.
constexpr DWORD kUntouchedError = 0x1234;

uint32_t WYC_STDCALL worker(void* argument) {
  Work* work = static_cast<Work*>(argument);
  work->ranOn = GetCurrentThreadId();
  if (work->release != nullptr) WaitForSingleObject(work->release, INFINITE);
  return kWorkerExit;
}

void WINAPI countApc(ULONG_PTR counter) { ++*reinterpret_cast<int*>(counter); }

/// What the fake host's startThread answers.
enum class Answer {
  THREAD,        ///< the new thread's handle
  WAIT_DENIED,   ///< a handle to the new thread that may resume it but not wait on it
  NOT_A_THREAD,  ///< the handle of an event, which cannot be resumed
  NOTHING,       ///< null, creating nothing
};

/// A fake host whose startThread creates a real thread from the six arguments and keeps its
/// own handle to it, so that the test can follow the thread after the answered handle is
/// closed. One per run.
class RealThreads {
 public:
  /// How the host and the worker behave in one run.
  struct Plan {
    Answer answer = Answer::THREAD;
    bool finishInStart = false;  ///< the host runs the worker to its end before answering
    size_t releaseAt = 0;        ///< the worker waits until this processPending call (0: never)
    size_t apcAt = 0;            ///< this processPending call queues a procedure call
  };

  explicit RealThreads(Plan plan) : plan_(plan) {
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const bool blocks = plan_.releaseAt != 0 || plan_.answer == Answer::WAIT_DENIED;
    work_.release = blocks ? release_ : nullptr;
    host.onStartThread = [this](void* security, uint32_t stackSize, ThreadRoutine routine,
                                void* argument, uint32_t creationFlags,
                                uint32_t* threadId) -> void* {
      answered_ = startThread(security, stackSize, routine, argument, creationFlags, threadId);
      SetLastError(kUntouchedError);
      return answered_;
    };
    host.onProcessPending = [this] {
      const size_t calls = ++pendingCalls;
      if (calls == plan_.apcAt) QueueUserAPC(&countApc, GetCurrentThread(), toWord(&apcRuns));
      if (calls == plan_.releaseAt) {
        // The worker ends before the next wait, so that wait finds it ended.
        SetEvent(release_);
        WaitForSingleObject(thread_, INFINITE);
      }
      if (calls == kRunaway) {
        // A wait that can never succeed cannot be ended from here.
        std::fprintf(stderr, "still waiting after %u slices\n", static_cast<unsigned>(calls));
        std::abort();
      }
      SetLastError(kUntouchedError);
    };
  }

  ~RealThreads() {
    if (thread_ != nullptr) {
      SetEvent(release_);
      ResumeThread(thread_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    CloseHandle(release_);
  }

  RealThreads(const RealThreads&) = delete;
  RealThreads& operator=(const RealThreads&) = delete;

  void run(uint32_t creationFlags) {
    host.api()->runThreadAndWait(nullptr, 0, &worker, &work_, creationFlags, &threadId_);
  }

  /// The handle answered to the operation has been closed.
  void expectAnsweredHandleClosed() const {
    ASSERT_NE(answered_, nullptr);
    DWORD handleFlags = 0;
    EXPECT_FALSE(GetHandleInformation(answered_, &handleFlags)) << "the handle is still open";
  }

  /// The worker ran on a thread of its own and had ended by the return, its handle is
  /// closed, and no Windows call of the operation failed (a second close would).
  void expectEndedAndClosed() const {
    EXPECT_EQ(GetLastError(), kUntouchedError);
    ASSERT_NE(thread_, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread_, 0), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread_, &exitCode));
    EXPECT_EQ(exitCode, kWorkerExit);
    EXPECT_EQ(work_.ranOn, threadId_);
    EXPECT_NE(work_.ranOn, GetCurrentThreadId());
    expectAnsweredHandleClosed();
  }

  /// The worker's thread is running (resumed), not suspended.
  void expectResumed() const {
    ASSERT_NE(thread_, nullptr);
    EXPECT_EQ(SuspendThread(thread_), 0u);
    ResumeThread(thread_);
  }

  FakeHost host;
  size_t pendingCalls = 0;
  int apcRuns = 0;

 private:
  // So many slices (seconds of waiting) mean the operation never saw the thread end.
  static constexpr size_t kRunaway = 300;

  void* startThread(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                    uint32_t creationFlags, uint32_t* threadId) {
    if (plan_.answer == Answer::NOTHING) return nullptr;
    if (plan_.answer == Answer::NOT_A_THREAD) return CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(
        static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)), argument,
        creationFlags, reinterpret_cast<LPDWORD>(threadId));
    if (thread_ == nullptr) return nullptr;
    if (plan_.finishInStart) {
      ResumeThread(thread_);
      WaitForSingleObject(thread_, INFINITE);
    }
    HANDLE answer = nullptr;
    const DWORD access = plan_.answer == Answer::WAIT_DENIED ? THREAD_SUSPEND_RESUME : 0;
    const DWORD options = plan_.answer == Answer::WAIT_DENIED ? 0 : DUPLICATE_SAME_ACCESS;
    DuplicateHandle(GetCurrentProcess(), thread_, GetCurrentProcess(), &answer, access, FALSE,
                    options);
    return answer;
  }

  Plan plan_;
  HANDLE release_ = nullptr;
  HANDLE thread_ = nullptr;  ///< the fake host's own handle to the worker
  void* answered_ = nullptr;
  Work work_;
  uint32_t threadId_ = 0;
};

// A worker that has already ended when the first wait comes: no processPending.
TEST(ThreadWaitRealTest, WorkerEndedBeforeTheFirstWait) {
  RealThreads threads({Answer::THREAD, /*finishInStart=*/true});
  threads.run(0);
  threads.expectEndedAndClosed();
  EXPECT_EQ(threads.pendingCalls, 0u);
}

// A worker resumed by the operation itself runs and is waited for, whatever other creation
// flags it was given, the suspended one among them.
TEST(ThreadWaitRealTest, WorkerRunsWithTheGivenFlags) {
  for (uint32_t flags : {0x0u, 0x4u, 0x10000u, 0x10004u}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    RealThreads threads({});
    threads.run(flags);
    threads.expectEndedAndClosed();
    const std::vector<HostCall> starts = threads.host.callsAt(POS_START_THREAD);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[4], flags | 4);
  }
}

// A worker that is still running after N slices: exactly N processPending calls, then the
// handle is closed.
TEST(ThreadWaitRealTest, OneProcessPendingPerSlice) {
  for (size_t slices : {size_t{1}, size_t{3}, size_t{6}}) {
    SCOPED_TRACE("slices " + std::to_string(slices));
    RealThreads threads({Answer::THREAD, false, slices});
    threads.run(0);
    threads.expectEndedAndClosed();
    EXPECT_EQ(threads.pendingCalls, slices);
  }
}

// The waits are alertable, and a wait woken by a procedure call is followed by processPending
// and another wait, like a time-out, rather than ending the operation early.
TEST(ThreadWaitRealTest, ProcedureCallWakeIsAnotherSlice) {
  RealThreads threads({Answer::THREAD, false, 4, 1});
  threads.run(0);
  threads.expectEndedAndClosed();
  EXPECT_EQ(threads.apcRuns, 1);
  EXPECT_EQ(threads.pendingCalls, 4u);
}

// A wait that fails (here: the handle lacks the right to be waited on) ends the operation
// with the handle closed, instead of processing pending work for ever.
TEST(ThreadWaitRealTest, FailedWaitEndsTheOperation) {
  RealThreads threads({Answer::WAIT_DENIED});
  threads.run(0);
  threads.expectAnsweredHandleClosed();
  threads.expectResumed();
  EXPECT_EQ(threads.pendingCalls, 0u);
}

// A handle that cannot be resumed is closed without waiting on it (nothing would end it).
TEST(ThreadWaitRealTest, ResumeFailureClosesWithoutWaiting) {
  RealThreads threads({Answer::NOT_A_THREAD});
  threads.run(0);
  threads.expectAnsweredHandleClosed();
  EXPECT_EQ(threads.pendingCalls, 0u);
}

// No thread from the host: no Windows call is made (the last error stays as it was, where a
// resume or close of a null handle would change it) and nothing is processed.
TEST(ThreadWaitRealTest, NullHandleMakesNoWindowsCall) {
  RealThreads threads({Answer::NOTHING});
  threads.run(0);
  EXPECT_EQ(GetLastError(), kUntouchedError);
  EXPECT_EQ(threads.host.positions(), std::vector<uint32_t>{POS_START_THREAD});
}

#endif  // _WIN32

}  // namespace
