#include "wyciszak/support/item_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/fake_host.h"

namespace {

const char kText[] = "abc";
// Parent 5, id 7, contact 9: stored id first.
const ItemRef kRef(5, 7, 9);
constexpr uint32_t kHostAnswer = 0x600D600D;

// The blank definition: size 74, the default reference, every other byte 0.
std::vector<uint8_t> blankForm() {
  // clang-format off
  return {
      LE16(74),                   // size
      LE32(0),                    // ref.id
      LE32(0),                    // ref.parent
      LE32(0xFFFFFFFE),           // ref.contact -2
      LE32(0),                    // extraA
      LE32(0),                    // reserved
      LE32(0),                    // extraB
      LE32(0),                    // reserved
      LE32(0),                    // fieldMask
      LE32(0),                    // status
      LE32(0),                    // statusMask
      LE32(0),                    // reserved
      LE32(0),                    // extraC
      LE32(0),                    // text
      LE32(0),                    // textSize
      LE32(0),                    // extraD
      LE32(0),                    // param
      LE32(0),                    // extraE
      LE16(0),                    // extraF
      LE16(0),                    // extraG
  };
  // clang-format on
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  ASSERT_LE(offset + 4, bytes.size());
  std::memcpy(bytes.data() + offset, &value, 4);
}

// The blank form addressed to ref with one field bit and the given words written over it.
std::vector<uint8_t> fieldForm(ItemRef ref, uint32_t fieldMask,
                               const std::vector<std::pair<size_t, uint32_t>>& words) {
  std::vector<uint8_t> bytes = blankForm();
  const std::vector<uint8_t> refBytes = bytesOf(ref);
  std::copy(refBytes.begin(), refBytes.end(), bytes.begin() + 2);
  putWord(bytes, 30, fieldMask);
  for (const auto& [offset, value] : words) putWord(bytes, offset, value);
  return bytes;
}

// A Request in its short form carrying a record: size 30, header words 0, param2 0.
void expectItemRequest(const HostCall& call, uint32_t code) {
  EXPECT_EQ(call.position, POS_SEND);
  EXPECT_EQ(call.record.size(), 30u);
  EXPECT_EQ(call.code(), code);
  for (size_t offset : {6, 10, 14, 18}) EXPECT_EQ(call.word(offset), 0u) << "header @" << offset;
  EXPECT_EQ(call.word(26), 0u);
}

// The record that param1 of a send points to, live during the host's answer.
uint8_t* liveTarget(const HostCall& call) { return fromWord<uint8_t>(call.word(22)); }

class ItemFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHostApi = host.api();
    host.sendAnswer = kHostAnswer;
  }
  void TearDown() override { gHostApi = nullptr; }

  FakeHost host;
};

// The blank and addressed forms write every byte, the gaps and unset words as zero, and the
// item request ends with its whole length.
TEST_F(ItemFieldsTest, InitialisersWriteExactBytes) {
  ItemDefinition definition;
  std::memset(static_cast<void*>(&definition), 0xAA, sizeof definition);
  initBlankItemDefinition(definition);
  EXPECT_EQ(bytesOf(definition), blankForm());

  ItemRecordA recordA;
  std::memset(static_cast<void*>(&recordA), 0xAA, sizeof recordA);
  initBlankItemRecordA(recordA);
  // clang-format off
  EXPECT_EQ(bytesOf(recordA), (std::vector<uint8_t>{LE16(36), 0, 0, LE32(0), LE32(0), LE32(0),
                                                     LE32(0), LE32(0), LE32(0), LE32(0),
                                                     LE32(0)}));
  // clang-format on
  ItemRecordB recordB;
  std::memset(static_cast<void*>(&recordB), 0xAA, sizeof recordB);
  initBlankItemRecordB(recordB);
  // clang-format off
  EXPECT_EQ(bytesOf(recordB), (std::vector<uint8_t>{LE16(32), 0, 0, LE32(0), LE32(0), LE32(0),
                                                     LE32(0), LE32(0), LE32(0), LE32(0)}));
  // clang-format on

  ItemRequest request;
  std::memset(static_cast<void*>(&request), 0xAA, sizeof request);
  initItemRequest(request, kRef, 0x31, 0x32, 0x33);
  // clang-format off
  EXPECT_EQ(bytesOf(request), (std::vector<uint8_t>{
                                  LE16(30),                    // size
                                  LE32(7), LE32(5), LE32(9),   // ref: id, parent, contact
                                  LE32(0x31),                  // headerWord3
                                  LE32(0),                     // headerWord4
                                  LE32(0x32),                  // param1
                                  LE32(0x33),                  // param2
                              }));
  // clang-format on
}

