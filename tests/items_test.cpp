#include "wyciszak/support/items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/fake_host.h"

namespace {

// Distinct values for every argument, so that a value landing in the wrong field shows.
const char kText[] = "abc";
constexpr uint32_t kParent = 46;
constexpr uint32_t kId = 136017;
constexpr uint32_t kExtraA = 0xA1A2A3A4;
constexpr uint32_t kParam = 0xB1B2B3B4;
constexpr uint16_t kExtraF = 0xF1F2;
constexpr uint16_t kExtraG = 0xC1C2;
constexpr uint32_t kExtraE = 0xE1E2E3E4;
constexpr uint32_t kExtraD = 0xD1D2D3D4;
constexpr uint16_t kExtraH = 0x8182;
constexpr uint16_t kExtraI = 0x9192;
constexpr uint32_t kHostAnswer = 0x600D600D;

// The full form as the host must receive it for the values above; 78 bytes add extraH, extraI.
std::vector<uint8_t> fullForm(uint16_t size, uint32_t extraA, uint32_t status) {
  // clang-format off
  std::vector<uint8_t> bytes = {
      LE16(size),                 // size
      0x51, 0x13, 0x02, 0x00,     // ref.id 136017, first although parent comes first in calls
      0x2E, 0x00, 0x00, 0x00,     // ref.parent 46
      0xFE, 0xFF, 0xFF, 0xFF,     // ref.contact -2
      LE32(extraA),               // extraA
      0, 0, 0, 0,                 // reserved
      LE32(0),                    // extraB: not carried
      0, 0, 0, 0,                 // reserved
      LE32(863),                  // fieldMask
      LE32(status),               // status
      LE32(0xFFFFFFFF),           // statusMask: all bits
      0, 0, 0, 0,                 // reserved
      LE32(0),                    // extraC
      LE32(toWord(kText)),        // text
      LE32(0),                    // textSize: not carried
      LE32(kExtraD),              // extraD
      LE32(kParam),               // param
      LE32(kExtraE),              // extraE
      LE16(kExtraF),              // extraF
      LE16(kExtraG),              // extraG
  };
  // clang-format on
  if (size == 78) {
    const std::vector<uint8_t> tail = {
        LE16(kExtraH),  // extraH
        LE16(kExtraI),  // extraI
    };
    bytes.insert(bytes.end(), tail.begin(), tail.end());
  }
  return bytes;
}

// Request 10101 around a definition: size 30, header words 0, param2 0.
void expectAddItemRequest(const HostCall& call) {
  EXPECT_EQ(call.position, POS_SEND);
  EXPECT_EQ(call.record.size(), 30u);
  EXPECT_EQ(call.half(0), 30u);
  EXPECT_EQ(call.code(), RQ_ADD_ITEM);
  for (size_t offset : {6, 10, 14, 18}) EXPECT_EQ(call.word(offset), 0u) << "header @" << offset;
  EXPECT_NE(call.word(22), 0u);
  EXPECT_EQ(call.word(26), 0u);
}

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHostApi = host.api();
    host.allowOnly({POS_SEND});
    host.sendAnswer = kHostAnswer;
  }
  void TearDown() override { gHostApi = nullptr; }

  FakeHost host;
};

struct AddCase {
  const char* name;
  std::function<uint32_t(uint32_t status)> add;
  uint16_t size;
  uint32_t extraA;
  bool group;
};

