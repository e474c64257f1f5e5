#include "host/emulated_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/reports.h"
#include "protocol/cell_records.h"
#include "protocol/item_records.h"

namespace {

// The plug-in under the host: each test scripts what it does with a request.
std::function<uint32_t(const RequestHeader&)> gPlugin;

uint32_t WYC_STDCALL scriptedPlugin(const RequestHeader* request) {
  return gPlugin ? gPlugin(*request) : 0;
}

// What the last startThread handed to the system.
struct ThreadCall {
  void* security;
  uint32_t stackSize;
  ThreadRoutine routine;
  void* argument;
  uint32_t creationFlags;
  uint32_t* threadId;
} gThreadCall;

void* recordingStarter(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                       uint32_t creationFlags, uint32_t* threadId) {
  gThreadCall = {security, stackSize, routine, argument, creationFlags, threadId};
  return &gThreadCall;
}

uint32_t WYC_STDCALL noWork(void*) {
  return 0;
}

std::vector<Command> scenario(const std::string& text) {
  std::vector<Command> commands;
  ScenarioError error;
  EXPECT_TRUE(parseScenario(text, commands, error)) << error.line << ": " << error.what;
  return commands;
}

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override { gPlugin = nullptr; }

  HostApi* api() { return host.api(); }
  const HostApiTable& table() { return *api()->operations; }
  uint32_t send(const void* record) { return table().send(api(), record); }
  uint32_t request(uint32_t code, uint32_t param1, uint32_t param2) {
    Request record;
    initRequest(record, code, param1, param2);
    return send(&record);
  }
  uint32_t defineColumn(uint8_t tableNumber, uint32_t column) {
    ColumnDefinition definition;
    initColumnDefinition(definition, tableNumber, column, 0, 0, 0);
    return send(&definition);
  }
  uint32_t addItem(uint32_t parent, uint32_t id, uint32_t status, const char* text,
                   uint32_t param) {
    ItemDefinitionEx definition;
    initItemDefinitionEx(definition, parent, id, ITEM_EXTRA_A_DEFAULT, status, text, param, 0, 0, 0,
                         0, 0, 0);
    return request(RQ_ADD_ITEM, toWord(&definition), 0);
  }
  uint32_t findContact(uint32_t network, const char* id) {
    return request(RQ_FIND_CONTACT, network, toWord(id));
  }
  uint32_t getCell(uint32_t tableNumber, uint32_t row, uint32_t column, CellValue& cell) {
    return table().getCell(api(), tableNumber, row, column, &cell);
  }
  uint32_t setCell(uint32_t tableNumber, uint32_t row, uint32_t column, CellValue& cell) {
    return table().setCell(api(), tableNumber, row, column, &cell);
  }
  // A plug-in's two options, on columns and ids of its own choosing.
  void addOptions(uint32_t contactColumn, uint32_t configColumn) {
    defineColumn(TABLE_CONTACTS, contactColumn);
    defineColumn(TABLE_CONFIG, configColumn);
    ItemDefinition group;
    initItemDefinition(group, PLACE_SETTINGS, 5000, ITEM_EXTRA_A_DEFAULT, ITEM_STATUS_GROUP,
                       "Grupa", 0, 0, 0, 0, 0);
    request(RQ_ADD_ITEM, toWord(&group), 0);
    addItem(5000, 0, 0x80000, "opis\n", 0);
    addItem(5000, 7, 0x60000, "opcja", configColumn);
    addItem(PLACE_CONTACT, 8, 0x60000, "znacznik", contactColumn);
  }

  std::ostringstream out;
  std::ostringstream err;
  EmulatedHost host{&scriptedPlugin, out, err, false};
};

// The start sequence in the host's order: identification, then 20001 with this host's object
// before the column and interface requests that call back; stop sends 20002.
TEST_F(HostTest, StartsAndStopsInTheHostsOrder) {
  std::vector<uint32_t> codes;
  uint32_t startObject = 0;
  gPlugin = [&](const RequestHeader& header) {
    const uint32_t code = header.code;
    codes.push_back(code);
    const auto& full = reinterpret_cast<const Request&>(header);
    const uint32_t size = header.size;
    EXPECT_EQ(size, sizeof(Request));
    if (code == RQ_START) startObject = full.param1;
    return 0u;
  };
  host.start();
  host.stop();
  const std::vector<uint32_t> expected = {
      30010,  30011, 30012, 30013, 30016, 30017, RQ_START, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE,
      RQ_STOP};
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(startObject, toWord(api()));
  EXPECT_NE(out.str().find("request 30012 version\n  -> null\n"), std::string::npos);
}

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