struct FieldCase {
  const char* name;
  std::function<uint32_t()> call;
  uint32_t code;
  ItemRef ref;
  uint32_t fieldMask;
  std::vector<std::pair<size_t, uint32_t>> words;  // written over the blank form
  bool writer;  // answers the host's result; readers answer their field
};

char gValueBuffer[16];

// clang-format off
const FieldCase kFieldCases[] = {
    {"getItemExtraA(parent, id)", [] { return getItemExtraA(5, 7); }, RQ_ITEM_GET_FIELDS,
     ItemRef(5, 7, -2), 256, {}, false},
    {"getItemStatus", [] { return getItemStatus(kRef); }, RQ_ITEM_GET_FIELDS, kRef, 1,
     {{38, 0xFFFFFFFF}}, false},
    {"getItemExtraB", [] { return getItemExtraB(kRef); }, RQ_ITEM_GET_FIELDS, kRef, 1024, {},
     false},
    {"setItemStatus mask -1", [] { return setItemStatus(kRef, 0x60000, 0xFFFFFFFF); },
     RQ_ITEM_SET_FIELDS, kRef, 1, {{34, 0x60000}, {38, 0xFFFFFFFF}}, true},
    {"setItemStatus mask 0", [] { return setItemStatus(kRef, 0x60000, 0); }, RQ_ITEM_SET_FIELDS,
     kRef, 1, {{34, 0x60000}, {38, 0}}, true},
    {"setItemStatus(parent, id)", [] { return setItemStatus(5, 7, 0x60010, 0x30); },
     RQ_ITEM_SET_FIELDS, ItemRef(5, 7, -2), 1, {{34, 0x60010}, {38, 0x30}}, true},
    {"setItemText", [] { return setItemText(kRef, kText); }, RQ_ITEM_SET_FIELDS, kRef, 64,
     {{50, toWord(kText)}}, true},
    {"setItemText(parent, id)", [] { return setItemText(5, 7, kText); }, RQ_ITEM_SET_FIELDS,
     ItemRef(5, 7, -2), 64, {{50, toWord(kText)}}, true},
    {"setItemValue", [] { return setItemValue(kRef, kText); }, RQ_ITEM_SET_VALUE, kRef, 64,
     {{50, toWord(kText)}}, true},
    {"getItemValue",
     [] { return toWord(getItemValue(kRef, gValueBuffer, sizeof gValueBuffer)); },
     RQ_ITEM_GET_VALUE, kRef, 64, {{50, toWord(gValueBuffer)}, {54, sizeof gValueBuffer}}, true},
};
// clang-format on

// Each field function sends exactly one request with exactly its one fieldMask bit and its
// own fields over the blank form: the caller's contact for a reference, -2 for parent and id,
// statusMask -1 for reading status and the caller's mask, 0 and -1 included, for writing it.
// Writers hand back the host's answer; readers whose field the host leaves alone answer 0.
TEST_F(ItemFieldsTest, EachFieldFunctionSendsOneFieldOverTheBlankForm) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    EXPECT_EQ(c.call(), c.writer ? kHostAnswer : 0u);
    ASSERT_EQ(host.calls.size(), 1u);
    expectItemRequest(host.calls[0], c.code);
    EXPECT_EQ(host.calls[0].payload, fieldForm(c.ref, c.fieldMask, c.words));
  }
}

