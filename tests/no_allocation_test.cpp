// The support functions build their records and texts on the stack: none of them may touch the
// heap. Each case is one call of one function; a unit's functions form one table of cases.
#include <gtest/gtest.h>

#include <string>

#include "wyciszak/platform/stand_in.h"
#include "wyciszak/plugin/filter.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/ext_param.h"
#include "wyciszak/support/item_fields.h"
#include "wyciszak/support/items.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"
#include "wyciszak/testing/allocation_counter.h"
#include "wyciszak/testing/programmed_host.h"

namespace {

constexpr uint32_t kHighestEnabledLevel = 1000;

// A host that only answers: it records nothing, so that the only allocations counted are the
// plug-in's (the recording fake host allocates for every call it records). Every integer cell
// reads 1, so the filter finds its ignore mark and notice option set.
ProgrammedHost& quietHost() {
  static ProgrammedHost quiet;
  quiet.sendAnswer = 0x600D;
  quiet.contactCell = 1;
  quiet.configCell = 1;
  quiet.foundColumn = 7;
  quiet.highestLogLevel = kHighestEnabledLevel;
  return quiet;
}

/// The object the support operations are called on; the free functions find it in gHostApi.
HostApi& host() { return quietHost().api; }

char gBuffer[64];
const char kName[] = "kolumna";
const char kText[] = "tekst";
const std::string kLongText(1000, 'x');

/// One call of one function, under a name that says which function and which form.
struct NamedCall {
  const char* name;
  void (*call)();
};

void PrintTo(const NamedCall& call, std::ostream* out) { *out << call.name; }

std::string nameOf(const ::testing::TestParamInfo<NamedCall>& info) { return info.param.name; }

const NamedCall kSendCalls[] = {
    {"sendRequest_operation", [] { host().sendRequest(1, 2, 3); }},
    {"sendRequest_free", [] { sendRequest(1, 2, 3); }},
    {"sendRequestWords_operation", [] { host().sendRequestWords(1, 2, 3, 4, 5); }},
    {"sendRequestWords_free", [] { sendRequestWords(1, 2, 3, 4, 5); }},
    {"sendRequestTo_operation", [] { host().sendRequestTo(1, 9, 2, 3); }},
    {"sendRequestTo_operation_defaultTarget", [] { host().sendRequestTo(1, 0, 2, 3); }},
    {"sendRequestTo_free", [] { sendRequestTo(1, 9, 2, 3); }},
    {"sendRequestTo_free_defaultTarget", [] { sendRequestTo(1, 0, 2, 3); }},
    {"sendRecord_operation", [] { host().sendRecord(gBuffer); }},
    {"sendRecord_free", [] { sendRecord(gBuffer); }},
    {"sendRecordTo_free", [] { sendRecordTo(0, gBuffer); }},
    {"sendRequest234_free", [] { sendRequest234(1, 2, 3); }},
    {"sendRequest246_free", [] { sendRequest246(2, 3); }},
    {"processHostPending_free", [] { processHostPending(); }},
    {"writeLog_operation", [] { host().writeLog("%s %d %u %x", kText, -1, 2u, 3u); }},
    {"writeLog_operation_cut", [] { host().writeLog("%s", kLongText.c_str()); }},
    {"writeLog_free", [] { writeLog("%s %d %u %x", kText, -1, 2u, 3u); }},
    {"writeLog_free_cut", [] { writeLog("%s", kLongText.c_str()); }},
    {"writeLog_floats", [] { writeLog("%.1f %g %e %.400f", 1.5, 0.25, 1e-300, 1e300); }},
    {"writeLogAt_operation", [] { host().writeLogAt(3, "%s %d", kText, 4); }},
    {"writeLogAt_operation_refused", [] { host().writeLogAt(kHighestEnabledLevel + 1, "x"); }},
    {"writeLogAt_free", [] { writeLogAt(3, "%s %d", kLongText.c_str(), 4); }},
    {"writeLogAt_free_refused", [] { writeLogAt(kHighestEnabledLevel + 1, "x"); }},
    // With a pending error, so that the line is formatted and sent, not skipped.
    {"logLastError_free",
     [] {
       platform::standIn().lastError = 5;
       const uint32_t before = quietHost().calls;
       logLastError();
       platform::standIn().lastError = 0;
       EXPECT_EQ(quietHost().calls, before + 1) << "the error was not logged";
     }},
};

const NamedCall kCellCalls[] = {
    {"getCellInt_operation", [] { host().getCellInt(1, 2, 3); }},
    {"setCellInt_operation", [] { host().setCellInt(1, 2, 3, 4, 0x0F); }},
    {"setCellInt_operation_whole", [] { host().setCellInt(1, 2, 3, 4, 0xFFFFFFFF); }},
    {"getCellText_operation", [] { host().getCellText(1, 2, 3, gBuffer, sizeof gBuffer); }},
    {"setCellText_operation", [] { host().setCellText(1, 2, 3, kText); }},
    {"getCellInt64_operation", [] { host().getCellInt64(1, 2, 3); }},
    {"setCellInt64_operation", [] { host().setCellInt64(1, 2, 3, 4, 5, 0xFFFFFFFF, 0); }},
    {"setCellInt64_operation_whole",
     [] { host().setCellInt64(1, 2, 3, 4, 5, 0xFFFFFFFF, 0xFFFFFFFF); }},
    {"getCellIntByName_operation", [] { host().getCellIntByName(1, 2, kName); }},
    {"setCellIntByName_operation", [] { host().setCellIntByName(1, 2, kName, 4, 0); }},
    {"getCellTextByName_operation",
     [] { host().getCellTextByName(1, 2, kName, gBuffer, sizeof gBuffer); }},
    {"setCellTextByName_operation", [] { host().setCellTextByName(1, 2, kName, kText); }},
    {"getCellInt64ByName_operation", [] { host().getCellInt64ByName(1, 2, kName); }},
    {"setCellInt64ByName_operation", [] { host().setCellInt64ByName(1, 2, kName, 4, 5, 0, 0); }},
    {"defineColumn_operation", [] { host().defineColumn(1, 136012, 0, 0, 0); }},
    {"defineColumn_free", [] { defineColumn(0, 136016, 1, 2, 3); }},
    {"getConfigInt_free", [] { getConfigInt(3); }},
    {"setConfigInt_free", [] { setConfigInt(3, 4, 0); }},
    {"getConfigText_free", [] { getConfigText(3, nullptr, 0); }},
    {"setConfigText_free", [] { setConfigText(3, kText); }},
    {"getContactInt_free", [] { getContactInt(2, 3); }},
    {"setContactInt_free", [] { setContactInt(2, 3, 4, 0xFFFFFFFF); }},
    {"getContactText_free", [] { getContactText(2, 3, gBuffer, sizeof gBuffer); }},
    {"setContactText_free", [] { setContactText(2, 3, kText); }},
    {"getContactInt64_free", [] { getContactInt64(2, 3); }},
    {"setContactInt64_free", [] { setContactInt64(2, 3, 4, 5, 0, 0xFFFFFFFF); }},
};

const ItemRef kItem(5, 7, 9);
ItemDefinition gDefinition;
ItemRequest gItemRequest;

const NamedCall kItemCalls[] = {
    {"addBasicItem_free", [] { addBasicItem(46, 1, 0, kText, 2, 3, 4, 5, 6); }},
    {"addBasicItemFull_operation",
     [] { host().addBasicItemFull(46, 1, 9, 0, kText, 2, 3, 4, 5, 6); }},
    {"addBasicItemFull_free", [] { addBasicItemFull(46, 1, 9, 0, kText, 2, 3, 4, 5, 6); }},
    {"addItem_free", [] { addItem(46, 1, 0, kText, 2, 7, 8, 3, 4, 5, 6); }},
    {"addItemFull_free", [] { addItemFull(46, 1, 9, 0, kText, 2, 7, 8, 3, 4, 5, 6); }},
    {"addGroup_free", [] { addGroup(46, 1, 0, kText, 2, 3, 4, 5, 6); }},
    {"addGroupFull_free", [] { addGroupFull(46, 1, 9, 0, kText, 2, 3, 4, 5, 6); }},
    {"getItemExtraA_free", [] { getItemExtraA(5, 7); }},
    {"getItemStatus_free", [] { getItemStatus(kItem); }},
    {"getItemExtraB_free", [] { getItemExtraB(kItem); }},
    {"setItemStatus_free_ref", [] { setItemStatus(kItem, 0x60000, 0xFFFFFFFF); }},
    {"setItemStatus_free_parentAndId", [] { setItemStatus(5, 7, 0x60000, 0); }},
    {"setItemText_free_ref", [] { setItemText(kItem, kText); }},
    {"setItemText_free_parentAndId", [] { setItemText(5, 7, kText); }},
    {"setItemValue_free", [] { setItemValue(kItem, kText); }},
    {"getItemValue_free", [] { getItemValue(kItem, gBuffer, sizeof gBuffer); }},
    {"getItemFields_free", [] { getItemFields(&gDefinition); }},
    {"setItemFields_free", [] { setItemFields(&gDefinition); }},
    {"sendItemRequest_free", [] { sendItemRequest(&gItemRequest); }},
    {"queryItem_free", [] { queryItem(kItem); }},
    {"sendItemRef_free", [] { sendItemRef(kItem); }},
    {"sendItemRecordA_free_contact", [] { sendItemRecordA(5, 7, 9); }},
    {"sendItemRecordA_free_dataBCA", [] { sendItemRecordA(5, 7, 1, 2, 3); }},
    {"sendItemRecordA_free_dataDA", [] { sendItemRecordA(5, 7, 1, 2); }},
    {"sendItemRecordB_free_dataBCA", [] { sendItemRecordB(kItem, 1, 2, 3); }},
    {"sendItemRecordB_free_dataD", [] { sendItemRecordB(kItem, 1); }},
    {"setContactValue_free_table", [] { setContactValue(false, 2, 136012, kText); }},
    {"setContactValue_free_item", [] { setContactValue(true, 2, 136012, kText); }},
    {"getContactValue_free_table", [] { getContactValue(false, 2, 136012); }},
    {"getContactValue_free_item", [] { getContactValue(true, 2, 136012); }},
};

// The buffer flavour of the extended parameters: a text of two parameters, read, written into
// another buffer and written in place.
char gParamText[32] =
    "\x1a"
    "a=1\x1a"
    "b=2";
char gParamOut[32];

const NamedCall kExtParamCalls[] = {
    {"getExtParam", [] { EXPECT_TRUE(getExtParam(gParamText, "b", gParamOut, sizeof gParamOut)); }},
    {"setExtParam_elsewhere",
     [] { EXPECT_TRUE(setExtParam(gParamText, "a", "9", gParamOut, sizeof gParamOut)); }},
    {"setExtParam_in_place",
     [] { EXPECT_TRUE(setExtParam(gParamText, "a", "9", gParamText, sizeof gParamText)); }},
};

/// A message from a sender whose mark the answering host reports as set.
ChatMessage gMessage = [] {
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.sender = "jan";
  message.body = "hej";
  return message;
}();

const NamedCall kFilterCalls[] = {
    {"filterMessage_suppressedWithNotice", [] { filterMessage(gMessage); }},
};

class NoAllocation : public ::testing::TestWithParam<NamedCall> {
 protected:
  void SetUp() override {
    if (!AllocationCounter::available()) {
      GTEST_SKIP() << "allocations are counted only under AddressSanitizer";
    }
    gHostApi = &host();
  }
  void TearDown() override { gHostApi = nullptr; }
};

// A support function that reaches for the heap (a string, a copy of a record or a text) on
// any of its paths.
TEST_P(NoAllocation, MakesNoHeapAllocation) {
  AllocationCounter counter;
  GetParam().call();
  EXPECT_EQ(counter.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Send, NoAllocation, ::testing::ValuesIn(kSendCalls), nameOf);
INSTANTIATE_TEST_SUITE_P(Cells, NoAllocation, ::testing::ValuesIn(kCellCalls), nameOf);
INSTANTIATE_TEST_SUITE_P(Filter, NoAllocation, ::testing::ValuesIn(kFilterCalls), nameOf);
INSTANTIATE_TEST_SUITE_P(Items, NoAllocation, ::testing::ValuesIn(kItemCalls), nameOf);
INSTANTIATE_TEST_SUITE_P(ExtParam, NoAllocation, ::testing::ValuesIn(kExtParamCalls), nameOf);

// The counter itself sees an allocation, so that a zero above means something.
TEST(AllocationCounting, SeesAnAllocation) {
  if (!AllocationCounter::available()) {
    GTEST_SKIP() << "allocations are counted only under AddressSanitizer";
  }
  AllocationCounter counter;
  std::string grown(100, 'x');
  EXPECT_EQ(grown.size(), 100u);
  EXPECT_GE(counter.count(), 1);
}

}  // namespace
