// The fault reports' statuses and places. Each kind's one line and status, from what the
// observer saw to the report, is observation_test.cpp's table.
#include "wyciszak/host/verdict/fault_report.h"

#include <gtest/gtest.h>

#include "wyciszak/host/verdict/exit_status.h"

namespace {

// A report of this kind, of bad.dll.
FaultReport of(FaultReport::Kind kind) {
  FaultReport fault;
  fault.plugin = "bad.dll";
  fault.kind = kind;
  return fault;
}

// Every status a fault ends with is one of its own: not a run's 0, 1 or 2.
TEST(FaultReport, NoFaultEndsLikeARun) {
  for (int kind = FaultReport::EXCEPTION; kind <= FaultReport::HEAP_LEAK; ++kind) {
    const int status = faultStatus(of(static_cast<FaultReport::Kind>(kind)));
    EXPECT_GT(status, EXIT_BAD_SCENARIO) << kind;
  }
}

// A place is named by its module and offset, an address in no module as itself.
TEST(FaultReport, NamesAPlaceByItsModule) {
  EXPECT_EQ(faultPlace("Wyciszak.dll", 0x10000000, 0x100015B7), "Wyciszak.dll+0x15b7");
  EXPECT_EQ(faultPlace("", 0, 0x1234), "0x00001234");
}

// A time limit is said to the millisecond, as --timeout takes it: a limit under a second is no
// "0 s".
TEST(FaultReport, SaysTheTimeLimitAsGiven) {
  struct Case {
    uint32_t milliseconds;
    const char* said;
  };
  const Case cases[] = {{10000, "10 s"}, {1500, "1.5 s"}, {100, "0.1 s"},   {90, "0.09 s"},
                        {50, "0.05 s"},  {1, "0.001 s"},  {2250, "2.25 s"}, {86400000, "86400 s"}};
  for (const Case& c : cases) {
    FaultReport fault = of(FaultReport::TIMEOUT);
    fault.timeoutMs = c.milliseconds;
    EXPECT_NE(describeFault(fault).find("bad.dll did not return within " + std::string(c.said)),
              std::string::npos)
        << describeFault(fault);
  }
}

}  // namespace
