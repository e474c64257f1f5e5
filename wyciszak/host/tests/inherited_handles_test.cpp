// A process started with createProcessInheriting holds the handles listed for it and none of
// the other inheritable handles of the process that started it: what lets the supervisor start
// the judge and the plug-in's process at the same time without the plug-in's process getting
// the judge's verdict pipe. The child is this program again, which writes a byte on each handle
// value it is told of, and ends before any test runs; what reaches each pipe tells which it held.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wyciszak/host/system/system_windows.h"

namespace {

// Set in the child only: the handle values it writes on.
constexpr char kWriteOn[] = "WYC_TEST_WRITE_ON";

const bool kStartedAsChild = [] {
  const char* values = std::getenv(kWriteOn);
  if (values == nullptr) return false;
  unsigned long listed = 0;
  unsigned long unlisted = 0;
  if (std::sscanf(values, "%lu %lu", &listed, &unlisted) != 2) ExitProcess(2);
  for (const unsigned long value : {listed, unlisted}) {
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)), "x", 1, &written, nullptr);
  }
  ExitProcess(0);
}();

// What came through a pipe once its writers are gone.
std::string drained(HANDLE read) {
  std::string bytes;
  char block[16];
  DWORD got = 0;
  while (ReadFile(read, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  return bytes;
}

TEST(InheritedHandles, OnlyTheListedOnesReachTheChild) {
  ASSERT_FALSE(kStartedAsChild);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE listedRead = nullptr;
  HANDLE listedWrite = nullptr;
  HANDLE unlistedRead = nullptr;
  HANDLE unlistedWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&listedRead, &listedWrite, &inheritable, 64));
  ASSERT_TRUE(CreatePipe(&unlistedRead, &unlistedWrite, &inheritable, 64));
  const std::string values = std::to_string(reinterpret_cast<uintptr_t>(listedWrite)) + " " +
                             std::to_string(reinterpret_cast<uintptr_t>(unlistedWrite));
  SetEnvironmentVariableA(kWriteOn, values.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const bool created = createProcessInheriting(self, L"\"" + std::wstring(self) + L"\"", 0, startup,
                                               {listedWrite, nullptr, listedWrite}, started);
  SetEnvironmentVariableA(kWriteOn, nullptr);
  ASSERT_TRUE(created) << windowsError(GetLastError());
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  CloseHandle(listedWrite);
  CloseHandle(unlistedWrite);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(drained(listedRead), "x");  // listed (twice, with a null among them): inherited
  EXPECT_EQ(drained(unlistedRead), "");
  CloseHandle(listedRead);
  CloseHandle(unlistedRead);
}

}  // namespace
