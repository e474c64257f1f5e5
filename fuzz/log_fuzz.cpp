// writeLog and writeLogAt on arbitrary texts passed as values, never as the format: what
// reaches the host is at most 254 characters and a prefix of the full text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "support/log.h"
#include "support/send.h"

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

  const int form = input.ConsumeIntegralInRange(0, 3);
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
