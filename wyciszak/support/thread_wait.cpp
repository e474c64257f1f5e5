#include "wyciszak/support/thread_wait.h"

#include "wyciszak/platform/platform.h"

void HostApi::runThreadAndWait(void* security, uint32_t stackSize, ThreadRoutine routine,
                               void* argument, uint32_t creationFlags, uint32_t* threadId) {
  void* const thread =
      operations->startThread(this, security, stackSize, routine, argument,
                              creationFlags | platform::CREATE_SUSPENDED_FLAG, threadId);
  if (thread == nullptr) return;
  // A thread that cannot be resumed would never end, and a wait that fails would fail again
  // on every slice: both end the waiting instead of holding the caller for good.
  if (platform::resumeThread(thread) != platform::RESUME_ERROR) {
    for (;;) {
      const uint32_t answer = platform::waitForObject(thread, THREAD_WAIT_SLICE_MS, true);
      if (answer == platform::WAIT_SIGNALLED || answer == platform::WAIT_ERROR) break;
      operations->processPending(this);
    }
  }
  platform::closeHandle(thread);
}
