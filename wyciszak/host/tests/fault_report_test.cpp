// The fault reports' statuses and places. Each kind's one line and status, from what the
// observer saw to the report, is observation_test.cpp's table.
#include "wyciszak/host/verdict/fault_report.h"

#include <gtest/gtest.h>

#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/hex_word.h"

namespace {

// A report of this kind, of bad.dll.
FaultReport of(FaultReport::Kind kind) {
  FaultReport fault;
  fault.plugin = "bad.dll";
  fault.kind = kind;
  return fault;
}

// A report of this kind with its code, during a request on the host's thread.
FaultReport during(FaultReport::Kind kind, uint32_t code, uint32_t request, unsigned line) {
  FaultReport fault = of(kind);
  fault.code = code;
  fault.inRequest = true;
  fault.request = request;
  fault.line = line;
  return fault;
}

// A call that came back with the stack moved, or with the host's stack written over, names the
// plug-in and the request, and says what the export must be.
TEST(FaultReport, TheStackAfterACall) {
  struct Case {
    FaultReport fault;
    const char* line;
  };
  const Case cases[] = {
      // The export left its argument on the stack, or took one too many off.
      {during(FaultReport::STACK_OFF, 4, 40000, 2),
       "plug-in fault: bad.dll returned with the stack 4 bytes off: `_IMessageProc@4` must be "
       "stdcall, `WYC_STDCALL` during request 40000 (line 2)"},
      {during(FaultReport::STACK_OFF, 8, 20001, 0),
       "plug-in fault: bad.dll returned with the stack 8 bytes off: `_IMessageProc@4` must be "
       "stdcall, `WYC_STDCALL` during request 20001"},
      {during(FaultReport::HOST_STACK_WRITTEN, 0, 40000, 2),
       "plug-in fault: bad.dll wrote over the host's stack (the request's record or the frames "
       "that called it) during request 40000 (line 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(describeFault(c.fault), c.line);
    EXPECT_EQ(faultStatus(c.fault), EXIT_PLUGIN_FAULT);
  }
}

// Every status a fault ends with is one of its own: not a run's 0, 1 or 2.
TEST(FaultReport, NoFaultEndsLikeARun) {
  for (int kind = FaultReport::EXCEPTION; kind <= FaultReport::REACHED_HOST; ++kind) {
    const int status = faultStatus(of(static_cast<FaultReport::Kind>(kind)));
    EXPECT_GT(status, EXIT_BAD_SCENARIO) << kind;
  }
}

// Each kind's words name only parts the report fills in (a misspelt {name} would be printed as
// it is), and each kind is listed in its own place.
TEST(FaultReport, EveryKindsWordsAreFilledIn) {
  ASSERT_EQ(kFaultKindCount, static_cast<uint32_t>(FaultReport::REACHED_HOST) + 1);
  for (uint32_t kind = 0; kind < kFaultKindCount; ++kind) {
    SCOPED_TRACE(kFaultKinds[kind].name);
    EXPECT_EQ(kFaultKinds[kind].kind, static_cast<FaultReport::Kind>(kind));
    FaultReport fault = during(kFaultKinds[kind].kind, 7, 40000, 2);
    fault.how = "how";
    fault.where = "bad.dll+0x10";
    fault.program = "ping.exe";
    fault.threadStart = "bad.dll+0x20";
    fault.timeoutMs = 2000;
    const std::string line = describeFault(fault);
    EXPECT_EQ(line.find_first_of("{}"), std::string::npos) << line;
    EXPECT_NE(line.find("bad.dll"), std::string::npos) << line;
  }
}

// A place is named by its module and offset, an address in no module as itself.
TEST(FaultReport, NamesAPlaceByItsModule) {
  EXPECT_EQ(faultPlace("Wyciszak.dll", 0x10000000, 0x100015B7), "Wyciszak.dll+0x15b7");
  EXPECT_EQ(faultPlace("", 0, 0x1234), "0x00001234");
}

// A number is shown with zeros up to its width and never cut to it: a thread or process id
// past 0xFFFF keeps all its digits.
TEST(FaultReport, HexWordsKeepEveryDigit) {
  EXPECT_EQ(hexWord(0x2A0, 4), "0x02A0");
  EXPECT_EQ(hexWord(0x12345, 4), "0x12345");
  EXPECT_EQ(hexWord(0, 8), "0x00000000");
  EXPECT_EQ(hexWord(0xFFFFFFFF, 8), "0xFFFFFFFF");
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
