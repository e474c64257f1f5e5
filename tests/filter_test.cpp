#include "wyciszak/plugin/filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wyciszak/plugin/settings.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/deliver.h"
#include "wyciszak/testing/fake_host.h"

namespace {

constexpr uint32_t kNetwork = 0x0A0B0C0D;
constexpr uint32_t kRow = 0x00123456;
constexpr uint32_t kHostRowForStrangers = 0xFFFFFFFF;
constexpr uint32_t kAllBits = 0xFFFFFFFF;

// " cos wysyla!\n" between the sender and the text, and the terminating zero: what is left of
// the 200-byte notice buffer for the two texts.
constexpr size_t kRoomForTexts = 200 - 13 - 1;

/// One arriving message, what the host holds for it, and what the filter must do.
struct FilterCase {
  const char* name;
  uint32_t type;
  std::string sender;
  std::string body;
  uint32_t flags;
  bool known;                    // the host finds the sender at kRow
  std::optional<uint32_t> mark;  // the sender's ignore mark; none: the host leaves it unread
  std::optional<uint32_t> option;
  // What the filter does: the host positions in order, the answer, the flags after, the
  // notice text when one is shown.
  std::vector<uint32_t> positions;
  uint32_t answer;
  uint32_t flagsAfter;
  std::optional<std::string> notice;
};

const std::vector<uint32_t> kLookupOnly = {POS_SEND, POS_GET_CELL};
const std::vector<uint32_t> kSilent = {POS_SEND, POS_GET_CELL, POS_GET_CELL};
const std::vector<uint32_t> kWithNotice = {POS_SEND, POS_GET_CELL, POS_GET_CELL, POS_SEND};

std::string repeat(char c, size_t count) { return std::string(count, c); }

std::vector<FilterCase> filterCases() {
  const std::string s86 = repeat('s', 86), b100 = repeat('b', 100), s190 = repeat('s', 190);
  const std::string longSender = repeat('x', 3000), longBody = repeat('y', 5000);
  return {
      {"not ignored", 1, "jan", "hej", 3, true, 0, 5, kLookupOnly, 0, 3, {}},
      {"mark never written", 1, "jan", "hej", 3, true, {}, 5, kLookupOnly, 0, 3, {}},
      {"mark 2", 1, "jan", "hej", 3, true, 2, 5, kLookupOnly, 0, 3, {}},
      {"mark -1", 1, "jan", "hej", 3, true, kAllBits, 5, kLookupOnly, 0, 3, {}},
      {"stranger, host row used as is", 1, "obcy", "hej", 3, false, 0, 5, kLookupOnly, 0, 3, {}},
      {"ignored stranger row", 1, "obcy", "hej", 0, false, 1, 0, kSilent, 2, 64, {}},
      {"option 0", 1, "jan", "hej", 0, true, 1, 0, kSilent, 2, 64, {}},
      {"option never written", 1, "jan", "hej", 0, true, 1, {}, kSilent, 2, 64, {}},
      {"option -1", 1, "jan", "hej", 0, true, 1, kAllBits, kSilent, 2, 64, {}},
      {"option most negative", 1, "jan", "hej", 0, true, 1, 0x80000000, kSilent, 2, 64, {}},
      {"option 1", 1, "jan", "hej", 0, true, 1, 1, kWithNotice, 2, 64, "jan cos wysyla!\nhej"},
      {"option 5", 1, "jan", "hej", 0, true, 1, 5, kWithNotice, 2, 64, "jan cos wysyla!\nhej"},
      {"option largest", 1, "jan", "hej", 0, true, 1, 0x7FFFFFFF, kWithNotice, 2, 64,
       "jan cos wysyla!\nhej"},
      {"flags 3 replaced", 1, "jan", "hej", 3, true, 1, 0, kSilent, 2, 64, {}},
      {"flags all set replaced", 1, "jan", "hej", kAllBits, true, 1, 1, kWithNotice, 2, 64,
       "jan cos wysyla!\nhej"},
      {"empty body", 1, "jan", "", 0, true, 1, 1, kWithNotice, 2, 64, "jan cos wysyla!\n"},
      {"empty sender", 1, "", "hej", 3, true, 1, 1, {}, 0, 3, {}},
      {"kind 2", 2, "jan", "hej", 3, true, 1, 1, {POS_SET_STATUS}, 0, 3, {}},
      {"kind 0", 0, "jan", "hej", 3, true, 1, 1, {POS_SET_STATUS}, 0, 3, {}},
      {"texts of 186 fit whole", 1, s86, b100, 0, true, 1, 1, kWithNotice, 2, 64,
       s86 + " cos wysyla!\n" + b100},
      {"texts of 187 lose the last character", 1, s86, b100 + "c", 0, true, 1, 1, kWithNotice, 2,
       64, s86 + " cos wysyla!\n" + b100},
      {"long text cut", 1, "jan", longBody, 0, true, 1, 1, kWithNotice, 2, 64,
       "jan cos wysyla!\n" + longBody.substr(0, kRoomForTexts - 3)},
      {"long sender and text cut", 1, longSender, longBody, 0, true, 1, 1, kWithNotice, 2, 64,
       longSender.substr(0, 199)},
      {"cut inside the middle text", 1, s190, "hej", 0, true, 1, 1, kWithNotice, 2, 64,
       s190 + " cos wysy"},
      {"percent signs are data", 1, "%s%n%d%%", "100%% %x %n %s", 0, true, 1, 1, kWithNotice, 2, 64,
       "%s%n%d%% cos wysyla!\n100%% %x %n %s"},
      {"Windows-1250 letters pass unchanged", 1, "\xb9\x9c", "za\xbf\xf3\xb3\xe6", 0, true, 1, 1,
       kWithNotice, 2, 64, "\xb9\x9c cos wysyla!\nza\xbf\xf3\xb3\xe6"},
  };
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { gHostApi = nullptr; }
  void TearDown() override { gHostApi = nullptr; }

  // Programs the host with the case's contact, mark and option.
  void program(const FilterCase& c) {
    if (c.known) host.contactRows[{kNetwork, c.sender}] = kRow;
    host.unknownContactRow = kHostRowForStrangers;
    const uint32_t row = c.known ? kRow : kHostRowForStrangers;
    if (c.mark) host.cells[{TABLE_CONTACTS, row, COL_IGNORE}] = *c.mark;
    if (c.option) host.cells[{TABLE_CONFIG, 0, COL_SHOW_NOTICE}] = *c.option;
    host.sendAnswer = 0xBADC0DE;  // the notice's answer, which must change nothing
  }

  // A host message record carrying the case's texts.
  static ChatMessage messageOf(const FilterCase& c) {
    ChatMessage message;
    message.network = kNetwork;
    message.type = c.type;
    message.sender = c.sender.c_str();
    message.body = c.body.c_str();
    message.flags = c.flags;
    return message;
  }

  // Every call's arguments and records, as the host saw them.
  void expectCalls(const FilterCase& c, const ChatMessage& message) {
    ASSERT_EQ(host.positions(), c.positions);
    if (c.positions.empty()) return;
    if (c.positions[0] == POS_SET_STATUS) {
      EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{1});
      return;
    }
    const HostCall& lookup = host.calls[0];
    const std::vector<uint8_t> findContact = {
        LE16(30),                      // size
        LE32(200),                     // code RQ_FIND_CONTACT
        LE32(0),                       // headerWord1
        LE32(0),                       // headerWord2
        LE32(0),                       // headerWord3
        LE32(0),                       // headerWord4
        LE32(kNetwork),                // param1: the network, unchanged
        LE32(toWord(message.sender)),  // param2: the host's own sender text
    };
    EXPECT_EQ(lookup.record, findContact);
    EXPECT_EQ(lookup.texts, std::vector<std::string>{c.sender});

    const uint32_t row = c.known ? kRow : kHostRowForStrangers;
    const std::vector<uint8_t> blankInt = {LE16(CELL_INT), LE32(0), LE32(0)};
    const HostCall& mark = host.calls[1];
    EXPECT_EQ(std::vector<uint32_t>(mark.args.begin(), mark.args.begin() + 3),
              (std::vector<uint32_t>{TABLE_CONTACTS, row, COL_IGNORE}));
    EXPECT_EQ(mark.record, blankInt);
    if (c.positions.size() < 3) return;

    const HostCall& option = host.calls[2];
    EXPECT_EQ(std::vector<uint32_t>(option.args.begin(), option.args.begin() + 3),
              (std::vector<uint32_t>{TABLE_CONFIG, 0, COL_SHOW_NOTICE}));
    EXPECT_EQ(option.record, blankInt);
    if (c.positions.size() < 4) return;

    const HostCall& notice = host.calls[3];
    const uint32_t text = notice.word(22);
    EXPECT_NE(text, 0u);
    const std::vector<uint8_t> showNotice = {
        LE16(30),     // size
        LE32(10204),  // code RQ_SHOW_NOTICE
        LE32(0),      // headerWord1
        LE32(0),      // headerWord2
        LE32(0),      // headerWord3
        LE32(0),      // headerWord4
        LE32(text),   // param1: the notice text
        LE32(0),      // param2
    };
    EXPECT_EQ(notice.record, showNotice);
    ASSERT_TRUE(c.notice.has_value());
    EXPECT_EQ(notice.texts, std::vector<std::string>{*c.notice});
  }

