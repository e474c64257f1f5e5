// The headers as C reads them (c_api.c, compiled as C11) against C++: the same support
// functions by the same names, the same constants, and calls from C through the host's table
// and into the support library that reach the host as C++'s do.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wyciszak/protocol.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/items.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"
#include "wyciszak/testing/fake_host.h"

using CFunction = void (*)();

extern "C" {
// Both sides expand the same lists (c_api.def, requests.def), so row i is the same name in each.
extern const CFunction kCFunctions[];
extern const uint32_t kCConstants[];
uint32_t cSendLog(HostApi* api, const char* text, uint32_t level);
uint32_t cWriteLog(const char* name, int value);
}

namespace {

// Each function C calls by a name is the C++ function of that name, in the order of c_api.def.
TEST(CApi, FunctionsAreTheLibrarysOwn) {
  struct Row {
    const char* name;
    CFunction function;
  };
  const std::vector<Row> rows = {
#define WYC_C_FUNCTION(name) {#name, reinterpret_cast<CFunction>(&name)},
#define WYC_C_CONSTANT(name)
#include "c_api.def"
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(kCFunctions[i], rows[i].function) << rows[i].name;
  }
}

// Every request code and constant has in C, as a 32-bit word, the value it has in C++.
TEST(CApi, ConstantsHaveTheirValues) {
  struct Row {
    const char* name;
    uint32_t value;
  };
  const std::vector<Row> rows = {
#define WYC_REQUEST(NAME, code, shown, RECORD, ANSWER, TEXT) {#NAME, NAME},
#include "wyciszak/protocol/requests.def"
#define WYC_C_FUNCTION(name)
#define WYC_C_CONSTANT(name) {#name, static_cast<uint32_t>(name)},
#include "c_api.def"
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(kCConstants[i], rows[i].value) << rows[i].name;
  }
}

// A record C builds, sent through the table C declares, reaches the host whole, under the
// host's calling convention: the answer comes back and the stack is left as it was.
TEST(CApi, SendsThroughTheHostsTable) {
  FakeHost host;
  host.sendAnswer = 0xC0DE0002;
  EXPECT_EQ(cSendLog(host.api(), "from C", 7), 0xC0DE0002u);
  const std::vector<HostCall> sent = host.sent(RQ_LOG);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].half(0), sizeof(Request));
  EXPECT_EQ(sent[0].word(26), 7u);
  EXPECT_EQ(sent[0].texts.at(0), "from C");
}

// A variadic support function called from C formats its values as from C++.
TEST(CApi, WritesLogLinesThroughTheLibrary) {
  FakeHost host;
  host.enabledLogLevels = {LOG_DEFAULT_LEVEL};
  gHostApi = host.api();
  cWriteLog("answer", -42);
  gHostApi = nullptr;
  const std::vector<HostCall> lines = host.sent(RQ_LOG);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].texts.at(0), "answer is -42");
  EXPECT_EQ(lines[0].word(26), LOG_DEFAULT_LEVEL);
}

}  // namespace
