#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "wyciszak/host/system/process_threads_windows.h"

namespace {

DWORD WINAPI waitForEvent(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

bool listed(const std::vector<DWORD>& threads, DWORD id) {
  return std::find(threads.begin(), threads.end(), id) != threads.end();
}

// A process's threads as the system lists them: this one and one it started, gone once it has
// ended; no thread for a process that does not exist.
TEST(ProcessThreads, ListsEachThreadOfTheProcessWhileItRuns) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD started = 0;
  HANDLE thread = CreateThread(nullptr, 0, &waitForEvent, release, 0, &started);
  ASSERT_NE(thread, nullptr);
  const std::vector<DWORD> running = threadsOfProcess(GetCurrentProcessId());
  EXPECT_TRUE(listed(running, GetCurrentThreadId()));
  EXPECT_TRUE(listed(running, started));
  SetEvent(release);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(release);
  EXPECT_FALSE(listed(threadsOfProcess(GetCurrentProcessId()), started));
  EXPECT_TRUE(threadsOfProcess(0xFFFFFFF0u).empty());
}

}  // namespace
