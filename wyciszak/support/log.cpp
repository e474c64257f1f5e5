#include "wyciszak/support/log.h"

#include "wyciszak/support/format.h"

uint32_t HostApi::writeLogV(uint32_t level, const char* format, va_list args) {
  // The library's own formatter, not the C runtime's: it terminates the text within the
  // buffer, so a line longer than 254 characters arrives as its first 254.
  char text[LOG_TEXT_CAPACITY];
  formatTextV(text, sizeof text, format, args);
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
