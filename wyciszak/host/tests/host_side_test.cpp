// The host's side of the operation table: cells, columns, contacts, records the plug-in
// sends, the small operations, the trace, and the positions it does not offer.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "wyciszak/host/messenger/host_operations.h"
#include "wyciszak/host/tests/host_fixture.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/request_table.h"

namespace {

using namespace host_test;

// Request 200 finds a contact by network and id together; anyone else gets the row that has
// no cells, so an ignore mark read for a stranger stays at its initial 0.
TEST_F(HostTest, FindsContactsAndAnswersStrangersWithAnEmptyRow) {
  defineColumn(TABLE_CONTACTS, 900);
  const uint32_t jan = host.tables().addContact("jan", 1, "jan.k");
  const uint32_t ola = host.tables().addContact("ola", 2, "jan.k");
  EXPECT_EQ(findContact(1, "jan.k"), jan);
  EXPECT_EQ(findContact(2, "jan.k"), ola);
  EXPECT_EQ(findContact(3, "jan.k"), NO_CONTACT_ROW);
  EXPECT_EQ(findContact(1, "jan"), NO_CONTACT_ROW);
  EXPECT_EQ(findContact(1, nullptr), NO_CONTACT_ROW);

  CellValue cell;
  initCellValue(cell, CELL_INT);
  EXPECT_EQ(getCell(TABLE_CONTACTS, NO_CONTACT_ROW, 900, cell), 0u);
  EXPECT_EQ(+cell.value, 0u);
  EXPECT_EQ(getCell(TABLE_CONTACTS, jan, 900, cell), 1u);  // defined but unwritten: 0
  EXPECT_EQ(+cell.value, 0u);
}

// Integer and 64-bit cells keep what was written, halves in place; cells of undefined columns,
// missing rows or other tables are refused and leave the plug-in's record alone; only the low
// byte of the table argument counts.
TEST_F(HostTest, KeepsIntegerCellsOfDefinedColumnsOnly) {
  defineColumn(TABLE_CONFIG, 700);
  defineColumn(TABLE_CONTACTS, 701);
  const uint32_t row = host.tables().addContact("jan", 1, "j");
  CellValue cell;
  initCellValue(cell, CELL_INT64);
  cell.value = 0x11223344;
  cell.extra = 0x55667788;
  EXPECT_EQ(setCell(0x100 | TABLE_CONTACTS, row, 701, cell), 1u);
  initCellValue(cell, CELL_INT64);
  EXPECT_EQ(getCell(TABLE_CONTACTS, row, 701, cell), 1u);
  EXPECT_EQ(+cell.value, 0x11223344u);
  EXPECT_EQ(+cell.extra, 0x55667788u);

  initCellValue(cell, CELL_INT);
  cell.value = 0xFFFFFFFF;
  EXPECT_EQ(setCell(TABLE_CONFIG, 0, 700, cell), 1u);
  initCellValue(cell, CELL_INT);
  EXPECT_EQ(getCell(TABLE_CONFIG, 0, 700, cell), 1u);
  EXPECT_EQ(+cell.value, 0xFFFFFFFFu);

  struct Refused {
    uint32_t table, row, column;
  };
  const Refused refused[] = {{TABLE_CONFIG, 0, 701},     {TABLE_CONFIG, 1, 700},
                             {TABLE_CONTACTS, 0, 701},   {TABLE_CONTACTS, row + 1, 701},
                             {TABLE_CONTACTS, row, 700}, {2, 0, 700}};
  for (const Refused& at : refused) {
    SCOPED_TRACE(std::to_string(at.table) + "/" + std::to_string(at.row) + "/" +
                 std::to_string(at.column));
    initCellValue(cell, CELL_INT);
    cell.value = 5;
    EXPECT_EQ(setCell(at.table, at.row, at.column, cell), 0u);
    cell.value = 77;
    EXPECT_EQ(getCell(at.table, at.row, at.column, cell), 0u);
    EXPECT_EQ(+cell.value, 77u);
  }
}

// A text read into the plug-in's buffer never runs past it: it is cut to size - 1 and ended;
// without a buffer the plug-in gets the host's own copy.
TEST_F(HostTest, ReadsTextCellsWithinTheCallersBuffer) {
  const uint32_t row = host.tables().addContact("jan", 1, "jan.k");
  struct Case {
    uint32_t size;
    const char* expected;
  };
  const Case cases[] = {{1, ""}, {5, "jan."}, {6, "jan.k"}, {7, "jan.k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    CellValue cell;
    initCellValue(cell, CELL_TEXT);
    cell.value = toWord(buffer + 2);
    cell.extra = c.size;
    ASSERT_EQ(getCell(TABLE_CONTACTS, row, HOST_COLUMN_ID, cell), 1u);
    EXPECT_EQ(+cell.value, toWord(buffer + 2));
    EXPECT_STREQ(buffer + 2, c.expected);
    EXPECT_EQ(std::string(buffer, 2), "##");
    EXPECT_EQ(std::string(buffer + 2 + c.size, sizeof buffer - 2 - c.size),
              std::string(sizeof buffer - 2 - c.size, '#'));
  }
  CellValue cell;
  initCellValue(cell, CELL_TEXT);
  ASSERT_EQ(getCell(TABLE_CONTACTS, row, HOST_COLUMN_ID, cell), 1u);
  EXPECT_STREQ(fromWord<const char>(cell.value), "jan.k");

  // A text written by the plug-in is copied: its buffer may be gone after the call.
  char text[] = "nowy";
  initCellValue(cell, CELL_TEXT);
  cell.value = toWord(text);
  ASSERT_EQ(setCell(TABLE_CONTACTS, row, HOST_COLUMN_NAME, cell), 1u);
  std::strcpy(text, "xxx");
  EXPECT_EQ(host.tables().cell(TABLE_CONTACTS, row, HOST_COLUMN_NAME)->text, "nowy");
  initCellValue(cell, CELL_INT);
  EXPECT_EQ(getCell(TABLE_CONTACTS, row, HOST_COLUMN_NAME, cell), 0u);  // a text, not a number
}

// Columns come into being only through definitions to an existing table, once each; the host's
// own contact columns are found by name.
TEST_F(HostTest, DefinesColumnsOnceAndFindsHostColumnsByName) {
  EXPECT_EQ(defineColumn(TABLE_CONTACTS, 136012), 1u);
  EXPECT_EQ(defineColumn(TABLE_CONTACTS, 136012), 0u);
  EXPECT_EQ(defineColumn(TABLE_CONFIG, 136012), 1u);
  EXPECT_EQ(defineColumn(2, 5), 0u);
  EXPECT_EQ(defineColumn(TABLE_CONTACTS, HOST_COLUMN_ID), 0u);
  EXPECT_TRUE(host.tables().hasColumn(TABLE_CONFIG, 136012));
  EXPECT_FALSE(host.tables().hasColumn(2, 5));
  EXPECT_EQ(out.str(),
            "  column 136012 defined in contacts\n"
            "  column 136012 not defined: contacts has it already\n"
            "  column 136012 defined in configuration\n"
            "  column 5 not defined: there is no table 2\n"
            "  column 3 not defined: contacts has it already\n");

  EXPECT_EQ(table().findColumn(api(), TABLE_CONTACTS, "id"), HOST_COLUMN_ID);
  EXPECT_EQ(table().findColumn(api(), 0x100 | TABLE_CONTACTS, "network"), HOST_COLUMN_NETWORK);
  EXPECT_EQ(table().findColumn(api(), TABLE_CONFIG, "id"), NO_COLUMN);
  EXPECT_EQ(table().findColumn(api(), TABLE_CONTACTS, "Id"), NO_COLUMN);
  EXPECT_EQ(table().findColumn(api(), TABLE_CONTACTS, nullptr), NO_COLUMN);
}

// Records too short for what their code carries are refused without being read past their
// size; a null record or item definition is refused too.
TEST_F(HostTest, RefusesRecordsTooShortForTheirRequest) {
  host.tables().addContact("jan", 1, "j");
  Request find;
  initRequest(find, RQ_FIND_CONTACT, 1, toWord("j"));
  find.header.size = 29;
  EXPECT_EQ(send(&find), 0u);

  ColumnDefinition column;
  initColumnDefinition(column, TABLE_CONFIG, 600, 0, 0, 0);
  column.header.size = 38;
  EXPECT_EQ(send(&column), 0u);
  EXPECT_FALSE(host.tables().hasColumn(TABLE_CONFIG, 600));

  ItemDefinition item;
  initItemDefinition(item, PLACE_CONTACT, 1, ITEM_EXTRA_A_DEFAULT, 0, "x", 0, 0, 0, 0, 0);
  item.size = 73;
  EXPECT_EQ(request(RQ_ADD_ITEM, toWord(&item), 0), 0u);
  EXPECT_EQ(request(RQ_ADD_ITEM, 0, 0), 0u);
  EXPECT_TRUE(host.items().items().empty());
  EXPECT_EQ(send(nullptr), 0u);
  EXPECT_EQ(request(RQ_234, 1, 2), 0u);
  EXPECT_EQ(out.str(),
            "  a request of 29 bytes, too short for request 200, ignored\n"
            "  a request of 38 bytes, too short for request 1102, ignored\n"
            "  an item definition of 73 bytes, too short, ignored\n"
            "  an item without a definition, ignored\n"
            "  a request without a record, ignored\n"
            "  request 234 is not one this host answers\n");
}

// The small operations answer as documented, sendTo answers like send, and startThread hands
// its six arguments to the system call unchanged and in order (null when it has none).
TEST_F(HostTest, AnswersTheRemainingOperations) {
  EXPECT_EQ(table().defaultTarget(api()), HOST_DEFAULT_TARGET);
  EXPECT_EQ(table().logLevelEnabled(api(), 7), 1u);
  EXPECT_EQ(table().processPending(api()), 0u);
  const uint32_t row = host.tables().addContact("jan", 1, "j");
  Request find;
  initRequest(find, RQ_FIND_CONTACT, 1, toWord("j"));
  EXPECT_EQ(table().sendTo(api(), 9, &find), row);
  EXPECT_EQ(request(RQ_LOG, toWord("zapis \xB3"), 256), 1u);
  EXPECT_EQ(request(RQ_SHOW_NOTICE, toWord("uwaga"), 0), 1u);
  EXPECT_EQ(out.str(), "  log 256 \"zapis ł\"\n  notice \"uwaga\"\n");

  int argument = 0;
  uint32_t threadId = 0;
  char security = 0;
  EXPECT_EQ(table().startThread(api(), &security, 4096, &noWork, &argument, 4, &threadId), nullptr);
  host.setThreadStarter(&recordingStarter);
  EXPECT_EQ(table().startThread(api(), &security, 4096, &noWork, &argument, 4, &threadId),
            &gThreadCall);
  EXPECT_EQ(gThreadCall.security, &security);
  EXPECT_EQ(gThreadCall.stackSize, 4096u);
  EXPECT_EQ(gThreadCall.routine, &noWork);
  EXPECT_EQ(gThreadCall.argument, &argument);
  EXPECT_EQ(gThreadCall.creationFlags, 4u);
  EXPECT_EQ(gThreadCall.threadId, &threadId);
}

// The trace decodes each record field by field and never prints an address, which would make
// transcripts differ from run to run.
TEST(HostTrace, ShowsRecordsFieldByFieldWithoutAddresses) {
  std::ostringstream out;
  std::ostringstream err;
  HostSide host(out, err, true);
  const uint32_t row = host.tables().addContact("jan", 1, "jan.k");
  Request find;
  initRequest(find, RQ_FIND_CONTACT, 1, toWord("jan.k"));
  EXPECT_EQ(host.api()->operations->send(host.api(), &find), row);
  char buffer[16];
  CellValue cell;
  initCellValue(cell, CELL_TEXT);
  cell.value = toWord(buffer);
  cell.extra = sizeof buffer;
  EXPECT_EQ(host.api()->operations->getCell(host.api(), TABLE_CONTACTS, row, HOST_COLUMN_ID, &cell),
            1u);
  EXPECT_EQ(out.str(),
            "  send\n"
            "    size 30\n"
            "    code 200\n"
            "    headerWord1 0\n"
            "    headerWord2 0\n"
            "    headerWord3 0\n"
            "    headerWord4 0\n"
            "    param1 1\n"
            "    param2 \"jan.k\"\n"
            "    -> 1\n"
            "  getCell table 1, row 1, column 3\n"
            "    kind 1\n"
            "    value a buffer\n"
            "    extra 16\n"
            "    -> 1: value \"jan.k\", extra 16\n");
}

// Every request the plug-in may send has its row, whose fields lie inside the least record
// the host reads; what a parameter points to is shown from that row, nested field by field,
// never as an address.
TEST(HostTrace, ShowsWhatEachRequestsParametersPointTo) {
  for (uint32_t code :
       {RQ_LOG, RQ_FIND_CONTACT, RQ_DEFINE_COLUMN, RQ_ADD_ITEM, RQ_ITEM_REQUEST, RQ_ITEM_GET_VALUE,
        RQ_ITEM_GET_FIELDS, RQ_ITEM_SET_FIELDS, RQ_ITEM_SET_VALUE, RQ_ITEM_SEND_REF,
        RQ_ITEM_FIND_PARENT, RQ_ITEM_RECORD_A, RQ_ITEM_RECORD_B, RQ_SHOW_NOTICE}) {
    SCOPED_TRACE(code);
    const RequestInfo& info = requestInfo(code);
    EXPECT_EQ(info.code, code);
    EXPECT_NE(*info.name, '\0');
    for (const Field* field = info.fields; field != info.fields + info.fieldCount; ++field) {
      EXPECT_LE(field->offset + widthOf(field->shown), info.leastSize) << field->name;
    }
  }
  std::ostringstream out;
  std::ostringstream err;
  HostSide host(out, err, true);
  ItemDefinitionEx item;
  initItemDefinitionEx(item, 46, 5, ITEM_EXTRA_A_DEFAULT, 0x10, "g", 7, 0, 0, 0, 0, 0, 0);
  Request setFields;
  initRequest(setFields, RQ_ITEM_SET_FIELDS, toWord(&item), 3);
  ItemRef ref(46, 5, -2);
  Request sendRef;
  initRequest(sendRef, RQ_ITEM_SEND_REF, toWord(&ref), 0);
  Request null;
  initRequest(null, RQ_ITEM_RECORD_B, 0, 0);
  for (const Request* request : {&setFields, &sendRef, &null}) {
    host.api()->operations->send(host.api(), request);
  }
  const std::string trace = out.str();
  EXPECT_NE(trace.find("    code 10108\n    headerWord1 0\n    headerWord2 0\n    headerWord3 0\n"
                       "    headerWord4 0\n    param1 -> item definition of 78 bytes\n"
                       "      size 78\n      id 5\n      parent 46\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("      text \"g\"\n"), std::string::npos);
  EXPECT_NE(trace.find("      extraI 0\n    param2 3\n  fields of item 5 under 46: fieldMask 0x35F "
                       "has bits this host does not know (0x21E), nothing done\n"),
            std::string::npos);
  EXPECT_NE(trace.find("    param1 -> item reference of 12 bytes\n      id 5\n      parent 46\n"
                       "      contact -2\n    param2 0\n"),
            std::string::npos);
  EXPECT_NE(trace.find("    code 10132\n"), std::string::npos);
  EXPECT_NE(trace.find("    param1 null\n"), std::string::npos);
  EXPECT_EQ(trace.find(std::to_string(toWord(&item))), std::string::npos);
  EXPECT_EQ(trace.find(std::to_string(toWord(&ref))), std::string::npos);
}

// Positions the host does not offer end the run with their number, instead of returning
// with an unknown count of arguments left on the stack.
TEST_F(HostTest, UnofferedPositionsEndTheRunNamingThePosition) {
  HostSide toStderr(out, std::cerr, false);
  const int unoffered[] = {0, 2, 3, 4, 6, 9, 14, 16, 18, 20, 23, 28};
  for (int position : unoffered) {
    SCOPED_TRACE(position);
    using Operation = uint32_t(WYC_STDCALL*)(HostApi*);
    const auto operation = reinterpret_cast<Operation>(
        reinterpret_cast<void* const*>(toStderr.api()->operations)[position]);
    EXPECT_EXIT(operation(toStderr.api()), ::testing::ExitedWithCode(EXIT_UNOFFERED_POSITION),
                "host table position " + std::to_string(position) + ", which");
  }
}

// What the host's own code throws inside an operation never reaches the plug-in: it ends the
// run, running out of memory said as such and anything else by what it is and where.
void* outOfMemory(void*, uint32_t, ThreadRoutine, void*, uint32_t, uint32_t*) {
  throw std::bad_alloc();
}
void* noThreads(void*, uint32_t, ThreadRoutine, void*, uint32_t, uint32_t*) {
  throw std::length_error("no threads today");
}

TEST_F(HostTest, EndsTheRunWhenItsOwnCodeThrows) {
  struct Case {
    ThreadStarter starter;
    const char* error;
  };
  const Case cases[] = {
      {&outOfMemory, "^wyciszak-host: out of memory\n$"},
      {&noThreads, "^wyciszak-host: the host's startThread failed: no threads today\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    HostSide toStderr(out, std::cerr, false);
    toStderr.setThreadStarter(c.starter);
    const HostApiTable& operations = *toStderr.api()->operations;
    EXPECT_EXIT(operations.startThread(toStderr.api(), nullptr, 0, &noWork, nullptr, 0, nullptr),
                ::testing::ExitedWithCode(EXIT_FAILED), c.error);
  }
}

}  // namespace

namespace {

using namespace host_test;

// A blank definition addressed to an item, asking for or carrying the fields of fieldMask.
ItemDefinition fieldsOf(uint32_t parent, uint32_t id, uint32_t fieldMask, int32_t contact = -2) {
  ItemDefinition definition;
  initBlankItemDefinition(definition);
  definition.ref = ItemRef(parent, id, contact);
  definition.fieldMask = fieldMask;
  return definition;
}

// A host with one option item of extraA 42 under a group, and a contact with a note column.
class HostItemTest : public HostTest {
 protected:
  void SetUp() override {
    defineColumn(TABLE_CONFIG, 700);
    defineColumn(TABLE_CONTACTS, 701);
    row = host.tables().addContact("jan", 1, "j");
    ItemDefinitionEx option;
    initItemDefinitionEx(option, 5000, ITEM_ID_OPTION, 42, ITEM_STATUS_OPTION, "Stara opcja", 700,
                         0, 0, 0, 0, 0, 0);
    request(RQ_ADD_ITEM, toWord(&option), 0);
    out.str("");
  }
  uint32_t sendFields(uint32_t code, ItemDefinition& definition) {
    return request(code, toWord(&definition), 0);
  }
  const Item& option() { return host.items().items().at(0); }

  uint32_t row = 0;
};

// 10107 writes exactly the fields its mask selects, status under statusMask; 10108 changes
// them, and what it changed is what 10107 reads afterwards.
TEST_F(HostItemTest, ReadsAndChangesTheFieldsTheMaskSelects) {
  ItemDefinition status = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_STATUS);
  status.statusMask = 0xFFFFFFFF;
  status.extraA = 7;  // not selected: left as it was
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, status), 1u);
  EXPECT_EQ(+status.status, ITEM_STATUS_OPTION);
  EXPECT_EQ(+status.extraA, 7u);
  status.statusMask = 0x20000;
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, status), 1u);
  EXPECT_EQ(+status.status, 0x20000u);

  ItemDefinition extra = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_EXTRA_A | ITEM_FIELD_EXTRA_B);
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, extra), 1u);
  EXPECT_EQ(+extra.extraA, 42u);
  EXPECT_EQ(+extra.extraB, 0u);

  ItemDefinition change = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_STATUS | ITEM_FIELD_TEXT);
  change.status = 0x1;
  change.statusMask = 0x40001;  // sets bit 0, clears bit 18
  change.text = "Nowa opcja";
  EXPECT_EQ(sendFields(RQ_ITEM_SET_FIELDS, change), 1u);
  EXPECT_EQ(option().status, 0x20001u);
  EXPECT_EQ(option().text, "Nowa opcja");
  ItemDefinition b = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_EXTRA_B);
  b.extraB = 9;
  EXPECT_EQ(sendFields(RQ_ITEM_SET_FIELDS, b), 1u);
  EXPECT_EQ(option().extraB, 9u);

  char buffer[16] = "xxxxxxxxxxxxxxx";
  ItemDefinition text = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_TEXT);
  text.text = buffer;
  text.textSize = sizeof buffer;
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, text), 1u);
  EXPECT_STREQ(buffer, "Nowa opcja");
  ItemDefinition copy = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_TEXT);
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, copy), 1u);  // no buffer: the host's own copy
  EXPECT_STREQ(copy.text, "Nowa opcja");
  EXPECT_EQ(out.str(),
            "  fields of item 285212672 under 5000 read: status 0x60000 (statusMask 0xFFFFFFFF)\n"
            "  fields of item 285212672 under 5000 read: status 0x20000 (statusMask 0x20000)\n"
            "  fields of item 285212672 under 5000 read: extraA 42, extraB 0\n"
            "  fields of item 285212672 under 5000 changed: status 0x60000 -> 0x20001, text "
            "\"Stara opcja\" -> \"Nowa opcja\"\n"
            "  fields of item 285212672 under 5000 changed: extraB 0 -> 9\n"
            "  fields of item 285212672 under 5000 read: text \"Nowa opcja\" into the buffer\n"
            "  fields of item 285212672 under 5000 read: text \"Nowa opcja\", the host's copy\n");
}

