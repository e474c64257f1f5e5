#include "wyciszak/host/messenger/emulated_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "wyciszak/host/messenger/reports.h"
#include "wyciszak/host/tests/host_fixture.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/item_records.h"

namespace {

using namespace host_test;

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

// The user's ticks land in the columns the plug-in's own items name in their param, whatever
// ids the plug-in chose, and the tree shows every item under its group or place.
TEST_F(HostTest, SetsTheColumnsTheItemsAreBoundTo) {
  addOptions(801, 802);
  host.tables().addContact("jan", 1, "j");
  out.str("");
  ASSERT_TRUE(play("contact ola 1 o\nignore ola on\nnotice on\ntree\n"));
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
       "bound to a configuration column; the messenger does not show its item \"poza grupa\": "
       "the settings page shows groups only; add the option to a group under PLACE_SETTINGS\n"},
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
    EXPECT_FALSE(play(text));
    EXPECT_EQ(err.str(), c.error);
    EXPECT_FALSE(delivered);
  }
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

// Once the plug-in's module is known, an answer is read as a text only when it lies wholly
// inside: a number where a text is due, or a text running past the module's end, is never
// read, and is said to be no text.
TEST_F(HostTest, ReadsTextAnswersOnlyInsideThePluginsModule) {
  static char image[16];
  std::memcpy(image, "1.2.3.4\0tail-no!", sizeof image);  // the second text has no end inside
  const uint32_t begin = toWord(image);
  const uint32_t end = begin + sizeof image;
  struct Case {
    uint32_t code;
    uint32_t answer;
    std::string shown;
  };
  const Case cases[] = {
      {RQ_VERSION, begin, "\"1.2.3.4\""},
      {RQ_VERSION, begin + 4, "\"3.4\""},
      {RQ_VERSION, 0, "null"},
      {RQ_VERSION, 5, "5, not a text"},
      {RQ_VERSION, begin + 8, std::to_string(begin + 8) + ", not a text"},
      {RQ_VERSION, end, std::to_string(end) + ", not a text"},
      {RQ_IDENT_30010, 136, "136"},
      {RQ_IDENT_30010, begin, "\"1.2.3.4\""},  // texts are shown as texts wherever they come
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
  ASSERT_TRUE(play("contact ola 1 o\nset opcja 3\nset znacznik contact=ola on\n"));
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
      {"set opis on",
       "s.txt:2: set: the plug-in has added no item \"opis\"; did you mean \"opis\\n\"?\n"},
      {"set opcje 1",
       "s.txt:2: set: the plug-in has added no item \"opcje\"; did you mean "
       "\"opcja\"?\n"},
      {"set ZNACZNIK on", "s.txt:2: set: the plug-in has added no item \"ZNACZNIK\"\n"},
      {"set znacznik on",
       "s.txt:2: set: the item \"znacznik\" is on the contact's page (place 412); say whose with "
       "contact=<name>\n"},
      {"set opcja contact=jan on",
       "s.txt:2: set: the item \"opcja\" is a setting, not a contact's\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    err.str("");
    EXPECT_FALSE(play(std::string("contact jan 2 j\n") + c.line + "\n"));
    EXPECT_EQ(err.str(), c.error);
  }
  // An item the plug-in added with a text but bound to no column cannot be set either.
  addItem(5000, 9, 0x60000, "luzem", 0);
  err.str("");
  EXPECT_FALSE(play("set luzem on\n"));
  EXPECT_EQ(err.str(), "s.txt:1: set: the plug-in's item \"luzem\" is bound to no column\n");
}

// An option placed where the messenger does not show it is said so when it is added, with
// where it belongs, and set refuses it with the same words; what is shown is added silently.
TEST_F(HostTest, SaysWhereTheMessengerShowsNoItem) {
  struct Case {
    uint32_t groupParent;  // where the option's group is added; 0 for no group
    uint32_t table;        // the option's column
    const char* added;     // what the transcript says after "item ... added under ..."
    const char* setError;  // empty when set reaches the option
  };
  const Case cases[] = {
      {PLACE_CONTACT, TABLE_CONTACTS,
       "  group 6000 \"g\" added under 412\n"
       "  the messenger does not show it: a group on the contact page shows no items; add the "
       "option to PLACE_CONTACT\n"
       "  item 7000 \"o0\" added under 6000\n"
       "  the messenger does not show it: its group 6000 is on the contact page, where a group "
       "shows no items; add the option to PLACE_CONTACT\n",
       "s.txt:2: set: the messenger does not show the plug-in's item \"o0\": its group 6000 is "
       "on the contact page, where a group shows no items; add the option to PLACE_CONTACT\n"},
      {0, TABLE_CONFIG,
       "  item 7001 \"o1\" added under 46\n"
       "  the messenger does not show it: the settings page shows groups only; add the option "
       "to a group under PLACE_SETTINGS\n",
       "s.txt:2: set: the messenger does not show the plug-in's item \"o1\": the settings page "
       "shows groups only; add the option to a group under PLACE_SETTINGS\n"},
      {PLACE_SETTINGS, TABLE_CONFIG,
       "  group 6002 \"g\" added under 46\n  item 7002 \"o2\" added under 6002\n", ""},
      {0, TABLE_CONTACTS, "  item 7003 \"o3\" added under 412\n", ""},
  };
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const uint32_t column = 900 + i;
    defineColumn(static_cast<uint8_t>(c.table), column);
    out.str("");
    uint32_t parent = c.table == TABLE_CONTACTS ? PLACE_CONTACT : PLACE_SETTINGS;
    if (c.groupParent != 0) {
      parent = 6000 + i;
      addItem(c.groupParent, parent, ITEM_STATUS_GROUP, "g", 0);
    }
    const std::string text = "o" + std::to_string(i);
    addItem(parent, 7000 + i, ITEM_STATUS_OPTION, text.c_str(), column);
    EXPECT_EQ(out.str(), c.added);
    err.str("");
    const std::string whose = c.table == TABLE_CONTACTS ? " contact=ola" : "";
    EXPECT_EQ(play("contact ola 1 o\nset " + text + whose + " on\n"), *c.setError == '\0');
    EXPECT_EQ(err.str(), c.setError);
  }
}

