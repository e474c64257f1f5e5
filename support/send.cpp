#include "support/send.h"

#include <cstdio>

#include "platform/platform.h"

uint32_t HostApi::sendRequest(uint32_t code, uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, param1, param2);
  return operations->send(this, &request);
}

uint32_t HostApi::sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3,
                                   uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, word2, word3, param1, param2);
  return operations->send(this, &request);
}

uint32_t HostApi::sendRequestTo(uint32_t code, uint32_t target, uint32_t param1,
                                uint32_t param2) {
  if (target == 0) target = operations->defaultTarget(this);
  Request request;
  initRequest(request, code, param1, param2);
  return operations->sendTo(this, target, &request);
}

uint32_t HostApi::sendRecord(const void* record) { return operations->send(this, record); }

uint32_t HostApi::writeLogV(uint32_t level, const char* format, va_list args) {
  char text[LOG_TEXT_CAPACITY];
  std::vsnprintf(text, sizeof text, format, args);
  // The Windows runtime's formatter leaves a full buffer unterminated; this zero makes the
  // cut the same on every runtime.
  text[LOG_TEXT_CAPACITY - 1] = '\0';
  return sendRequest(RQ_LOG, toWord(text), level);
}

uint32_t HostApi::writeLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const uint32_t result = writeLogV(LOG_DEFAULT_LEVEL, format, args);
  va_end(args);
  return result;
}

uint32_t HostApi::writeLogAt(uint32_t level, const char* format, ...) {
  if (operations->logLevelEnabled(this, level) == 0) return 0;
  va_list args;
  va_start(args, format);
  const uint32_t result = writeLogV(level, format, args);
  va_end(args);
  return result;
}

uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2) {
  return gHostApi->sendRequest(code, param1, param2);
}

uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                          uint32_t param2) {
  return gHostApi->sendRequestWords(code, word2, word3, param1, param2);
}

uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2) {
  return gHostApi->sendRequestTo(code, target, param1, param2);
}

uint32_t sendRecord(const void* record) { return gHostApi->sendRecord(record); }

// Calls the table directly, because sendRequestTo builds its own Request and would replace target
// 0.
uint32_t sendRecordTo(uint32_t target, const void* record) {
  return gHostApi->operations->sendTo(gHostApi, target, record);
}

// The third parameter needs a RequestEx, which then travels as a ready-made record. It ends with
// this frame, so its address is good only until the send returns.
uint32_t sendRequest234(uint32_t param1, uint32_t param2, uint32_t param3) {
  RequestEx request;
  initRequestEx(request, RQ_234, param1, param2, param3);
  return gHostApi->sendRecord(&request);
}

uint32_t sendRequest246(uint32_t param2, uint32_t param3) {
  RequestEx request;
  initRequestEx(request, RQ_246, 0, param2, param3);
  return gHostApi->sendRecord(&request);
}

uint32_t processHostPending() { return gHostApi->operations->processPending(gHostApi); }

uint32_t writeLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const uint32_t result = gHostApi->writeLogV(LOG_DEFAULT_LEVEL, format, args);
  va_end(args);
  return result;
}

uint32_t writeLogAt(uint32_t level, const char* format, ...) {
  if (gHostApi->operations->logLevelEnabled(gHostApi, level) == 0) return 0;
  va_list args;
  va_start(args, format);
  const uint32_t result = gHostApi->writeLogV(level, format, args);
  va_end(args);
  return result;
}

uint32_t logLastError() {
  const int32_t code = static_cast<int32_t>(platform::lastError());
  if (code == 0) return 0;
  return writeLog("E[%d] ...", code);
}