// 10108 changes nothing its mask leaves out, whatever the record carries there: with each
// field selected alone, a record that fills every field leaves the others as they were.
TEST_F(HostItemTest, ChangesNoFieldTheMaskLeavesOut) {
  for (const uint32_t selected :
       {ITEM_FIELD_STATUS, ITEM_FIELD_TEXT, ITEM_FIELD_EXTRA_A, ITEM_FIELD_EXTRA_B}) {
    SCOPED_TRACE("fieldMask " + std::to_string(selected));
    const Item before = option();
    ItemDefinition fields = fieldsOf(5000, ITEM_ID_OPTION, selected);
    fields.status = 0x5;
    fields.statusMask = 0xFFFFFFFF;
    fields.text = "Inna opcja";
    fields.extraA = 77;
    fields.extraB = 88;
    EXPECT_EQ(sendFields(RQ_ITEM_SET_FIELDS, fields), 1u);
    const Item& after = option();
    EXPECT_EQ(after.status, selected == ITEM_FIELD_STATUS ? 0x5u : before.status);
    EXPECT_EQ(after.text, selected == ITEM_FIELD_TEXT ? "Inna opcja" : before.text);
    EXPECT_EQ(after.extraA, selected == ITEM_FIELD_EXTRA_A ? 77u : before.extraA);
    EXPECT_EQ(after.extraB, selected == ITEM_FIELD_EXTRA_B ? 88u : before.extraB);
  }
}

