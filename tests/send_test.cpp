#include "wyciszak/support/send.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wyciszak/platform/platform.h"
#include "wyciszak/support/log.h"
#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/fake_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "wyciszak/platform/stand_in.h"
#endif

namespace {

constexpr uint32_t kAnswer = 0xC0DE0001;

/// The two forms of an operation: on a given object, or free through gHostApi.
enum class Form { kOperation, kFree };

const char* nameOf(Form form) { return form == Form::kOperation ? "operation" : "free"; }

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.sendAnswer = kAnswer;
    bystander.allowOnly({});
  }
  void TearDown() override {
    gHostApi = nullptr;
#ifndef _WIN32
    platform::standIn() = platform::StandIn{};
#endif
  }

  // The object the call goes to. The operation form is called on host while gHostApi holds
  // another object, which must see nothing; the free form finds host in gHostApi.
  HostApi& use(Form form) {
    gHostApi = form == Form::kOperation ? bystander.api() : host.api();
    return *host.api();
  }

  FakeHost host;
  FakeHost bystander;
};

/// One sending call and the one record it must hand to the host.
struct SendCase {
  const char* name;
  Form form;
  std::function<uint32_t(HostApi&)> call;
  uint32_t position;
  std::vector<uint32_t> leadingArgs;  // sendTo: the target
  std::vector<uint8_t> record;
};

// A record a caller built by hand, of a size no initialiser makes.
const uint8_t kOwnRecord[12] = {LE16(12), LE32(77), LE32(0x01020304), LE16(0xBEEF)};

std::vector<SendCase> sendCases() {
  const std::vector<uint8_t> request = {
      LE16(30),          // size
      LE32(7777),        // code (one the fake host reads nothing behind)
      LE32(0),           // headerWord1
      LE32(0),           // headerWord2
      LE32(0),           // headerWord3
      LE32(0),           // headerWord4
      LE32(7),           // param1
      LE32(0x11223344),  // param2
  };
  const std::vector<uint8_t> words = {
      LE16(30),          // size
      LE32(7778),        // code
      LE32(0),           // headerWord1
      LE32(0xAABBCCDD),  // headerWord2 = word2
      LE32(0x55667788),  // headerWord3 = word3
      LE32(0),           // headerWord4
      LE32(9),           // param1
      LE32(0xFFFFFFFF),  // param2
  };
  const std::vector<uint8_t> ownRecord(kOwnRecord, kOwnRecord + sizeof kOwnRecord);
  const std::vector<uint8_t> request234 = {
      LE16(34),   // size
      LE32(234),  // code
      LE32(0),    // headerWord1
      LE32(0),    // headerWord2
      LE32(0),    // headerWord3
      LE32(0),    // headerWord4
      LE32(1),    // param1
      LE32(2),    // param2
      LE32(3),    // param3
  };
  const std::vector<uint8_t> request246 = {
      LE16(34),          // size
      LE32(246),         // code
      LE32(0),           // headerWord1
      LE32(0),           // headerWord2
      LE32(0),           // headerWord3
      LE32(0),           // headerWord4
      LE32(0),           // param1: always 0
      LE32(0x80000000),  // param2
      LE32(0x7FFFFFFF),  // param3
  };
  std::vector<SendCase> cases;
  for (Form form : {Form::kOperation, Form::kFree}) {
    const bool onObject = form == Form::kOperation;
    cases.push_back({"sendRequest",
                     form,
                     [onObject](HostApi& api) {
                       return onObject ? api.sendRequest(7777, 7, 0x11223344)
                                       : sendRequest(7777, 7, 0x11223344);
                     },
                     POS_SEND,
                     {},
                     request});
    cases.push_back({"sendRequestWords",
                     form,
                     [onObject](HostApi& api) {
                       return onObject ? api.sendRequestWords(7778, 0xAABBCCDD, 0x55667788, 9, ~0u)
                                       : sendRequestWords(7778, 0xAABBCCDD, 0x55667788, 9, ~0u);
                     },
                     POS_SEND,
                     {},
                     words});
    cases.push_back({"sendRequestTo a given target",
                     form,
                     [onObject](HostApi& api) {
                       return onObject ? api.sendRequestTo(7777, 0x900, 7, 0x11223344)
                                       : sendRequestTo(7777, 0x900, 7, 0x11223344);
                     },
                     POS_SEND_TO,
                     {0x900},
                     request});
    cases.push_back({"sendRecord",
                     form,
                     [onObject](HostApi& api) {
                       return onObject ? api.sendRecord(kOwnRecord) : sendRecord(kOwnRecord);
                     },
                     POS_SEND,
                     {toWord(kOwnRecord)},
                     ownRecord});
  }
  cases.push_back({"sendRecordTo target 0",
                   Form::kFree,
                   [](HostApi&) { return sendRecordTo(0, kOwnRecord); },
                   POS_SEND_TO,
                   {0, toWord(kOwnRecord)},
                   ownRecord});
  cases.push_back({"sendRecordTo a target",
                   Form::kFree,
                   [](HostApi&) { return sendRecordTo(0xFFFFFFFF, kOwnRecord); },
                   POS_SEND_TO,
                   {0xFFFFFFFF, toWord(kOwnRecord)},
                   ownRecord});
  cases.push_back({"sendRequest234",
                   Form::kFree,
                   [](HostApi&) { return sendRequest234(1, 2, 3); },
                   POS_SEND,
                   {},
                   request234});
  cases.push_back({"sendRequest246",
                   Form::kFree,
                   [](HostApi&) { return sendRequest246(0x80000000, 0x7FFFFFFF); },
                   POS_SEND,
                   {},
                   request246});
  return cases;
}