  FakeHost host;
};

// Each message takes exactly its road: the right host calls in order with the right records,
// a suppressed message's notice only when the option is on and before the flags are written,
// texts that cannot be formats, and a notice cut to its buffer.
TEST_F(FilterTest, EachMessageTakesItsRoad) {
  for (const FilterCase& c : filterCases()) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    host.cells.clear();
    host.contactRows.clear();
    program(c);
    ChatMessage message = messageOf(c);
    // The notice goes out while the message still carries the host's flags.
    std::vector<uint32_t> flagsDuringNotice;
    host.onSend = [&](const HostCall& call, void*) -> uint32_t {
      if (call.code() == RQ_SHOW_NOTICE) flagsDuringNotice.push_back(+message.flags);
      if (call.code() == RQ_FIND_CONTACT) {
        auto row = host.contactRows.find({call.word(22), call.texts.at(0)});
        return row != host.contactRows.end() ? row->second : host.unknownContactRow;
      }
      return host.sendAnswer;
    };
    gHostApi = host.api();

    const ChatMessage before = message;
    EXPECT_EQ(filterMessage(message), c.answer);
    EXPECT_EQ(+message.flags, c.flagsAfter);
    // Nothing but the flags is written.
    ChatMessage unflagged = message;
    unflagged.flags = before.flags;
    EXPECT_EQ(bytesOf(unflagged), bytesOf(before));

    expectCalls(c, message);
    if (c.notice) {
      EXPECT_EQ(flagsDuringNotice, std::vector<uint32_t>{c.flags});
      EXPECT_LE(c.notice->size(), 199u);
    }
  }
}