// A plug-in whose one contact option sits in a group on the contact page: the ignore shortcut
// finds none, and says which item the messenger does not show and where it belongs.
TEST_F(HostTest, ShortcutsNameTheOptionTheMessengerDoesNotShow) {
  defineColumn(TABLE_CONTACTS, 900);
  addItem(PLACE_CONTACT, 6000, ITEM_STATUS_GROUP, "Wyciszak", 0);
  addItem(6000, 7000, ITEM_STATUS_OPTION, "Obserwuj kontakt", 900);
  EXPECT_FALSE(play("contact ola 1 o\nignore ola on\n"));
  EXPECT_EQ(err.str(),
            "s.txt:2: ignore: the plug-in has added no item on the contact's page (place 412) "
            "bound to a contact-table column; the messenger does not show its item \"Obserwuj "
            "kontakt\": its group 6000 is on the contact page, where a group shows no items; add "
            "the option to PLACE_CONTACT\n");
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
  ASSERT_TRUE(play("request 40\nrequest 41 1 2\nrequest 99\nlog off 7\n"));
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
  ASSERT_TRUE(play("log on 7\nhelp\n"));
  EXPECT_EQ(table().logLevelEnabled(api(), 7), 1u);
  EXPECT_NE(out.str().find(SCENARIO_COMMAND_HELP), std::string::npos);
}

// The call under way is known while the plug-in runs, for the report of a fault in it: its
// request and its line.
TEST_F(HostTest, KnowsTheCallUnderWayForAFaultReport) {
  EmulatedHost::Call during;
  gPlugin = [&](const RequestHeader&) {
    during = host.currentCall();
    return 0u;
  };
  ASSERT_TRUE(play("contact jan 1 j\nmessage jan hej\n"));
  EXPECT_TRUE(during.active);
  EXPECT_EQ(during.code, RQ_MESSAGE_ARRIVED);
  EXPECT_EQ(during.line, 2u);
  EXPECT_FALSE(host.currentCall().active);
  EXPECT_EQ(host.currentCall().line, 0u);
}

// A value is printed as the unsigned 32-bit number it is, the same in set, tree, tables and
// the trace; a 64-bit cell as its unsigned 64-bit number.
TEST_F(HostTest, PrintsCellValuesUnsignedEverywhere) {
  addOptions(801, 802);
  out.str("");
  ASSERT_TRUE(
      play("contact ola 1 o\nset opcja 4294967295\nset znacznik contact=ola 2147483648\n"
           "tree\ntables\n"));
  const std::string transcript = out.str();
  EXPECT_NE(transcript.find("column 802 = 4294967295, through item"), std::string::npos);
  EXPECT_NE(transcript.find("\"opcja\", status 0x60000, configuration column 802 = 4294967295\n"),
            std::string::npos);
  EXPECT_NE(transcript.find("    row 0: 802 = 4294967295\n"), std::string::npos);
  EXPECT_NE(transcript.find(", 801 = 2147483648\n"), std::string::npos);
  EXPECT_EQ(transcript.find("-1"), std::string::npos);
  EXPECT_EQ(showCell(nullptr), "unset");
  const StoredCell wide = numberCell(0x1FFFFFFFFull);
  EXPECT_EQ(showCell(&wide), "8589934591");
}

