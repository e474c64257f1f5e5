#include "wyciszak/plugin/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "wyciszak/support/host_link.h"
#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/deliver.h"
#include "wyciszak/testing/fake_host.h"

namespace {

// The texts as the host must receive them, in Windows-1250.
// clang-format off
const std::vector<uint8_t> kGroupLabel = {
    0x57, 0x79, 0x63, 0x69, 0x73, 0x7A, 0x61, 0x6B,  // "Wyciszak"
};
const std::vector<uint8_t> kIgnoreItem = {
    0x57, 0x79, 0x63, 0x69, 0x73, 0x7A, 0x61, 0x6B, 0x20,  // "Wyciszak "
    0x67, 0x6F, 0x73, 0x63, 0x69, 0x61,                    // "goscia"
};
const std::vector<uint8_t> kDescription = {
    0x57, 0x74, 0x79, 0x6B, 0x61, 0x20,                          // "Wtyka "
    0x73, 0xB3, 0x75, 0xBF, 0x79, 0x20,                          // "służy ": ł B3, ż BF
    0x64, 0x6F, 0x20,                                            // "do "
    0x27, 0x4F, 0x6C, 0x65, 0x77, 0x61, 0x6E, 0x69, 0x61, 0x27,  // "'Olewania'"
    0x2C, 0x20, 0x74, 0x7A, 0x6E, 0x20, 0x6E, 0x69, 0x65, 0x20,  // ", tzn nie "
    0x70, 0x6F, 0x6B, 0x61, 0x7A, 0x75, 0x6A, 0x65, 0x20,        // "pokazuje "
    0x77, 0x69, 0x61, 0x64, 0x6F, 0x6D, 0x6F, 0x9C, 0x63, 0x69,  // "wiadomości": ś 9C
    0x20, 0x6F, 0x64, 0x20,                                      // " od "
    0x6B, 0x6F, 0x6E, 0x74, 0x61, 0x6B, 0x74, 0x75,              // "kontaktu"
    0x0A,                                                        // line feed
};
const std::vector<uint8_t> kNoticeOption = {
    0x4D, 0x61, 0x20,                                            // "Ma "
    0x70, 0x6F, 0x6B, 0x61, 0x7A, 0x79, 0x77, 0x61, 0xE6, 0x20,  // "pokazywać ": ć E6
    0x6B, 0x6F, 0x6D, 0x75, 0x6E, 0x69, 0x6B, 0x61, 0x74, 0x3F,  // "komunikat?"
};
// clang-format on

std::vector<uint8_t> bytesOfText(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A column definition as request 1102 itself.
std::vector<uint8_t> columnDefinition(uint8_t table, uint32_t column) {
  // clang-format off
  return {
      LE16(39),                            // size
      LE32(1102),                          // code
      LE32(0), LE32(0), LE32(0), LE32(0),  // header words
      table,                               // table
      LE32(column),                        // columnId
      LE32(0), LE32(0), LE32(0),           // attr1, attr2, attr3
  };
  // clang-format on
}

// An item definition in its full form as the feature adds it: extraA -1 and every extra 0.
std::vector<uint8_t> itemDefinition(uint16_t size, uint32_t parent, uint32_t id, uint32_t status,
                                    uint32_t text, uint32_t param) {
  // clang-format off
  std::vector<uint8_t> bytes = {
      LE16(size),          // size
      LE32(id),            // ref.id
      LE32(parent),        // ref.parent
      LE32(0xFFFFFFFE),    // ref.contact -2
      LE32(0xFFFFFFFF),    // extraA -1
      LE32(0),             // reserved
      LE32(0),             // extraB
      LE32(0),             // reserved
      LE32(863),           // fieldMask
      LE32(status),        // status
      LE32(0xFFFFFFFF),    // statusMask
      LE32(0),             // reserved
      LE32(0),             // extraC
      LE32(text),          // text
      LE32(0),             // textSize
      LE32(0),             // extraD
      LE32(param),         // param
      LE32(0),             // extraE
      LE16(0), LE16(0),    // extraF, extraG
  };
  // clang-format on
  if (size == 78) {
    const std::vector<uint8_t> tail = {LE16(0), LE16(0)};  // extraH, extraI
    bytes.insert(bytes.end(), tail.begin(), tail.end());
  }
  return bytes;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHostApi = nullptr;
    ASSERT_EQ(start(host.api()), 1u);
    host.allowOnly({POS_SEND});
    // The host's replies are not looked at: the answer stays 1 whatever they are.
    host.sendAnswer = 0xFFFFFFFF;
  }
  void TearDown() override { gHostApi = nullptr; }

  FakeHost host;
};

// Request 21001 defines exactly the two columns, the contact table's ignore mark first, with
// all attributes 0, answers 1, and does the same again when repeated.
TEST_F(SettingsTest, DefineColumnsSendsTwoDefinitions) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    host.calls.clear();
    EXPECT_EQ(deliver(RQ_DEFINE_COLUMNS), 1u);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].record, columnDefinition(1, 136012));
    EXPECT_EQ(host.calls[1].record, columnDefinition(0, 136016));
  }
}

// Request 22000 adds exactly the group and then the three items, in order, with their
// parents, ids, statuses, bound columns and Windows-1250 texts; answers 1; and a repeated
// request sends the same four definitions.
TEST_F(SettingsTest, BuildInterfaceAddsTheGroupAndThreeItems) {
  const struct {
    uint16_t size;
    uint32_t parent;
    uint32_t id;
    uint32_t status;
    uint32_t param;
    const std::vector<uint8_t>& text;
  } expected[] = {
      {74, 46, 136017, 0x10, 0, kGroupLabel},
      {78, 412, 0x11000000, 0x60000, 136012, kIgnoreItem},
      {78, 136017, 0, 0x80000, 0, kDescription},
      {78, 136017, 0x11000000, 0x60000, 136016, kNoticeOption},
  };
  std::vector<std::vector<uint8_t>> firstRound;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    host.calls.clear();
    EXPECT_EQ(deliver(RQ_BUILD_INTERFACE), 1u);
    ASSERT_EQ(host.calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      const HostCall& call = host.calls[i];
      EXPECT_EQ(call.code(), RQ_ADD_ITEM);
      EXPECT_EQ(call.word(26), 0u);
      const auto& e = expected[i];
      EXPECT_EQ(call.payload,
                itemDefinition(e.size, e.parent, e.id, e.status, call.payloadWord(50), e.param));
      ASSERT_EQ(call.texts.size(), 1u);
      EXPECT_EQ(bytesOfText(call.texts[0]), e.text);
      if (round == 0) {
        firstRound.push_back(call.payload);
      } else {
        EXPECT_EQ(call.payload, firstRound[i]);
      }
    }
  }
}

}  // namespace