// What cannot be answered is answered 0 with a line that says why, and leaves the item and
// the plug-in's record as they were; a buffer too small gets the text cut to fit.
TEST_F(HostItemTest, AnswersWhatItCannotDoWithZeroAndSaysWhy) {
  struct Case {
    uint32_t code;
    ItemDefinition definition;
    const char* line;
  };
  ItemDefinition shortOne = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_STATUS);
  shortOne.size = 73;
  const Case cases[] = {
      {RQ_ITEM_GET_FIELDS, fieldsOf(5000, 99, ITEM_FIELD_STATUS),
       "  fields of item 99 under 5000: the plug-in added no such item\n"},
      {RQ_ITEM_SET_FIELDS, fieldsOf(46, ITEM_ID_OPTION, ITEM_FIELD_STATUS),
       "  fields of item 285212672 under 46: the plug-in added no such item\n"},
      {RQ_ITEM_GET_FIELDS, fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_STATUS | 2),
       "  fields of item 285212672 under 5000: fieldMask 0x3 has bits this host does not know "
       "(0x2), nothing done\n"},
      {RQ_ITEM_SET_FIELDS, fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELDS_FULL),
       "  fields of item 285212672 under 5000: fieldMask 0x35F has bits this host does not know "
       "(0x21E), nothing done\n"},
      {RQ_ITEM_SET_FIELDS, shortOne, "  an item definition of 73 bytes, too short, ignored\n"},
      {RQ_ITEM_SET_VALUE, fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_STATUS),
       "  value of item 285212672 under 5000: fieldMask 0x1 carries no text, nothing set\n"},
      {RQ_ITEM_GET_VALUE, fieldsOf(5000, 99, ITEM_FIELD_TEXT),
       "  value of item 99 under 5000: the plug-in added no such item\n"},
      {RQ_ITEM_GET_VALUE, fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_TEXT, 1),
       "  value of item 285212672 under 5000: a setting, addressed for contact 1\n"},
      {RQ_ITEM_SET_VALUE, fieldsOf(PLACE_CONTACT, 0x13000000 | 999, ITEM_FIELD_TEXT, 1),
       "  value of item 318768103 under 412: contacts has no column 999\n"},
      {RQ_ITEM_GET_VALUE, fieldsOf(PLACE_CONTACT, 0x13000000 | 701, ITEM_FIELD_TEXT, 5),
       "  value of item 318767805 under 412: contacts has no row 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    out.str("");
    ItemDefinition definition = c.definition;
    definition.status = 0x5A5A;
    ItemDefinition before = definition;
    EXPECT_EQ(sendFields(c.code, definition), 0u);
    EXPECT_EQ(out.str(), c.line);
    EXPECT_EQ(std::memcmp(&before, &definition, sizeof definition), 0);
  }
  EXPECT_EQ(option().status, ITEM_STATUS_OPTION);
  EXPECT_EQ(option().text, "Stara opcja");
  out.str("");
  EXPECT_EQ(request(RQ_ITEM_GET_FIELDS, 0, 0), 0u);
  EXPECT_EQ(out.str(), "  request 10107 without an item definition, ignored\n");

  char small[6];
  ItemDefinition text = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_TEXT);
  text.text = small;
  text.textSize = sizeof small;
  out.str("");
  EXPECT_EQ(sendFields(RQ_ITEM_GET_FIELDS, text), 0u);
  EXPECT_STREQ(small, "Stara");
  EXPECT_EQ(out.str(),
            "  the item's text cut to 5 of 11 bytes: the buffer holds 6\n"
            "  fields of item 285212672 under 5000 read: text \"Stara opcja\" into the buffer\n");
}

