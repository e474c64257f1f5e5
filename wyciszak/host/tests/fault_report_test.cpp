// The fault reports: each case's one line and its exit status.
#include "wyciszak/host/verdict/fault_report.h"

#include <gtest/gtest.h>

#include "wyciszak/host/verdict/exit_status.h"

namespace {

FaultReport exception(uint32_t code, const char* where) {
  FaultReport fault;
  fault.plugin = "bad.dll";
  fault.code = code;
  fault.where = where;
  return fault;
}

FaultReport during(FaultReport fault, uint32_t request, unsigned line) {
  fault.inRequest = true;
  fault.request = request;
  fault.line = line;
  return fault;
}

FaultReport of(FaultReport::Kind kind, uint32_t code, const char* how) {
  FaultReport fault = exception(code, "");
  fault.kind = kind;
  fault.how = how;
  return fault;
}

// Each case names the plug-in or the place in it, says the request and line of the host's
// thread only for a fault on that thread, and ends with a status of its own.
TEST(FaultReport, EachCaseItsLineAndStatus) {
  FaultReport inSend = during(exception(0xC0000005, "wyciszak-host.exe+0x12acf"), 20100, 3);
  inSend.operation = "send";
  inSend.callSite = "bad.dll+0x11dd";
  FaultReport raised = during(exception(0xE0000001, "kernelbase.dll+0x12866"), 40000, 2);
  raised.callSite = "bad.dll+0x128e";
  FaultReport onThread = during(exception(0xC0000005, "bad.dll+0x13f5"), 20100, 65528);
  onThread.thread = 0x150;
  FaultReport inDllMain = of(FaultReport::DLLMAIN, 0xC0000005, "loading");
  inDllMain.where = "bad.dll+0x10c5";
  FaultReport unreadable = during(of(FaultReport::UNREADABLE_ANSWER, 0, ""), 30012, 0);
  unreadable.where = "bad.dll+0x3ffe";
  FaultReport timeout = during(of(FaultReport::TIMEOUT, 0, ""), 40000, 2);
  timeout.timeoutMs = 1500;
  FaultReport wholeSeconds = timeout;
  wholeSeconds.timeoutMs = 10000;
  FaultReport heapOnThread = of(FaultReport::HEAP_MISUSE, 0, "freed a block twice: ...");
  heapOnThread.thread = 0x150;
  struct Case {
    FaultReport fault;
    const char* line;
    int status;
  };
  const Case cases[] = {
      {during(exception(0xC0000005, "bad.dll+0x15b7"), 20100, 14),
       "plug-in fault: exception 0xC0000005 at bad.dll+0x15b7 during request 20100 (line 14)",
       EXIT_PLUGIN_FAULT},
      {during(exception(0xC0000094, "bad.dll+0x10"), 30012, 0),
       "plug-in fault: exception 0xC0000094 at bad.dll+0x10 during request 30012",
       EXIT_PLUGIN_FAULT},
      {exception(0xC0000005, "0x00001234"), "plug-in fault: exception 0xC0000005 at 0x00001234",
       EXIT_PLUGIN_FAULT},
      {during(exception(0xC00000FD, "bad.dll+0x14d6"), 40000, 2),
       "plug-in fault: stack overflow (exception 0xC00000FD) at bad.dll+0x14d6 during request "
       "40000 (line 2)",
       EXIT_STACK_OVERFLOW},
      {inSend,
       "plug-in fault: exception 0xC0000005 in the host's send, called at bad.dll+0x11dd during "
       "request 20100 (line 3)",
       EXIT_BAD_HANDOVER},
      {raised,
       "plug-in fault: exception 0xE0000001 at kernelbase.dll+0x12866, called at bad.dll+0x128e "
       "during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {onThread,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x13f5 on thread 0x0150 of the "
       "plug-in",
       EXIT_PLUGIN_FAULT},
      {during(of(FaultReport::ABORTED, 0, ""), 40000, 2),
       "plug-in fault: bad.dll aborted (abort, or std::terminate for an exception that left it) "
       "during request 40000 (line 2)",
       EXIT_PLUGIN_ABORTED},
      {during(of(FaultReport::ENDED_PROCESS, 0, "ExitProcess"), 40000, 2),
       "plug-in fault: bad.dll ended the process with status 0 (ExitProcess) during request "
       "40000 (line 2)",
       EXIT_PLUGIN_ENDED_PROCESS},
      {inDllMain,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x10c5 in the DllMain of bad.dll while "
       "loading",
       EXIT_DLLMAIN_FAULT},
      {unreadable,
       "plug-in fault: bad.dll answered with a text the host cannot read, at bad.dll+0x3ffe "
       "during request 30012",
       EXIT_BAD_HANDOVER},
      {timeout, "plug-in fault: bad.dll did not return within 1.5 s during request 40000 (line 2)",
       EXIT_TIMEOUT},
      {wholeSeconds,
       "plug-in fault: bad.dll did not return within 10 s during request 40000 (line 2)",
       EXIT_TIMEOUT},
      // The export left its argument on the stack, or took one too many off.
      {during(of(FaultReport::STACK_OFF, 4, ""), 40000, 2),
       "plug-in fault: bad.dll returned with the stack 4 bytes off: `_IMessageProc@4` must be "
       "stdcall, `WYC_STDCALL` during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {during(of(FaultReport::STACK_OFF, 8, ""), 20001, 0),
       "plug-in fault: bad.dll returned with the stack 8 bytes off: `_IMessageProc@4` must be "
       "stdcall, `WYC_STDCALL` during request 20001",
       EXIT_PLUGIN_FAULT},
      {during(of(FaultReport::HOST_STACK_WRITTEN, 0, ""), 40000, 2),
       "plug-in fault: bad.dll wrote over the host's stack (the request's record or the frames "
       "that called it) during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      // The heap's statuses as the numbers --help and the README give.
      {during(of(FaultReport::HEAP_MISUSE, 0, "freed a block twice: ..."), 40000, 2),
       "plug-in fault: bad.dll freed a block twice: ... during request 40000 (line 2)", 13},
      {heapOnThread,
       "plug-in fault: bad.dll freed a block twice: ... on thread 0x0150 of the plug-in", 13},
      {of(FaultReport::HEAP_LEAK, 0, "still held 1 block (16 bytes) when it was unloaded: ..."),
       "plug-in leak: bad.dll still held 1 block (16 bytes) when it was unloaded: ...", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(describeFault(c.fault), c.line);
    EXPECT_EQ(faultStatus(c.fault), c.status);
  }
}

// Every status a fault ends with is one of its own: not a run's 0, 1 or 2.
TEST(FaultReport, NoFaultEndsLikeARun) {
  for (int kind = FaultReport::EXCEPTION; kind <= FaultReport::HEAP_LEAK; ++kind) {
    const int status = faultStatus(of(static_cast<FaultReport::Kind>(kind), 0, ""));
    EXPECT_GT(status, EXIT_BAD_SCENARIO) << kind;
  }
}

// A place is named by its module and offset, an address in no module as itself.
TEST(FaultReport, NamesAPlaceByItsModule) {
  EXPECT_EQ(faultPlace("Wyciszak.dll", 0x10000000, 0x100015B7), "Wyciszak.dll+0x15b7");
  EXPECT_EQ(faultPlace("", 0, 0x1234), "0x00001234");
}

}  // namespace
