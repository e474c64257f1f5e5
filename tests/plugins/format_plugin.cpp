// A plug-in that writes, on request, the log line of one row of the format table, so that a
// test program can hold the formatter's text inside a DLL built as plug-ins are against the
// table.
#include "../format_cases.h"
#include "test_requests.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/log.h"

namespace {

#define WYC_ROW(expected, ...) +[] { return writeLog(__VA_ARGS__); },
constexpr uint32_t (*kRows[])() = {WYC_FORMAT_CASES(WYC_ROW, WYC_ROW)};
#undef WYC_ROW
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  if (request->size < sizeof(Request)) return 0;
  const Request* full = reinterpret_cast<const Request*>(request);
  const uint32_t param1 = full->param1;
  switch (uint32_t{request->code}) {
    case RQ_START:
      gHostApi = fromWord<HostApi>(param1);
      return 1;
    case RQ_TEST_FORMAT_ROWS:
      return kRowCount;
    case RQ_TEST_FORMAT_ROW:
      return param1 < kRowCount ? kRows[param1]() : 0;
    default:
      return 0;
  }
}