// The host hands the message over with request 20100, before and after request 20002: the
// filter answers through the dispatch with the interface the start request stored.
TEST_F(FilterTest, ThroughTheEntryBeforeAndAfterStop) {
  FakeHost earlier;
  ASSERT_EQ(start(earlier.api()), 1u);
  ASSERT_EQ(start(host.api()), 1u);
  host.contactRows[{kNetwork, "jan"}] = kRow;
  host.cells[{TABLE_CONTACTS, kRow, COL_IGNORE}] = 1;
  host.cells[{TABLE_CONFIG, 0, COL_SHOW_NOTICE}] = 1;
  host.contactRows[{kNetwork, "ewa"}] = kRow + 1;

  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "after stop" : "started");
    if (stopped) {
      ASSERT_EQ(deliver(RQ_STOP), 1u);
    }
    host.calls.clear();

    ChatMessage ignored;
    ignored.network = kNetwork;
    ignored.type = 1;
    ignored.sender = "jan";
    ignored.body = "hej";
    ignored.flags = 3;
    EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, sizeof(Request), toWord(&ignored)), 2u);
    EXPECT_EQ(+ignored.flags, 64u);
    EXPECT_EQ(host.positions(), kWithNotice);
    ASSERT_EQ(host.sent(RQ_SHOW_NOTICE).size(), 1u);
    EXPECT_EQ(host.sent(RQ_SHOW_NOTICE)[0].texts, std::vector<std::string>{"jan cos wysyla!\nhej"});

    host.calls.clear();
    ChatMessage welcome = ignored;
    welcome.sender = "ewa";
    welcome.flags = 3;
    EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, sizeof(Request), toWord(&welcome)), 0u);
    EXPECT_EQ(+welcome.flags, 3u);
    EXPECT_EQ(host.positions(), kLookupOnly);

    host.calls.clear();
    ChatMessage other = ignored;
    other.type = 2;
    other.flags = 3;
    EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, sizeof(Request), toWord(&other)), 0u);
    EXPECT_EQ(+other.flags, 3u);
    EXPECT_EQ(host.positions(), std::vector<uint32_t>{POS_SET_STATUS});
  }
  EXPECT_TRUE(earlier.calls.empty());
}

}  // namespace
