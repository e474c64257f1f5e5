// The Linux stand-in for the platform calls: tests script its answers and read what it saw.
#pragma once

#include <cstdint>

namespace platform {

struct StandIn {
  static constexpr int kMaxScripted = 64;

  uint32_t lastError = 0;                   ///< what lastError() answers
  uint32_t resumeAnswer = 1;                ///< what resumeThread() answers
  uint32_t waitAnswers[kMaxScripted] = {};  ///< what successive waits answer ...
  int waitAnswerCount = 0;                  ///< ... how many are scripted
  uint32_t waitAnswerAfterScript = 0;       ///< answer once the script is used up

  int resumeCalls = 0;
  int waitCalls = 0;
  int closeCalls = 0;
  void* lastHandle = nullptr;
  uint32_t lastWaitMilliseconds = 0;
  bool lastWaitAlertable = false;
};

/// The stand-in's state; reset it by assigning StandIn{}.
StandIn& standIn();

}  // namespace platform
