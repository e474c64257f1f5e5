// The built Wyciszak.dll on the Windows loader: loaded, resolved by its export name, driven
// through a start and a stop with the fake host, and unloaded; and loaded and unloaded as a
// host that reloads its plug-ins does, which must leave the process as it found it. Every
// plug-in DLL the project builds is also loaded away from its preferred base, as Windows
// does with a DLL that allows it, and must work there as it does at home.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format_cases.h"
#include "plugin_dlls.h"
#include "plugins/test_requests.h"
#include "wyciszak/plugin/settings.h"
#include "wyciszak/plugin/version.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/testing/fake_host.h"
#include "wyciszak/testing/programmed_host.h"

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
  EXPECT_STREQ(fromWord<const char>(call(30012)), WYC_VERSION_TEXT);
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

// Where a DLL asks to be loaded: the image base and size its PE header gives; zeros when the
// file cannot be read as a 32-bit image.
struct PreferredPlace {
  uintptr_t base = 0;
  size_t size = 0;
};

PreferredPlace preferredPlace(const std::string& path) {
  PreferredPlace place;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return place;
  unsigned char head[1024] = {};
  const size_t length = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS32 nt;
  if (length < sizeof dos) return place;
  std::memcpy(&dos, head, sizeof dos);
  if (dos.e_lfanew < 0 || static_cast<size_t>(dos.e_lfanew) + sizeof nt > length) return place;
  std::memcpy(&nt, head + dos.e_lfanew, sizeof nt);
  if (nt.Signature != IMAGE_NT_SIGNATURE ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    return place;
  }
  place.base = nt.OptionalHeader.ImageBase;
  place.size = nt.OptionalHeader.SizeOfImage;
  return place;
}

// What a plug-in did on its start sequence and one message, in terms that do not depend on
// where it was loaded: answers (texts read out), and each host call's position, code, cell
// and texts.
struct Played {
  std::vector<std::string> answers;
  std::vector<std::string> calls;
  uint32_t messageAnswer = 0;
  uint32_t messageFlags = 0;
  std::vector<HostCall> messageSends;  // the sends the message made
};

std::string describe(const HostCall& call) {
  std::string line = "position " + std::to_string(call.position);
  if (call.position == POS_SEND || call.position == POS_SEND_TO) {
    line += " code " + std::to_string(call.code());
  } else if (call.position == POS_GET_CELL || call.position == POS_SET_CELL) {
    for (size_t i = 0; i < 3; ++i) line += " " + std::to_string(call.args[i]);
  }
  for (const std::string& text : call.texts) line += " \"" + text + "\"";
  return line;
}

// Plays the identification queries, the start sequence and a chat message from "jan" on
// network 3, who is ignored, with every plug-in's option on (the notice, hello's quote).
Played play(MessageProc proc) {
  constexpr uint32_t kHelloQuoteColumn = 424201;  // examples/hello-plugin
  FakeHost host;
  host.contactRows[{3, "jan"}] = 17;
  host.cells[{TABLE_CONTACTS, 17, COL_IGNORE}] = 1;
  host.cells[{TABLE_CONFIG, 0, COL_SHOW_NOTICE}] = 1;
  host.cells[{TABLE_CONFIG, 0, kHelloQuoteColumn}] = 1;
  host.enabledLogLevels = {256};
  Played played;
  Request request;
  for (uint32_t code : {30010u, 30011u, 30012u, 30013u, 30016u, 30017u}) {
    const uint32_t answer = proc(&initRequest(request, code, 0, 0).header);
    const bool text = code == RQ_VERSION || code == RQ_IDENT_30013 || code == RQ_IDENT_30016;
    played.answers.push_back(text && answer != 0 ? fromWord<const char>(answer)
                                                 : std::to_string(answer));
  }
  for (uint32_t code : {RQ_START, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE}) {
    played.answers.push_back(
        std::to_string(proc(&initRequest(request, code, toWord(host.api()), 0).header)));
  }
  const size_t beforeMessage = host.calls.size();
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.network = 3;
  message.sender = "jan";
  message.body = "hej";
  played.messageAnswer =
      proc(&initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0).header);
  played.messageFlags = message.flags;
  for (size_t i = 0; i < host.calls.size(); ++i) {
    played.calls.push_back(describe(host.calls[i]));
    if (i >= beforeMessage && host.calls[i].position == POS_SEND) {
      played.messageSends.push_back(host.calls[i]);
    }
  }
  return played;
}

// What a plug-in's message must give in play(): its answer and flags, and the code and text
// of the last request it sends.
struct MessageOutcome {
  const char* dll;
  uint32_t answer;
  uint32_t flags;
  uint32_t lastCode;
  const char* lastText;
};

const MessageOutcome kMessageOutcomes[] = {
    {"Wyciszak.dll", 2, MESSAGE_SUPPRESSED, RQ_SHOW_NOTICE, "jan cos wysyla!\nhej"},
    {"hello.dll", 0, 0, RQ_LOG, "hello: jan (network 3) wrote \"hej\""},
};

class RelocatedDll : public ::testing::TestWithParam<const char*> {};

// A DLL loaded away from its preferred base works as it does there: every address in its code
// and data was relocated. One built without relocations fails to load there, and one whose
// relocations are not applied faults on its first use of a pointer it holds (the stored
// interface, a table of texts).
TEST_P(RelocatedDll, WorksAwayFromItsPreferredBase) {
  const std::string path = besideThisProgram(GetParam());
  const PreferredPlace place = preferredPlace(path);
  ASSERT_NE(place.base, 0u) << "no PE32 header in " << path;

  HMODULE module = nullptr;
  MessageProc proc = nullptr;
  loadPlugin(path, module, proc);
  if (HasFatalFailure()) return;
  const Played atHome = play(proc);
  ASSERT_TRUE(FreeLibrary(module));

  // The preferred place taken, the loader must put the DLL elsewhere.
  void* taken =
      VirtualAlloc(reinterpret_cast<void*>(place.base), place.size, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(taken), place.base) << "cannot reserve the base";
  loadPlugin(path, module, proc);
  if (!HasFatalFailure()) {
    EXPECT_NE(reinterpret_cast<uintptr_t>(module), place.base);
    const Played away = play(proc);
    EXPECT_EQ(away.answers, atHome.answers);
    EXPECT_EQ(away.calls, atHome.calls);
    EXPECT_EQ(away.messageAnswer, atHome.messageAnswer);
    EXPECT_EQ(away.messageFlags, atHome.messageFlags);
    for (const MessageOutcome& outcome : kMessageOutcomes) {
      if (std::strcmp(outcome.dll, GetParam()) != 0) continue;
      EXPECT_EQ(away.messageAnswer, outcome.answer);
      EXPECT_EQ(away.messageFlags, outcome.flags);
      ASSERT_FALSE(away.messageSends.empty());
      EXPECT_EQ(away.messageSends.back().code(), outcome.lastCode);
      EXPECT_EQ(away.messageSends.back().texts, std::vector<std::string>{outcome.lastText});
    }
    EXPECT_TRUE(FreeLibrary(module));
  }
  VirtualFree(taken, 0, MEM_RELEASE);
}

// Every plug-in DLL the build makes (WYC_PLUGIN_DLLS in CMakeLists.txt).
const char* const kPluginDlls[] = {WYC_PLUGIN_DLL_NAMES};

std::string testName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPluginDll, RelocatedDll, ::testing::ValuesIn(kPluginDlls), testName);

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
