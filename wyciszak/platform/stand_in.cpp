/*
 * Answers the platform calls from one shared state and records each call's count and arguments
 * there, so a test sets answers first and reads the records afterwards.
 */
#include "wyciszak/platform/stand_in.h"

#include "wyciszak/platform/platform.h"

namespace platform {

StandIn& standIn() {
  static StandIn state;
  return state;
}

uint32_t lastError() { return standIn().lastError; }

uint32_t resumeThread(void* thread) {
  StandIn& s = standIn();
  ++s.resumeCalls;
  s.lastHandle = thread;
  return s.resumeAnswer;
}

uint32_t waitForObject(void* handle, uint32_t milliseconds, bool alertable) {
  StandIn& s = standIn();
  // The old count picks the answer: with two scripted, the third wait gets waitAnswerAfterScript.
  const int index = s.waitCalls++;
  s.lastHandle = handle;
  s.lastWaitMilliseconds = milliseconds;
  s.lastWaitAlertable = alertable;
  return index < s.waitAnswerCount ? s.waitAnswers[index] : s.waitAnswerAfterScript;
}

void closeHandle(void* handle) {
  StandIn& s = standIn();
  ++s.closeCalls;
  s.lastHandle = handle;
}

}  // namespace platform
