// The host's side of the operation table: cells, columns, contacts, records the plug-in
// sends, the small operations, the trace, and the positions it does not offer.
#include "host/host_side.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "host/tests/host_fixture.h"
#include "protocol/cell_records.h"
#include "protocol/item_records.h"
#include "protocol/request_table.h"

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

}  // namespace