const AddCase kAddCases[] = {
    {"addBasicItem",
     [](uint32_t status) {
       return addBasicItem(kParent, kId, status, kText, kParam, kExtraF, kExtraG, kExtraE, kExtraD);
     },
     74, 0xFFFFFFFF, false},
    {"addBasicItemFull",
     [](uint32_t status) {
       return addBasicItemFull(kParent, kId, kExtraA, status, kText, kParam, kExtraF, kExtraG,
                               kExtraE, kExtraD);
     },
     74, kExtraA, false},
    {"addItem",
     [](uint32_t status) {
       return addItem(kParent, kId, status, kText, kParam, kExtraH, kExtraI, kExtraF, kExtraG,
                      kExtraE, kExtraD);
     },
     78, 0xFFFFFFFF, false},
    {"addItemFull",
     [](uint32_t status) {
       return addItemFull(kParent, kId, kExtraA, status, kText, kParam, kExtraH, kExtraI, kExtraF,
                          kExtraG, kExtraE, kExtraD);
     },
     78, kExtraA, false},
    {"addGroup",
     [](uint32_t status) {
       return addGroup(kParent, kId, status, kText, kParam, kExtraF, kExtraG, kExtraE, kExtraD);
     },
     74, 0xFFFFFFFF, true},
    {"addGroupFull",
     [](uint32_t status) {
       return addGroupFull(kParent, kId, kExtraA, status, kText, kParam, kExtraF, kExtraG, kExtraE,
                           kExtraD);
     },
     74, kExtraA, true},
};

// The initialisers write every byte of their form, zeros in the bytes they fix nothing for,
// and take the 16-bit pairs and extraE/extraD in their argument order, not field order.
TEST_F(ItemsTest, InitialisersWriteExactBytes) {
  ItemDefinition definition;
  std::memset(static_cast<void*>(&definition), 0xAA, sizeof definition);
  initItemDefinition(definition, kParent, kId, kExtraA, 0x60000, kText, kParam, kExtraF, kExtraG,
                     kExtraE, kExtraD);
  EXPECT_EQ(bytesOf(definition), fullForm(74, kExtraA, 0x60000));

  ItemDefinitionEx extended;
  std::memset(static_cast<void*>(&extended), 0xAA, sizeof extended);
  initItemDefinitionEx(extended, kParent, kId, kExtraA, 0x60000, kText, kParam, kExtraH, kExtraI,
                       kExtraF, kExtraG, kExtraE, kExtraD);
  EXPECT_EQ(bytesOf(extended), fullForm(78, kExtraA, 0x60000));
}

// Each adding function sends one request 10101 whose record is its exact full form: the
// right size (74 or 78), extraA all bits unless given, fieldMask 863, statusMask all bits,
// contact -2; and it hands back the host's answer.
TEST_F(ItemsTest, EachAddingFunctionSendsItsFullForm) {
  for (const AddCase& c : kAddCases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    EXPECT_EQ(c.add(0x60000), kHostAnswer);
    ASSERT_EQ(host.calls.size(), 1u);
    const HostCall& call = host.calls[0];
    expectAddItemRequest(call);
    EXPECT_EQ(call.payload, fullForm(c.size, c.extraA, c.group ? 0x60010 : 0x60000));
    EXPECT_EQ(call.texts, std::vector<std::string>{kText});
  }
}

// Only the group functions touch status, and only by setting bit 0x10: a status that already
// has it, or has every bit, goes out as it came.
TEST_F(ItemsTest, OnlyGroupsSetTheGroupBit) {
  const uint32_t statuses[] = {0, 0x10, 0x60000, 0x60010, 0x80000, 0xFFFFFFFF, 0xFFFFFFEF};
  for (const AddCase& c : kAddCases) {
    for (uint32_t status : statuses) {
      SCOPED_TRACE(std::string(c.name) + ", status " + std::to_string(status));
      host.calls.clear();
      c.add(status);
      ASSERT_EQ(host.calls.size(), 1u);
      EXPECT_EQ(host.calls[0].payloadWord(34), c.group ? status | 0x10 : status);
    }
  }
}

// The support operation sends on the object it is called on, not through gHostApi.
TEST_F(ItemsTest, SupportOperationSendsOnItsOwnObject) {
  FakeHost other;
  gHostApi = other.api();
  EXPECT_EQ(host.api()->addBasicItemFull(kParent, kId, kExtraA, 0x60000, kText, kParam, kExtraF,
                                         kExtraG, kExtraE, kExtraD),
            kHostAnswer);
  EXPECT_TRUE(other.calls.empty());
  ASSERT_EQ(host.calls.size(), 1u);
  expectAddItemRequest(host.calls[0]);
  EXPECT_EQ(host.calls[0].payload, fullForm(74, kExtraA, 0x60000));
}

}  // namespace