// Groups nested as deep as a plug-in likes are printed without running out of stack, deep
// lines at a bounded indent with their level; a group inside itself is shown once.
TEST_F(HostTest, PrintsDeeplyNestedGroups) {
  constexpr uint32_t kDepth = 50000;
  constexpr uint32_t kFirst = 100001;  // ids clear of the places
  uint32_t parent = PLACE_SETTINGS;
  for (uint32_t id = kFirst; id < kFirst + kDepth; ++id) {
    addItem(parent, id, ITEM_STATUS_GROUP, "g", 0);
    parent = id;
  }
  addItem(parent, parent, ITEM_STATUS_GROUP, "self", 0);
  std::ostringstream tree;
  printTree(tree, host.items(), host.tables());
  const std::string text = tree.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kDepth + 2);
  EXPECT_EQ(text.rfind("  place 46\n    group 100001 \"g\", status 0x10\n      group 100002 ", 0),
            0u);
  const std::string deepIndent(64, ' ');
  EXPECT_NE(text.find("\n" + deepIndent + "level 33: group 100033 \"g\""), std::string::npos);
  EXPECT_NE(text.find("\n" + deepIndent + "level 50001: group 150000 \"self\", status 0x10\n"),
            std::string::npos);
}

// A plug-in that the scripted host restarts, as its module would be loaded again.
struct Restarts {
  unsigned loads = 1;
  std::vector<uint32_t> codes;
};

// reload stops the plug-in, has it loaded again and runs the start sequence on the new
// export; the cells stay, the plug-in defines its columns and adds its items afresh.
TEST_F(HostTest, ReloadsThePlugin) {
  Restarts restarts;
  scriptOneOption(restarts.codes);
  host.setReloader([&](std::string&) -> MessageProc {
    out << "(reloaded)\n";
    ++restarts.loads;
    return &scriptedPlugin;
  });
  host.start();
  ASSERT_TRUE(play("set opcja 5\nreload\ntree\n"));
  host.stop();
  EXPECT_EQ(restarts.loads, 2u);
  const std::vector<uint32_t> sequence = {
      30010, 30011, 30012, 30013, 30016, 30017, RQ_START, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE};
  std::vector<uint32_t> expected = sequence;
  expected.push_back(RQ_STOP);
  expected.insert(expected.end(), sequence.begin(), sequence.end());
  expected.push_back(RQ_STOP);
  EXPECT_EQ(restarts.codes, expected);
  const std::string transcript = out.str();
  const std::string reload = transcript.substr(transcript.find("[2] reload\n"));
  EXPECT_EQ(reload.rfind("[2] reload\nrequest 20002 stop\n  -> 0\n(reloaded)\nrequest 30010\n", 0),
            0u)
      << reload;
  EXPECT_NE(reload.find("  column 802 defined in configuration\n"), std::string::npos);
  EXPECT_NE(reload.find("[3] tree\n  place 46\n    group 5000 \"Grupa\", status 0x10\n      item 7 "
                        "\"opcja\", status 0x60000, configuration column 802 = 5\n== stop\n"),
            std::string::npos)
      << reload;
}

// reload cannot be played where nothing can load the plug-in again, or when the load fails;
// after a failed load nothing calls the plug-in until a reload loads it.
TEST_F(HostTest, ReportsAReloadThatCannotBePlayed) {
  unsigned calls = 0;
  gPlugin = [&](const RequestHeader&) { return ++calls, 0u; };
  EXPECT_FALSE(play("reload\n"));
  EXPECT_EQ(err.str(), "s.txt:1: reload: this host cannot load the plug-in again\n");
  EXPECT_EQ(calls, 0u);

  err.str("");
  host.setReloader([](std::string& problem) -> MessageProc {
    problem = "cannot load the plug-in again (Windows error 2)";
    return nullptr;
  });
  EXPECT_FALSE(play("reload\ntree\n"));
  EXPECT_EQ(err.str(), "s.txt:1: reload: cannot load the plug-in again (Windows error 2)\n");
  EXPECT_EQ(calls, 1u);  // the stop
  err.str("");
  EXPECT_FALSE(play("request 30012\n"));
  EXPECT_EQ(err.str(), "s.txt:1: no plug-in is loaded: the last reload failed\n");
  out.str("");
  host.stop();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(calls, 1u);

  // A reload after a failed one loads and starts the plug-in, with nothing to stop first.
  host.setReloader([](std::string&) -> MessageProc { return &scriptedPlugin; });
  EXPECT_TRUE(play("reload\n"));
  EXPECT_EQ(calls, 10u);  // the identification queries, 20001, 21001 and 22000
  EXPECT_EQ(out.str().find("20002"), std::string::npos);
}