// The user's ticks land in the columns the plug-in's own items name in their param, whatever
// ids the plug-in chose, and the tree shows every item under its group or place.
TEST_F(HostTest, SetsTheColumnsTheItemsAreBoundTo) {
  addOptions(801, 802);
  host.tables().addContact("jan", 1, "j");
  out.str("");
  ASSERT_TRUE(host.play(scenario("contact ola 1 o\nignore ola on\nnotice on\ntree\n"), "s.txt"));
  const StoredCell* mark = host.tables().cell(TABLE_CONTACTS, 2, 801);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->number, 1u);
  EXPECT_EQ(host.tables().cell(TABLE_CONTACTS, 1, 801), nullptr);  // only ola's row
  ASSERT_NE(host.tables().cell(TABLE_CONFIG, 0, 802), nullptr);
  EXPECT_EQ(host.tables().cell(TABLE_CONFIG, 0, 802)->number, 1u);
  EXPECT_EQ(out.str(),
            "== scenario\n"
            "[1] contact ola 1 o\n"
            "  contacts row 2: network 1, id \"o\"\n"
            "[2] ignore ola on\n"
            "  contacts row 2, column 801 = 1, through item \"znacznik\"\n"
            "[3] notice on\n"
            "  configuration row 0, column 802 = 1, through item \"opcja\"\n"
            "[4] tree\n"
            "  place 46\n"
            "    group 5000 \"Grupa\", status 0x10\n"
            "      item 0 \"opis\\n\", status 0x80000\n"
            "      item 7 \"opcja\", status 0x60000, configuration column 802 = 1\n"
            "  place 412\n"
            "    item 8 \"znacznik\", status 0x60000, contacts column 801\n");
}

// Items bound to no existing column (the plug-in defined none, or the wrong table) give the
// user nothing to tick: the line is reported with its number and the scenario stops there.
TEST_F(HostTest, StopsAtAnOptionThePluginNeverOffered) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"ignore jan on",
       "s.txt:2: ignore: the plug-in has added no item on the contact's page (place 412) bound "
       "to a contact-table column\n"},
      {"notice on",
       "s.txt:2: notice: the plug-in has added no item in a settings group (under place 46) "
       "bound to a configuration column\n"},
  };
  defineColumn(TABLE_CONFIG, 801);    // the contact item's column, in the wrong table
  defineColumn(TABLE_CONTACTS, 802);  // the option's column, in the wrong table
  addItem(PLACE_CONTACT, 8, 0x60000, "znacznik", 801);
  addItem(PLACE_SETTINGS, 7, 0x60000, "poza grupa", 802);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    err.str("");
    const std::string text = std::string("contact jan 1 j\n") + c.line + "\nmessage jan hej\n";
    bool delivered = false;
    gPlugin = [&](const RequestHeader&) { return delivered = true, 0u; };
    EXPECT_FALSE(host.play(scenario(text), "s.txt"));
    EXPECT_EQ(err.str(), c.error);
    EXPECT_FALSE(delivered);
  }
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

