#include "wyciszak/host/system/process_threads_windows.h"

#include <tlhelp32.h>

#include <cstdint>
#include <cstring>

#include "wyciszak/host/system/system_windows.h"

namespace {

// SystemProcessInformation's records, in 32-bit words: the offset of the next process (0 for
// the last), its count of threads and its id; its threads follow it, each with its id.
constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr size_t kNextOffset = 0;
constexpr size_t kThreadCount = 4;
constexpr size_t kProcessId = 0x44;
constexpr size_t kThreadsOffset = 0xB8;
constexpr size_t kThreadSize = 0x40;
constexpr size_t kThreadId = 0x24;

uint32_t wordAt(const std::vector<char>& bytes, size_t at) {
  uint32_t word = 0;
  if (at + sizeof word <= bytes.size()) std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The same from a thread snapshot, where the system's list cannot be had.
std::vector<DWORD> fromSnapshot(DWORD processId) {
  std::vector<DWORD> threads;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == processId) threads.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return threads;
}

}  // namespace

std::vector<DWORD> threadsOfProcess(DWORD processId) {
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  static const auto query = exported<Query>(L"ntdll.dll", "NtQuerySystemInformation");
  std::vector<char> list(64 * 1024);
  LONG status = kLengthMismatch;
  for (int attempt = 0; query != nullptr && status == kLengthMismatch && attempt < 8; ++attempt) {
    ULONG needed = 0;
    status =
        query(kSystemProcessInformation, list.data(), static_cast<ULONG>(list.size()), &needed);
    if (status == kLengthMismatch)
      list.resize(needed > list.size() ? needed + 4096 : 2 * list.size());
  }
  if (query == nullptr || status < 0) return fromSnapshot(processId);
  std::vector<DWORD> threads;
  for (size_t at = 0; at + kThreadsOffset <= list.size();) {
    if (wordAt(list, at + kProcessId) == processId) {
      const uint32_t count = wordAt(list, at + kThreadCount);
      for (uint32_t index = 0; index < count; ++index) {
        const size_t thread = at + kThreadsOffset + index * kThreadSize;
        if (thread + kThreadSize > list.size()) break;
        threads.push_back(wordAt(list, thread + kThreadId));
      }
      break;
    }
    const uint32_t next = wordAt(list, at + kNextOffset);
    if (next == 0) break;
    at += next;
  }
  return threads;
}

namespace {

// NtQueryInformationThread: a thread's information of one class.
bool threadInformation(HANDLE thread, ULONG kind, void* into, ULONG size) {
  using Query = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  static const auto query = exported<Query>(L"ntdll.dll", "NtQueryInformationThread");
  return query != nullptr && query(thread, kind, into, size, nullptr) >= 0;
}

}  // namespace

bool threadStart(HANDLE thread, uint32_t& start) {
  constexpr ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
  ULONG_PTR address = 0;
  if (!threadInformation(thread, kThreadStartAddress, &address, sizeof address)) return false;
  start = static_cast<uint32_t>(address);
  return true;
}

bool threadEnvironment(HANDLE thread, uint32_t& block) {
  struct {
    LONG status;
    uint32_t teb;
    uint32_t rest[5];
  } basic{};
  if (!threadInformation(thread, 0 /* ThreadBasicInformation */, &basic, sizeof basic)) {
    return false;
  }
  block = basic.teb;
  return true;
}