// Every sending form hands exactly one record, byte for byte, to the right position of the
// right object, and hands the host's answer back unchanged; the caller's own record goes
// unchanged, at its own address, and a nonzero target needs no default target.
TEST_F(SendTest, EachFormSendsItsRecord) {
  for (const SendCase& c : sendCases()) {
    SCOPED_TRACE(std::string(c.name) + ", " + nameOf(c.form));
    host.calls.clear();
    EXPECT_EQ(c.call(use(c.form)), kAnswer);
    ASSERT_EQ(host.positions(), std::vector<uint32_t>{c.position});
    const HostCall& sent = host.calls[0];
    EXPECT_EQ(std::vector<uint32_t>(sent.args.begin(), sent.args.begin() + c.leadingArgs.size()),
              c.leadingArgs);
    EXPECT_EQ(sent.record, c.record);
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// A target of 0 is replaced by the host's default target, asked exactly once and passed on
// unexamined (0 included); the record is the plain request.
TEST_F(SendTest, TargetZeroAsksForTheDefaultTarget) {
  for (Form form : {Form::kOperation, Form::kFree}) {
    for (uint32_t defaultTarget : {0x4321u, 0u}) {
      SCOPED_TRACE(std::string(nameOf(form)) + ", default " + std::to_string(defaultTarget));
      host.calls.clear();
      host.defaultTargetAnswer = defaultTarget;
      HostApi& api = use(form);
      const uint32_t answer =
          form == Form::kOperation ? api.sendRequestTo(5, 0, 6, 7) : sendRequestTo(5, 0, 6, 7);
      EXPECT_EQ(answer, kAnswer);
      ASSERT_EQ(host.positions(), (std::vector<uint32_t>{POS_DEFAULT_TARGET, POS_SEND_TO}));
      EXPECT_EQ(host.calls[1].args[0], defaultTarget);
      EXPECT_EQ(host.calls[1].record, (std::vector<uint8_t>{LE16(30), LE32(5), LE32(0), LE32(0),
                                                            LE32(0), LE32(0), LE32(6), LE32(7)}));
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// processHostPending makes the one host call and hands back its answer.
TEST_F(SendTest, ProcessHostPending) {
  host.processPendingAnswer = 0x77;
  use(Form::kFree);
  EXPECT_EQ(processHostPending(), 0x77u);
  EXPECT_EQ(host.positions(), std::vector<uint32_t>{POS_PROCESS_PENDING});
}

/// A log line's request as the host must see it: the text's address is the plug-in's own.
std::vector<uint8_t> logRecord(const HostCall& sent, uint32_t level) {
  return {
      LE16(30),             // size
      LE32(1),              // code RQ_LOG
      LE32(0),              // headerWord1
      LE32(0),              // headerWord2
      LE32(0),              // headerWord3
      LE32(0),              // headerWord4
      LE32(sent.word(22)),  // param1: the formatted text
      LE32(level),          // param2: the level
  };
}

// Log lines are formatted with their values and then cut to 254 characters, whatever the
// length of the format itself; each goes out as one request at level 256.
TEST_F(SendTest, WriteLogCutsTheFormattedText) {
  struct Line {
    const char* name;
    std::function<uint32_t(HostApi&, bool onObject)> write;
    std::string expected;
  };
  const std::string t253(253, 'a'), t254(254, 'b'), t255(255, 'c'), t1000(1000, 'd');
  const auto text = [](const std::string& t) {
    return [t](HostApi& api, bool onObject) {
      return onObject ? api.writeLog("%s", t.c_str()) : writeLog("%s", t.c_str());
    };
  };
  const Line lines[] = {
      {"253", text(t253), t253},
      {"254", text(t254), t254},
      {"255", text(t255), t255.substr(0, 254)},
      {"1000", text(t1000), t1000.substr(0, 254)},
      {"empty", text(""), ""},
      {"values expand past the cut",
       [](HostApi& api, bool onObject) {
         return onObject ? api.writeLog("[%0250d|%s]", -42, "ogon")
                         : writeLog("[%0250d|%s]", -42, "ogon");
       },
       "[-" + std::string(247, '0') + "42|og"},
      {"values fill it exactly",
       [](HostApi& api, bool onObject) {
         return onObject ? api.writeLog("%s=%u", std::string(243, 'k').c_str(), 4000000000u)
                         : writeLog("%s=%u", std::string(243, 'k').c_str(), 4000000000u);
       },
       std::string(243, 'k') + "=4000000000"},
  };
  for (Form form : {Form::kOperation, Form::kFree}) {
    for (const Line& line : lines) {
      SCOPED_TRACE(std::string(line.name) + ", " + nameOf(form));
      host.calls.clear();
      EXPECT_EQ(line.write(use(form), form == Form::kOperation), kAnswer);
      ASSERT_EQ(host.positions(), std::vector<uint32_t>{POS_SEND});
      const HostCall& sent = host.calls[0];
      EXPECT_EQ(sent.record, logRecord(sent, LOG_DEFAULT_LEVEL));
      EXPECT_EQ(sent.texts, std::vector<std::string>{line.expected});
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// writeLogAt asks the host about the level first: an accepted level is the level sent, a
// refused one sends nothing and answers 0 whatever send would have answered.
TEST_F(SendTest, WriteLogAtSendsOnlyAcceptedLevels) {
  host.enabledLogLevels = {3, 0xFFFFFFFF};
  struct Level {
    uint32_t level;
    bool accepted;
  };
  for (Form form : {Form::kOperation, Form::kFree}) {
    for (Level l : {Level{3, true}, Level{0xFFFFFFFF, true}, Level{4, false}, Level{256, false}}) {
      SCOPED_TRACE(std::string(nameOf(form)) + ", level " + std::to_string(l.level));
      host.calls.clear();
      HostApi& api = use(form);
      const uint32_t answer = form == Form::kOperation ? api.writeLogAt(l.level, "x%d", 5)
                                                       : writeLogAt(l.level, "x%d", 5);
      EXPECT_EQ(answer, l.accepted ? kAnswer : 0u);
      ASSERT_FALSE(host.calls.empty());
      EXPECT_EQ(host.calls[0].position, POS_LOG_LEVEL_ENABLED);
      EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{l.level});
      if (!l.accepted) {
        EXPECT_EQ(host.calls.size(), 1u);
        continue;
      }
      ASSERT_EQ(host.positions(), (std::vector<uint32_t>{POS_LOG_LEVEL_ENABLED, POS_SEND}));
      EXPECT_EQ(host.calls[1].record, logRecord(host.calls[1], l.level));
      EXPECT_EQ(host.calls[1].texts, std::vector<std::string>{"x5"});
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

/// Makes code the calling thread's last system error.
void setLastError(uint32_t code) {
#ifdef _WIN32
  SetLastError(code);
#else
  platform::standIn().lastError = code;
#endif
}

// logLastError stays silent without a pending error, and otherwise logs the code in signed
// decimal at level 256 through gHostApi.
TEST_F(SendTest, LogLastError) {
  struct Pending {
    uint32_t code;
    const char* text;  // null: nothing is sent
  };
  const Pending pending[] = {
      {0, nullptr},
      {5, "E[5] ..."},
      {0x80070005, "E[-2147024891] ..."},
  };
  use(Form::kFree);
  for (const Pending& p : pending) {
    SCOPED_TRACE(p.code);
    host.calls.clear();
    setLastError(p.code);
    const uint32_t answer = logLastError();
    if (p.text == nullptr) {
      EXPECT_EQ(answer, 0u);
      EXPECT_TRUE(host.calls.empty());
      continue;
    }
    EXPECT_EQ(answer, kAnswer);
    ASSERT_EQ(host.positions(), std::vector<uint32_t>{POS_SEND});
    EXPECT_EQ(host.calls[0].record, logRecord(host.calls[0], LOG_DEFAULT_LEVEL));
    EXPECT_EQ(host.calls[0].texts, std::vector<std::string>{p.text});
  }
}

}  // namespace