// A reader returns its own field as the host wrote it into the record, not another field
// and not the send's result.
TEST_F(ItemFieldsTest, ReadersReturnWhatTheHostWrote) {
  const struct {
    const char* name;
    std::function<uint32_t()> read;
    uint32_t expected;
  } readers[] = {
      {"getItemExtraA", [] { return getItemExtraA(5, 7); }, 0x1111AAAA},
      {"getItemStatus", [] { return getItemStatus(kRef); }, 0x3333CCCC},
      {"getItemExtraB", [] { return getItemExtraB(kRef); }, 0x2222BBBB},
  };
  host.onSend = [](const HostCall& call, void*) {
    const uint32_t extraA = 0x1111AAAA, extraB = 0x2222BBBB, status = 0x3333CCCC;
    std::memcpy(liveTarget(call) + 14, &extraA, 4);
    std::memcpy(liveTarget(call) + 22, &extraB, 4);
    std::memcpy(liveTarget(call) + 34, &status, 4);
    return kHostAnswer;
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.read(), r.expected);
  }
}

// The senders of caller-built records pass the caller's own record, unchanged, with their
// code, let the host write into it, and hand back the host's answer.
TEST_F(ItemFieldsTest, CallerRecordsGoOutUnchanged) {
  ItemDefinition definition;
  initItemDefinition(definition, 5, 7, 1, 2, kText, 3, 4, 5, 6, 8);
  ItemRequest request;
  initItemRequest(request, kRef, 0x31, 0x32, 0x33);
  const struct {
    const char* name;
    std::function<uint32_t()> send;
    uint32_t code;
    uint8_t* record;
    size_t size;
  } cases[] = {
      {"getItemFields", [&] { return getItemFields(&definition); }, RQ_ITEM_GET_FIELDS,
       reinterpret_cast<uint8_t*>(&definition), sizeof definition},
      {"setItemFields", [&] { return setItemFields(&definition); }, RQ_ITEM_SET_FIELDS,
       reinterpret_cast<uint8_t*>(&definition), sizeof definition},
      {"sendItemRequest", [&] { return sendItemRequest(&request); }, RQ_ITEM_REQUEST,
       reinterpret_cast<uint8_t*>(&request), sizeof request},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before(c.record, c.record + c.size);
    host.calls.clear();
    host.onSend = [](const HostCall& call, void*) {
      liveTarget(call)[20] ^= 0x5A;
      return kHostAnswer;
    };
    EXPECT_EQ(c.send(), kHostAnswer);
    ASSERT_EQ(host.calls.size(), 1u);
    expectItemRequest(host.calls[0], c.code);
    EXPECT_EQ(host.calls[0].word(22), toWord(c.record));
    EXPECT_EQ(host.calls[0].payload, before);
    EXPECT_EQ(c.record[20], before[20] ^ 0x5A);
  }
}

// queryItem sends headerWord3 18 and param1 -2 in a complete 30-byte item request and
// answers the record's param2 as the host left it, whatever the send itself answered.
TEST_F(ItemFieldsTest, QueryItemAnswersTheRecordsParam2) {
  // clang-format off
  const std::vector<uint8_t> sent = {
      LE16(30),          // size: complete
      LE32(7),           // ref.id
      LE32(5),           // ref.parent
      LE32(9),           // ref.contact: the caller's
      LE32(18),          // headerWord3
      LE32(0),           // headerWord4
      LE32(0xFFFFFFFE),  // param1 -2
      LE32(0),           // param2
  };
  // clang-format on
  EXPECT_EQ(queryItem(kRef), 0u);
  ASSERT_EQ(host.calls.size(), 1u);
  expectItemRequest(host.calls[0], RQ_ITEM_REQUEST);
  EXPECT_EQ(host.calls[0].payload, sent);

  host.calls.clear();
  host.onSend = [](const HostCall& call, void*) {
    const uint32_t answer = 0xABCD1234;
    std::memcpy(liveTarget(call) + 26, &answer, 4);
    return kHostAnswer;
  };
  EXPECT_EQ(queryItem(kRef), 0xABCD1234u);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].payload, sent);
}