// restart stops the plug-in and runs the start sequence again without a load: the same export,
// the items added afresh, the tables' cells kept.
TEST_F(HostTest, RestartsWithoutUnloading) {
  std::vector<uint32_t> codes;
  scriptOneOption(codes);
  unsigned loads = 0;
  host.setReloader([&](std::string&) -> MessageProc { return ++loads, &scriptedPlugin; });
  host.start();
  ASSERT_TRUE(play("set opcja 5\nrestart\ntree\n"));
  EXPECT_EQ(loads, 0u);
  const std::vector<uint32_t> sequence = {
      30010, 30011, 30012, 30013, 30016, 30017, RQ_START, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE};
  std::vector<uint32_t> expected = sequence;
  expected.push_back(RQ_STOP);
  expected.insert(expected.end(), sequence.begin(), sequence.end());
  EXPECT_EQ(codes, expected);
  const std::string transcript = out.str();
  EXPECT_NE(transcript.find("[2] restart\nrequest 20002 stop\n  -> 0\nrequest 30010\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(
      transcript.find("[3] tree\n  place 46\n    group 5000 \"Grupa\", status 0x10\n"
                      "      item 7 \"opcja\", status 0x60000, configuration column 802 = 5\n"),
      std::string::npos)
      << transcript;
}

// short hands the plug-in a record of only the bytes asked for, its size saying so, that ends
// where an unreadable page begins; the answer is shown as for request.
TEST_F(HostTest, DeliversARequestInAShortRecord) {
  std::vector<std::string> records;
  std::vector<uintptr_t> ends;
  gPlugin = [&](const RequestHeader& header) {
    const uint32_t size = header.size;
    const uint32_t code = header.code;
    records.push_back(std::to_string(code) + "/" + std::to_string(size));
    ends.push_back(reinterpret_cast<uintptr_t>(&header) + size);
    return code == RQ_VERSION ? 0u : 7u;
  };
  ASSERT_TRUE(play("short 30012 6\nshort 20100 29\nshort 40000 22\n"));
  EXPECT_EQ(records, (std::vector<std::string>{"30012/6", "20100/29", "40000/22"}));
  for (uintptr_t end : ends) EXPECT_EQ(end % 4096, 0u);
  EXPECT_NE(out.str().find("[1] short 30012 6\n  in a record of 6 bytes -> null\n"
                           "[2] short 20100 29\n  in a record of 29 bytes -> 7\n"),
            std::string::npos)
      << out.str();
}

// fail, allocations and resources ask the plug-in's process through the probe its loader set;
// without one they cannot be played.
TEST_F(HostTest, AsksTheProcessThroughItsProbe) {
  EXPECT_FALSE(play("allocations\n"));
  EXPECT_EQ(err.str(), "s.txt:1: allocations: this host does not observe the plug-in's process\n");
  std::vector<uint64_t> failing;
  host.setProcessProbe(
      {[] { return uint64_t{12}; }, [&](uint64_t n) { failing.push_back(n); },
       [] { return std::string("handles 3, threads 1, heap blocks 0 (0 bytes)"); }});
  out.str("");
  ASSERT_TRUE(play("fail 2\nfail 0\nallocations\nresources\n"));
  EXPECT_EQ(failing, (std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(out.str(),
            "== scenario\n"
            "[1] fail 2\n"
            "  the plug-in's allocation 2 from now on answers null\n"
            "[2] fail 0\n"
            "  no allocation of the plug-in's fails from now on\n"
            "[3] allocations\n"
            "  the plug-in has asked for 12 heap allocations\n"
            "[4] resources\n"
            "  handles 3, threads 1, heap blocks 0 (0 bytes)\n");
}

}  // namespace
