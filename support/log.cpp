#include "support/log.h"

#include <cstdio>

#include "platform/platform.h"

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