// sendItemRef sends the twelve bytes of the caller's reference, its contact included.
TEST_F(ItemFieldsTest, SendItemRefSendsTheBareReference) {
  EXPECT_EQ(sendItemRef(kRef), kHostAnswer);
  ASSERT_EQ(host.calls.size(), 1u);
  expectItemRequest(host.calls[0], RQ_ITEM_SEND_REF);
  EXPECT_EQ(host.calls[0].payload, (std::vector<uint8_t>{LE32(7), LE32(5), LE32(9)}));
}

// The record senders put id at offset 4 (after the gap), take parent before id and dataA
// last although it lies first, leave contact 0 in the data forms of record A, and record A
// answers its own id whatever the host says.
TEST_F(ItemFieldsTest, ItemRecordsCarryTheirWordsOnFourByteBoundaries) {
  const struct {
    const char* name;
    std::function<uint32_t()> send;
    uint32_t code;
    std::vector<uint8_t> bytes;
    uint32_t result;
  } cases[] = {
      // clang-format off
      {"sendItemRecordA(parent, id, contact)", [] { return sendItemRecordA(5, 7, 9); },
       RQ_ITEM_RECORD_A,
       {LE16(36), 0, 0,                              // size, gap
        LE32(7), LE32(5), LE32(9),                   // id, parent, contact
        LE32(0), LE32(0), LE32(0), LE32(0), LE32(0)}, // dataA to dataE
       7},
      {"sendItemRecordA(parent, id, dataB, dataC, dataA)",
       [] { return sendItemRecordA(5, 7, 0xB0B0B0B0, 0xC0C0C0C0, 0xA0A0A0A0); },
       RQ_ITEM_RECORD_A,
       {LE16(36), 0, 0,             // size, gap
        LE32(7), LE32(5), LE32(0),  // id, parent, contact 0
        LE32(0xA0A0A0A0),           // dataA
        LE32(0xB0B0B0B0),           // dataB
        LE32(0xC0C0C0C0),           // dataC
        LE32(0), LE32(0)},          // dataD, dataE
       7},
      {"sendItemRecordA(parent, id, dataD, dataA)",
       [] { return sendItemRecordA(5, 7, 0xD0D0D0D0, 0xA0A0A0A0); }, RQ_ITEM_RECORD_A,
       {LE16(36), 0, 0,             // size, gap
        LE32(7), LE32(5), LE32(0),  // id, parent, contact 0
        LE32(0xA0A0A0A0),           // dataA
        LE32(0), LE32(0),           // dataB, dataC
        LE32(0xD0D0D0D0),           // dataD
        LE32(0)},                   // dataE
       7},
      {"sendItemRecordB(ref, dataB, dataC, dataA)",
       [] { return sendItemRecordB(kRef, 0xB0B0B0B0, 0xC0C0C0C0, 0xA0A0A0A0); },
       RQ_ITEM_RECORD_B,
       {LE16(32), 0, 0,             // size, gap
        LE32(7), LE32(5), LE32(9),  // ref's id, parent, contact
        LE32(0xA0A0A0A0),           // dataA
        LE32(0xB0B0B0B0),           // dataB
        LE32(0xC0C0C0C0),           // dataC
        LE32(0)},                   // dataD
       kHostAnswer},
      {"sendItemRecordB(ref, dataD)", [] { return sendItemRecordB(kRef, 0xD0D0D0D0); },
       RQ_ITEM_RECORD_B,
       {LE16(32), 0, 0,                    // size, gap
        LE32(7), LE32(5), LE32(9),         // ref's id, parent, contact
        LE32(0), LE32(0), LE32(0),         // dataA, dataB, dataC
        LE32(0xD0D0D0D0)},                 // dataD
       kHostAnswer},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    EXPECT_EQ(c.send(), c.result);
    ASSERT_EQ(host.calls.size(), 1u);
    expectItemRequest(host.calls[0], c.code);
    EXPECT_EQ(host.calls[0].payload, c.bytes);
  }
}

