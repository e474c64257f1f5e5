// writeLog and writeLogAt on arbitrary texts passed as values, never as the format: what
// reaches the host is at most 254 characters and a prefix of the full text. And one conversion
// of arbitrary flags, width, precision, length and value, which must reach the host as glibc's
// snprintf prints it, cut as a log line is.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"

namespace {

std::string gArrived;
int gSends = 0;

uint32_t WYC_STDCALL send(HostApi*, const void* record) {
  Request request;
  std::memcpy(&request, record, sizeof request);
  gArrived = fromWord<const char>(request.param1);
  ++gSends;
  return 7;
}

uint32_t gEnabled = 0;
uint32_t WYC_STDCALL logLevelEnabled(HostApi*, uint32_t) { return gEnabled; }

// One conversion built from the input, formatted by writeLog and by glibc's snprintf.
void checkOneConversion(FuzzedDataProvider& input) {
  std::string format = "<%";
  for (const char flag : {'-', '+', ' ', '#', '0'}) {
    if (input.ConsumeBool()) format += flag;
  }
  if (input.ConsumeBool()) format += std::to_string(input.ConsumeIntegralInRange(0, 300));
  if (input.ConsumeBool()) format += "." + std::to_string(input.ConsumeIntegralInRange(0, 400));
  static const char* const kIntegers[] = {"d", "i", "u", "o", "x", "X"};
  static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "z", "j", "t"};
  static const char* const kFloats[] = {"f", "F", "e", "E", "g", "G"};
  char expected[LOG_TEXT_CAPACITY];
  gArrived.clear();
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // an integer, as the length says
      const char* length = kLengths[input.ConsumeIntegralInRange<size_t>(0, 7)];
      format = format + length + kIntegers[input.ConsumeIntegralInRange<size_t>(0, 5)] + ">";
      if (std::strstr(format.c_str(), "ll") || std::strchr(format.c_str(), 'j')) {
        const long long value = input.ConsumeIntegral<long long>();
        std::snprintf(expected, sizeof expected, format.c_str(), value);
        writeLog(format.c_str(), value);
      } else {
        const long value = input.ConsumeIntegral<long>();  // int, long, size_t: 32 bits here
        std::snprintf(expected, sizeof expected, format.c_str(), value);
        writeLog(format.c_str(), value);
      }
      break;
    }
    case 1: {  // any double: its bits come from the input
      format = format + kFloats[input.ConsumeIntegralInRange<size_t>(0, 5)] + ">";
      uint64_t bits = input.ConsumeIntegral<uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      std::snprintf(expected, sizeof expected, format.c_str(), value);
      writeLog(format.c_str(), value);
      break;
    }
    case 2: {  // a text
      format += "s>";
      const std::string text = input.ConsumeRandomLengthString(300);
      std::snprintf(expected, sizeof expected, format.c_str(), text.c_str());
      writeLog(format.c_str(), text.c_str());
      break;
    }
    default: {  // a character
      format += "c>";
      const int value = input.ConsumeIntegral<unsigned char>();
      std::snprintf(expected, sizeof expected, format.c_str(), value);
      writeLog(format.c_str(), value);
      break;
    }
  }
  if (gArrived != expected) {
    std::fprintf(stderr, "format %s\n  glibc [%s]\n  log   [%s]\n", format.c_str(), expected,
                 gArrived.c_str());
  }
  CHECK(gArrived == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  static HostApiTable table = [] {
    HostApiTable t{};
    t.send = &send;
    t.logLevelEnabled = &logLevelEnabled;
    return t;
  }();
  HostApi host{&table};
  gHostApi = &host;

  const int form = input.ConsumeIntegralInRange(0, 4);
  if (form == 4) {
    gEnabled = 1;
    checkOneConversion(input);
    gHostApi = nullptr;
    return 0;
  }
  const uint32_t level = input.ConsumeIntegral<uint32_t>();
  gEnabled = input.ConsumeBool() ? 1 : 0;
  const std::string prefix = input.ConsumeRandomLengthString(300);
  const std::string text = input.ConsumeRemainingBytesAsString();
  // The values as the formatter sees them: each up to its first zero byte.
  const std::string full = std::string(prefix.c_str()) + "|" + text.c_str();

  gSends = 0;
  gArrived.clear();
  uint32_t result = 0;
  switch (form) {
    case 0:
      result = writeLog("%s|%s", prefix.c_str(), text.c_str());
      break;
    case 1:
      result = writeLogAt(level, "%s|%s", prefix.c_str(), text.c_str());
      break;
    case 2:
      result = host.writeLog("%s|%s", prefix.c_str(), text.c_str());
      break;
    default:
      result = host.writeLogAt(level, "%s|%s", prefix.c_str(), text.c_str());
      break;
  }
  const bool gated = form == 1 || form == 3;
  if (gated && gEnabled == 0) {
    CHECK(gSends == 0 && result == 0);
  } else {
    CHECK(gSends == 1 && result == 7);
    CHECK(gArrived == full.substr(0, LOG_TEXT_CAPACITY - 1));
  }
  gHostApi = nullptr;
  return 0;
}