// The message record is the host's full, well-formed record; the outcome is "suppressed" only
// for answer 2 together with flag 64, and a not-handled message is said so.
TEST_F(HostTest, DeliversMessagesAndReadsTheirOutcome) {
  struct Case {
    uint32_t answer, flags;
    bool setStatus;
    bool shown;
    const char* outcome;
  };
  const Case cases[] = {
      {2, 64, false, false, "  -> suppressed (answer 2, flags 64)\n"},
      {2, 64 | 3, false, false, "  -> suppressed (answer 2, flags 67)\n"},
      {2, 0, false, true, "  -> shown (answer 2, flags 0)\n"},
      {0, 64, false, true, "  -> shown (answer 0, flags 64)\n"},
      {0, 0, true, true, "  -> shown (answer 0, flags 0, not handled)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    out.str("");
    gPlugin = [&](const RequestHeader& header) {
      EXPECT_EQ(+header.code, RQ_MESSAGE_ARRIVED);
      auto* message = fromWord<ChatMessage>(reinterpret_cast<const Request&>(header).param1);
      EXPECT_EQ(+message->size, 58u);
      EXPECT_EQ(+message->network, 3u);
      EXPECT_EQ(+message->type, 1u);
      EXPECT_EQ(+message->flags, 0u);
      EXPECT_STREQ(message->sender, "ola");
      EXPECT_STREQ(message->body, "Cze\x9C\xE6");
      EXPECT_STREQ(message->extraText1, "");
      EXPECT_STREQ(message->extraText2, "");
      message->flags = c.flags;
      if (c.setStatus) table().setStatus(api(), 1);
      return c.answer;
    };
    EXPECT_EQ(host.deliverMessage(3, "ola", 1, "Cze\x9C\xE6"), c.shown);
    EXPECT_EQ(out.str(),
              std::string("  message from \"ola\", network 3, kind 1: \"Cześć\"\n") + c.outcome);
  }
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
  EmulatedHost host(&scriptedPlugin, out, err, true);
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

// Positions the host does not offer end the run with their number, instead of returning
// with an unknown count of arguments left on the stack.
TEST_F(HostTest, UnofferedPositionsEndTheRunNamingThePosition) {
  EmulatedHost toStderr(&scriptedPlugin, out, std::cerr, false);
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

// Once the plug-in's module is known, an answer is read as a text only when it lies wholly
// inside: a number where a text is due, or a text running past the module's end, is never
// read, and is said to be no text.
TEST_F(HostTest, ReadsTextAnswersOnlyInsideThePluginsModule) {
  static char image[16];
  std::memcpy(image, "0.0.0.1\0tail-no!", sizeof image);  // the second text has no end inside
  const uint32_t begin = toWord(image);
  const uint32_t end = begin + sizeof image;
  struct Case {
    uint32_t code;
    uint32_t answer;
    std::string shown;
  };
  const Case cases[] = {
      {RQ_VERSION, begin, "\"0.0.0.1\""},
      {RQ_VERSION, begin + 4, "\"0.1\""},
      {RQ_VERSION, 0, "null"},
      {RQ_VERSION, 5, "5, not a text"},
      {RQ_VERSION, begin + 8, std::to_string(begin + 8) + ", not a text"},
      {RQ_VERSION, end, std::to_string(end) + ", not a text"},
      {RQ_IDENT_30010, 136, "136"},
      {RQ_IDENT_30010, begin, "\"0.0.0.1\""},  // texts are shown as texts wherever they come
  };
  host.setPluginImage(begin, end);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(host.showAnswer(c.code, c.answer), c.shown);
  }
  EXPECT_TRUE(textWithin(begin + 7, begin, end));
  EXPECT_FALSE(textWithin(begin - 1, begin, end));
  EXPECT_FALSE(textWithin(begin + 9, begin, end));

  gPlugin = [&](const RequestHeader& header) {
    const uint32_t code = header.code;
    return code == RQ_VERSION ? 5u : 0u;
  };
  host.start();
  EXPECT_NE(out.str().find("request 30012 version\n  -> 5, not a text\n"), std::string::npos);
}

// set finds any option item by its text, where it is shown: a contact's item for the named
// contact, a setting in the configuration row; an item it cannot set stops the scenario.
TEST_F(HostTest, SetsAnyOptionItemByItsText) {
  addOptions(801, 802);
  out.str("");
  ASSERT_TRUE(
      host.play(scenario("contact ola 1 o\nset opcja 3\nset znacznik contact=ola on\n"), "s.txt"));
  EXPECT_EQ(host.tables().cell(TABLE_CONFIG, 0, 802)->number, 3u);
  EXPECT_EQ(host.tables().cell(TABLE_CONTACTS, 1, 801)->number, 1u);
  EXPECT_EQ(out.str(),
            "== scenario\n"
            "[1] contact ola 1 o\n"
            "  contacts row 1: network 1, id \"o\"\n"
            "[2] set opcja 3\n"
            "  configuration row 0, column 802 = 3, through item \"opcja\" under 5000\n"
            "[3] set znacznik contact=ola on\n"
            "  contacts row 1, column 801 = 1, through item \"znacznik\" under 412\n");

  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"set brak on", "s.txt:2: set: the plug-in has added no item \"brak\"\n"},
      {"set Grupa on", "s.txt:2: set: the plug-in has added no item \"Grupa\"\n"},
      {"set opis on", "s.txt:2: set: the plug-in has added no item \"opis\"\n"},
      {"set znacznik on",
       "s.txt:2: set: the item \"znacznik\" is on the contact's page (place 412); say whose with "
       "contact=<name>\n"},
      {"set opcja contact=jan on",
       "s.txt:2: set: the item \"opcja\" is a setting, not a contact's\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    err.str("");
    EXPECT_FALSE(host.play(scenario(std::string("contact jan 2 j\n") + c.line + "\n"), "s.txt"));
    EXPECT_EQ(err.str(), c.error);
  }
  // An item the plug-in added with a text but bound to no column cannot be set either.
  addItem(5000, 9, 0x60000, "luzem", 0);
  err.str("");
  EXPECT_FALSE(host.play(scenario("set luzem on\n"), "s.txt"));
  EXPECT_EQ(err.str(), "s.txt:1: set: the plug-in's item \"luzem\" is bound to no column\n");
}

// request delivers any code with its parameters and shows the answer, and whether the
// plug-in handled it; log sets what logLevelEnabled answers for one level.
TEST_F(HostTest, DeliversAnyRequestAndSetsLogLevels) {
  gPlugin = [&](const RequestHeader& header) {
    const auto& full = reinterpret_cast<const Request&>(header);
    const uint32_t code = header.code;
    if (code == 99) table().setStatus(api(), 1);
    return code + full.param1 + full.param2;
  };
  ASSERT_TRUE(host.play(scenario("request 40\nrequest 41 1 2\nrequest 99\nlog off 7\n"), "s.txt"));
  EXPECT_EQ(table().logLevelEnabled(api(), 7), 0u);
  EXPECT_EQ(table().logLevelEnabled(api(), 8), 1u);
  EXPECT_EQ(out.str(),
            "== scenario\n"
            "[1] request 40\n"
            "  -> 40\n"
            "[2] request 41 1 2\n"
            "  -> 44\n"
            "[3] request 99\n"
            "  -> 99 (not handled)\n"
            "[4] log off 7\n"
            "  log level 7 off\n");
  ASSERT_TRUE(host.play(scenario("log on 7\nhelp\n"), "s.txt"));
  EXPECT_EQ(table().logLevelEnabled(api(), 7), 1u);
  EXPECT_NE(out.str().find(SCENARIO_COMMAND_HELP), std::string::npos);
}

// The call under way is known while the plug-in runs, for the report of a fault in it, and
// the report names the exception, the place, the request and the line.
TEST_F(HostTest, KnowsTheCallUnderWayForAFaultReport) {
  EmulatedHost::Call during;
  gPlugin = [&](const RequestHeader&) {
    during = host.currentCall();
    return 0u;
  };
  ASSERT_TRUE(host.play(scenario("contact jan 1 j\nmessage jan hej\n"), "s.txt"));
  EXPECT_TRUE(during.active);
  EXPECT_EQ(during.code, RQ_MESSAGE_ARRIVED);
  EXPECT_EQ(during.line, 2u);
  EXPECT_FALSE(host.currentCall().active);
  EXPECT_EQ(host.currentCall().line, 0u);

  EXPECT_EQ(faultPlace("Wyciszak.dll", 0x10000000, 0x100015B7), "Wyciszak.dll+0x15b7");
  EXPECT_EQ(faultPlace("", 0, 0x1234), "0x00001234");
  EXPECT_EQ(describeFault(0xC0000005, "Wyciszak.dll+0x15b7", true, 20100, 14),
            "plug-in fault: exception 0xC0000005 at Wyciszak.dll+0x15b7 during request 20100 "
            "(line 14)");
  EXPECT_EQ(describeFault(0xC0000094, "x.dll+0x10", true, 30012, 0),
            "plug-in fault: exception 0xC0000094 at x.dll+0x10 during request 30012");
  EXPECT_EQ(describeFault(0xC00000FD, "0x00001234", false, 0, 0),
            "plug-in fault: exception 0xC00000FD at 0x00001234");
}

}  // namespace