// 10118 answers the contact's page for the item that shows a contacts column, and 10110 and
// 10106 through that item reach the contact's cell, which the tables hold; an option item's
// value is its column's cell.
TEST_F(HostItemTest, ReachesTheContactsCellThroughTheItemThatShowsIt) {
  ItemRef lookup(71, 0x13000000 | 701, ITEM_NO_CONTACT);
  const uint32_t parent = request(RQ_ITEM_FIND_PARENT, toWord(&lookup), 0);
  EXPECT_EQ(parent, PLACE_CONTACT);
  ItemDefinition set =
      fieldsOf(parent, 0x13000000 | 701, ITEM_FIELD_TEXT, static_cast<int32_t>(row));
  set.text = "notatka";
  EXPECT_EQ(sendFields(RQ_ITEM_SET_VALUE, set), 1u);
  const StoredCell* cell = host.tables().cell(TABLE_CONTACTS, row, 701);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text, "notatka");
  ItemDefinition get =
      fieldsOf(parent, 0x13000000 | 701, ITEM_FIELD_TEXT, static_cast<int32_t>(row));
  EXPECT_STREQ(fromWord<const char>(sendFields(RQ_ITEM_GET_VALUE, get)), "notatka");
  char buffer[4];
  get.text = buffer;
  get.textSize = sizeof buffer;
  EXPECT_EQ(sendFields(RQ_ITEM_GET_VALUE, get), toWord(buffer));
  EXPECT_STREQ(buffer, "not");

  host.tables().setCell(TABLE_CONFIG, 0, 700, numberCell(3));
  ItemDefinition value = fieldsOf(5000, ITEM_ID_OPTION, ITEM_FIELD_TEXT);
  EXPECT_STREQ(fromWord<const char>(sendFields(RQ_ITEM_GET_VALUE, value)), "3");

  ItemRef other(71, 0x13000000 | 999, ITEM_NO_CONTACT);
  EXPECT_EQ(request(RQ_ITEM_FIND_PARENT, toWord(&other), 0), 0u);
  ItemRef plain(71, 5, ITEM_NO_CONTACT);
  EXPECT_EQ(request(RQ_ITEM_FIND_PARENT, toWord(&plain), 0), 0u);
  EXPECT_EQ(out.str(),
            "  item 318767805 shows contacts column 701 under 412\n"
            "  contacts row 1, column 701 = \"notatka\", through item 318767805 under 412\n"
            "  contacts row 1, column 701 read through item 318767805 under 412: \"notatka\"\n"
            "  contacts row 1, column 701 read through item 318767805 under 412: \"notatka\"\n"
            "  the value cut to 3 of 7 bytes: the buffer holds 4\n"
            "  configuration row 0, column 700 read through item 285212672 under 5000: \"3\"\n"
            "  parent of item 318768103: contacts has no column 999 -> 0\n"
            "  parent of item 5: it shows no contacts column -> 0\n");
}

