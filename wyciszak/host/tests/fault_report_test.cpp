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

}  // namespace
