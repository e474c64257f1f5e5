#include "wyciszak/host/judge/replica_thread_windows.h"

#include <cstring>
#include <ostream>

namespace {
// What may wait unread before the pipe's reader waits in turn.
constexpr size_t kUnreadLimit = 4 * 1024 * 1024;
}  // namespace

bool ReplicaThread::start(std::FILE* scenario, std::streambuf& transcript, std::streambuf& errors,
                          const ReplicaRun& run) {
  scenario_ = scenario;
  transcript_ = &transcript;
  errors_ = &errors;
  run_ = run;
  thread_ = CreateThread(nullptr, 1024 * 1024, &main, this, 0, nullptr);
  return thread_ != nullptr;
}

void ReplicaThread::push(const char* bytes, size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  // The replay reads to the journal's end whatever comes of it, so this wait always ends.
  moved_.wait(hold, [&] { return bytes_.size() - at_ < kUnreadLimit; });
  bytes_.append(bytes, count);
  moved_.notify_all();
}

void ReplicaThread::finish() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    moved_.notify_all();
  }
  if (thread_ == nullptr) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

size_t ReplicaThread::readSome(void* context, char* buffer, size_t capacity) {
  auto& self = *static_cast<ReplicaThread*>(context);
  std::unique_lock<std::mutex> hold(self.lock_);
  self.moved_.wait(hold, [&] { return self.at_ < self.bytes_.size() || self.closed_; });
  const size_t count = std::min(capacity, self.bytes_.size() - self.at_);
  std::memcpy(buffer, self.bytes_.data() + self.at_, count);
  self.at_ += count;
  // Half of what is held read: the rest moved to the front, so that it stays bounded.
  if (self.at_ > kUnreadLimit / 2) {
    self.bytes_.erase(0, self.at_);
    self.at_ = 0;
  }
  self.moved_.notify_all();
  return count;
}

DWORD WINAPI ReplicaThread::main(void* context) {
  auto& self = *static_cast<ReplicaThread*>(context);
  JournalReader journal(&readSome, &self);
  LineReader scenario(self.scenario_, LineReader::BY_BLOCK);
  std::ostream out(self.transcript_);
  std::ostream err(self.errors_);
  try {
    self.outcome_ = playReplica(journal, scenario, out, err, self.run_);
  } catch (const std::exception& failure) {
    self.outcome_.broken =
        std::string("the judge's copy of the messenger failed: ") + failure.what();
  }
  out.flush();
  err.flush();
  // Whatever else comes is read and dropped, so that the pipe's reader never waits for it.
  char block[4096];
  while (readSome(&self, block, sizeof block) != 0) {
  }
  return 0;
}