// Without toItem the contact values are the contact table's text cells: one cell call, no
// item request.
TEST_F(ItemFieldsTest, ContactValuesInTheTable) {
  host.allowOnly({POS_SET_CELL, POS_GET_CELL});
  host.setCellAnswer = 0x5E7;
  EXPECT_EQ(setContactValue(false, 3, 136012, kText), 0x5E7u);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].position, POS_SET_CELL);
  EXPECT_EQ(host.calls[0].args[0], 1u);  // TABLE_CONTACTS
  EXPECT_EQ(host.calls[0].args[1], 3u);
  EXPECT_EQ(host.calls[0].args[2], 136012u);
  EXPECT_EQ(host.calls[0].record,
            (std::vector<uint8_t>{LE16(1), LE32(toWord(kText)), LE32(0)}));  // text cell

  host.calls.clear();
  const char* value = getContactValue(false, 3, 136012);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].position, POS_GET_CELL);
  EXPECT_EQ(host.calls[0].args[0], 1u);
  EXPECT_EQ(host.calls[0].args[1], 3u);
  EXPECT_EQ(host.calls[0].args[2], 136012u);
  // No buffer: null and size 0, and the address the host leaves is answered.
  EXPECT_EQ(host.calls[0].record, (std::vector<uint8_t>{LE16(1), LE32(0), LE32(0)}));
  EXPECT_STREQ(value, kText);
}

// With toItem the item that shows the column is addressed: first 10118 for its parent under
// place 71, then the value request with the id column | 0x13000000, the parent as the host
// answered it and the contact's row; the table is never touched.
TEST_F(ItemFieldsTest, ContactValuesThroughTheItem) {
  static const char kHostText[] = "host's";
  const uint32_t itemId = 136012 | 0x13000000;
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t code;
    std::vector<std::pair<size_t, uint32_t>> words;
    uint32_t result;
  } cases[] = {
      {"setContactValue",
       [] { return setContactValue(true, 3, 136012, kText); },
       RQ_ITEM_SET_VALUE,
       {{50, toWord(kText)}},
       0x5E7},
      {"getContactValue",
       [] { return toWord(getContactValue(true, 3, 136012)); },
       RQ_ITEM_GET_VALUE,
       {{50, 0}, {54, 0}},
       toWord(kHostText)},
  };
  host.allowOnly({POS_SEND});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    host.onSend = [](const HostCall& call, void*) {
      if (call.code() == RQ_ITEM_FIND_PARENT) return 0x4040u;
      return call.code() == RQ_ITEM_SET_VALUE ? 0x5E7u : toWord(kHostText);
    };
    EXPECT_EQ(c.call(), c.result);
    ASSERT_EQ(host.calls.size(), 2u);
    expectItemRequest(host.calls[0], RQ_ITEM_FIND_PARENT);
    // clang-format off
    EXPECT_EQ(host.calls[0].payload, (std::vector<uint8_t>{0x4C, 0x13, 0x02, 0x13,    // id
                                                           0x47, 0x00, 0x00, 0x00,    // parent 71
                                                           0xFE, 0xFF, 0xFF, 0xFF}));  // -2
    // clang-format on
    expectItemRequest(host.calls[1], c.code);
    EXPECT_EQ(host.calls[1].payload, fieldForm(ItemRef(0x4040, itemId, 3), 64, c.words));
  }
}

}  // namespace
