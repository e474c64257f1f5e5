// The judge's copy of the messenger on a thread of its own (host/messenger/replica.h), fed with
// the journal's bytes as they come through the plug-in's process's pipe and, at the end, with
// those that process held: it writes the transcript the user gets.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <streambuf>
#include <string>

#include "wyciszak/host/messenger/replica.h"

class ReplicaThread {
 public:
  ReplicaThread() = default;
  ReplicaThread(const ReplicaThread&) = delete;
  ReplicaThread& operator=(const ReplicaThread&) = delete;

  /// Starts the replay of scenario (read here, from its start), writing to transcript and what
  /// the host reports of the scenario to errors.
  bool start(std::FILE* scenario, std::streambuf& transcript, std::streambuf& errors,
             const ReplicaRun& run);
  /// Bytes of the journal, in their order; waits while much of what came is still unread.
  void push(const char* bytes, size_t count);
  /// Nothing more comes: waits for the replay's end.
  void finish();
  /// How the replay ended, once finished.
  const ReplicaOutcome& outcome() const { return outcome_; }

 private:
  static DWORD WINAPI main(void* context);
  static size_t readSome(void* context, char* buffer, size_t capacity);

  std::FILE* scenario_ = nullptr;
  std::streambuf* transcript_ = nullptr;
  std::streambuf* errors_ = nullptr;
  ReplicaRun run_;
  HANDLE thread_ = nullptr;
  std::mutex lock_;
  std::condition_variable moved_;
  std::string bytes_;  // came and not yet read, from at_ on
  size_t at_ = 0;
  bool closed_ = false;
  ReplicaOutcome outcome_;
};
