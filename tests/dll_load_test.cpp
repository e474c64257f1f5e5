// The built Wyciszak.dll on the Windows loader: loaded, resolved by its export name, driven
// through a start and a stop with the fake host, and unloaded; and loaded and unloaded as a
// host that reloads its plug-ins does, which must leave the process as it found it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "protocol/chat_message.h"
#include "testing/fake_host.h"
#include "testing/programmed_host.h"
#include "tests/format_cases.h"
#include "tests/plugins/test_requests.h"

namespace {

using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);

std::string besideThisProgram(const char* name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1) + name;
}

// The DLL under test: the one built beside this program, or the one WYC_TEST_DLL names (to
// try another build of it).
std::string dllUnderTest() {
  const char* other = std::getenv("WYC_TEST_DLL");
  return other != nullptr && other[0] != '\0' ? other : besideThisProgram("Wyciszak.dll");
}

// Loads the DLL at path and resolves its export as the host does.
void loadPlugin(const std::string& path, HMODULE& module, MessageProc& proc) {
  module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
  proc = reinterpret_cast<MessageProc>(
      reinterpret_cast<void*>(GetProcAddress(module, "_IMessageProc@4")));
  ASSERT_NE(proc, nullptr);
}

class LoadedDll : public ::testing::Test {
 protected:
  void SetUp() override { loadPlugin(dllUnderTest(), module, proc); }
  void TearDown() override {
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }

  uint32_t call(uint32_t code, uint32_t param1 = 0) {
    Request request;
    initRequest(request, code, param1, 0);
    return proc(&request.header);
  }

  HMODULE module = nullptr;
  MessageProc proc = nullptr;
};

// Only the decorated name resolves: a host looking up any other spelling finds nothing.
TEST_F(LoadedDll, ExportsOnlyTheDecoratedName) {
  for (const char* name : {"IMessageProc", "IMessageProc@4", "_IMessageProc"}) {
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
  }
}

// The host's start sequence and stop through the real export and calling convention.
TEST_F(LoadedDll, AnswersTheHostThroughItsExport) {
  EXPECT_EQ(call(30010), 136u);
  EXPECT_EQ(call(30011), 656u);
  EXPECT_STREQ(fromWord<const char>(call(30012)), "0.0.0.1");
  EXPECT_STREQ(fromWord<const char>(call(30013)), "EX3");
  EXPECT_STREQ(fromWord<const char>(call(30016)), "msgs");
  EXPECT_EQ(call(30017), 0u);
  EXPECT_EQ(call(30014), 0u);  // not started yet: no host call

  FakeHost host;
  EXPECT_EQ(call(RQ_START, toWord(host.api())), 1u);
  EXPECT_EQ(call(30015), 0u);
  ASSERT_EQ(host.positions(), std::vector<uint32_t>{POS_SET_STATUS});
  EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{1});
  EXPECT_EQ(call(20020), 2u);
  EXPECT_EQ(call(RQ_STOP), 1u);
}

// What a load that leaks would use up, read without keeping anything.
struct ProcessUsage {
  DWORD firstFreeTls;     ///< the lowest free TLS index
  uintptr_t freshHandle;  ///< the value a new handle gets: the lowest free handle slot
  size_t privateBytes;    ///< committed private memory

  static ProcessUsage now() {
    ProcessUsage usage{};
    usage.firstFreeTls = TlsAlloc();
    TlsFree(usage.firstFreeTls);
    HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    usage.freshHandle = reinterpret_cast<uintptr_t>(probe);
    CloseHandle(probe);
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr;
         VirtualQuery(at, &region, sizeof region) == sizeof region && at + region.RegionSize > at;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
      if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
        usage.privateBytes += region.RegionSize;
      }
    }
    return usage;
  }
};

// What a reload cycle does with the loaded plug-in before it unloads it.
using DriveFn = void (*)(MessageProc proc, ProgrammedHost& host);

// Wyciszak.dll: the start sequence, then one message from an ignored contact with the notice
// on (the longest road).
void driveWyciszak(MessageProc proc, ProgrammedHost& host) {
  host.contactCell = 1;
  host.configCell = 1;
  Request request;
  for (uint32_t code : {RQ_START, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE}) {
    proc(&initRequest(request, code, toWord(&host.api), 0).header);
  }
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.sender = "jan";
  message.body = "hej";
  EXPECT_EQ(proc(&initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0).header), 2u);
  EXPECT_EQ(host.notices, 1u);
}