// The requests whose meaning lies in the messenger are shown field by field and answered 0
// until the scenario sets an answer; an item request gets it in its param2 too. A sender with
// no row gets the row that has no cells, or what the scenario says.
TEST_F(HostTest, AnswersTheMessengersRequestsAsTheScenarioSays) {
  ItemRequest query;
  query.size = sizeof query;
  query.ref = ItemRef(46, 9, 2);
  query.headerWord3 = 18;
  query.headerWord4 = 0;
  query.param1 = 0xFFFFFFFE;
  query.param2 = 0;
  EXPECT_EQ(request(RQ_ITEM_REQUEST, toWord(&query), 0), 0u);
  EXPECT_EQ(findContact(1, "nikt"), NO_CONTACT_ROW);
  ASSERT_TRUE(play("answer 10103 7\nanswer 10132 3\nanswer 200 0\n"));
  out.str("");
  EXPECT_EQ(request(RQ_ITEM_REQUEST, toWord(&query), 0), 7u);
  EXPECT_EQ(+query.param2, 7u);
  ItemRecordB record{};
  record.size = sizeof record;
  record.id = 9;
  record.dataD = 4;
  EXPECT_EQ(request(RQ_ITEM_RECORD_B, toWord(&record), 0), 3u);
  ItemRef ref(46, 9, -2);
  EXPECT_EQ(request(RQ_ITEM_SEND_REF, toWord(&ref), 0), 0u);
  EXPECT_EQ(findContact(1, "nikt"), 0u);
  EXPECT_EQ(out.str(),
            "  request 10103 (item request): size 30, id 9, parent 46, contact 2, headerWord3 18, "
            "headerWord4 0, param1 4294967294, param2 0 -> 7, in param2 too\n"
            "  request 10132 (item record B): size 32, id 9, parent 0, contact 0, dataA 0, dataB "
            "0, dataC 0, dataD 4 -> 3\n"
            "  request 10117 (item reference): id 9, parent 46, contact -2 -> 0 (default)\n"
            "  find contact: network 1, sender \"nikt\" has no row -> 0\n");

  std::ostringstream errors;
  EmulatedHost other(&scriptedPlugin, out, errors, false);
  EXPECT_NE(playText(other, "answer 10107 1\n", errors), Reading::DONE);
  EXPECT_EQ(errors.str(),
            "s.txt:1: answer: request 10107 is not one whose answer a scenario sets; those are "
            "200, 10103, 10117, 10130, 10132\n");
}

}  // namespace