// The test plug-in: started, then every support operation once, floating-point log lines
// included.
void driveSupportPlugin(MessageProc proc, ProgrammedHost& host) {
  Request request;
  EXPECT_EQ(proc(&initRequest(request, RQ_START, toWord(&host.api), 0).header), 1u);
  EXPECT_EQ(proc(&initRequest(request, RQ_TEST_CALL_ALL, 0, 0).header), 1u);
}

// One cycle of a host that probes or reloads its plug-ins: load, drive, unload.
void loadDriveAndUnload(const std::string& path, DriveFn drive) {
  HMODULE module = nullptr;
  MessageProc proc = nullptr;
  loadPlugin(path, module, proc);
  if (::testing::Test::HasFatalFailure()) return;
  ProgrammedHost host;
  drive(proc, host);
  ASSERT_TRUE(FreeLibrary(module));
}

/// A plug-in the reload test cycles.
struct ReloadedPlugin {
  const char* name;
  std::string (*path)();
  DriveFn drive;
};

void PrintTo(const ReloadedPlugin& plugin, std::ostream* out) { *out << plugin.name; }

class ReloadedDll : public ::testing::TestWithParam<ReloadedPlugin> {};

// Each load and unload gives back its TLS slot, its handles and its memory: a DLL that
// carries a runtime keeping any of them ends the host after about a thousand reloads. The
// test's process then exits with status 0: nothing of an unloaded DLL runs at its exit.
TEST_P(ReloadedDll, LeavesNoTlsSlotHandleOrMemoryBehind) {
  constexpr int kCycles = 2000;
  constexpr int kCheckEvery = 100;
  constexpr uintptr_t kHandleSlack = 4 * 4;  // handle values step by 4
  constexpr size_t kMemorySlack = 256 * 1024;
  // Under Wine the process grows once within its first few hundred loads (one handle and
  // about 3 MB, with this DLL, which allocates nothing), so handles and memory are counted
  // from here on; a leak grows with every cycle.
  constexpr int kSettledAfter = 500;
  const std::string path = GetParam().path();
  const ProcessUsage first = ProcessUsage::now();
  ProcessUsage settled = first;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    loadDriveAndUnload(path, GetParam().drive);
    if (HasFatalFailure()) return;
    if (cycle == kSettledAfter) settled = ProcessUsage::now();
    if (cycle % kCheckEvery != 0) continue;
    // Checked on the way, so that a leak is reported before it ends the process.
    const ProcessUsage now = ProcessUsage::now();
    SCOPED_TRACE("after " + std::to_string(cycle) + " cycles");
    ASSERT_EQ(now.firstFreeTls, first.firstFreeTls);
    if (cycle <= kSettledAfter) continue;
    ASSERT_LE(now.freshHandle, settled.freshHandle + kHandleSlack);
    ASSERT_LE(now.privateBytes, settled.privateBytes + kMemorySlack);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, ReloadedDll,
    ::testing::Values(ReloadedPlugin{"Wyciszak", &dllUnderTest, &driveWyciszak},
                      ReloadedPlugin{"SupportPlugin",
                                     [] { return besideThisProgram("support_plugin.dll"); },
                                     &driveSupportPlugin}),
    [](const ::testing::TestParamInfo<ReloadedPlugin>& plugin) { return plugin.param.name; });

/// A row of the format table as the test program knows it.
struct ExpectedRow {
  const char* expected;
  const char* call;
};
#define WYC_ROW(expected, ...) {expected, #__VA_ARGS__},
const ExpectedRow kFormatRows[] = {WYC_FORMAT_CASES(WYC_ROW, WYC_ROW)};
#undef WYC_ROW

// Every row of the format table, formatted inside a DLL built as plug-ins are, reaches the
// host as the table says: the same text as in the portable tests, floating point included.
TEST(FormattingDll, WritesEveryRowAsTheTableSays) {
  HMODULE module = nullptr;
  MessageProc proc = nullptr;
  loadPlugin(besideThisProgram("format_plugin.dll"), module, proc);
  if (HasFatalFailure()) return;
  FakeHost host;
  Request request;
  proc(&initRequest(request, RQ_START, toWord(host.api()), 0).header);
  constexpr uint32_t kRows = sizeof kFormatRows / sizeof kFormatRows[0];
  ASSERT_EQ(proc(&initRequest(request, RQ_TEST_FORMAT_ROWS, 0, 0).header), kRows);
  for (uint32_t row = 0; row < kRows; ++row) {
    SCOPED_TRACE(kFormatRows[row].call);
    host.calls.clear();
    proc(&initRequest(request, RQ_TEST_FORMAT_ROW, row, 0).header);
    const std::vector<HostCall> sent = host.sent(RQ_LOG);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].texts, std::vector<std::string>{kFormatRows[row].expected});
  }
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
