#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/protocol/request_table.h"

namespace {

// The commands of a scenario, read line by line as the host reads it, into one command and
// error; every line must be good.
std::vector<Command> parsed(std::string_view text) {
  std::vector<Command> commands;
  ScenarioParser parser;
  Command command;
  ScenarioError error;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const ScenarioParser::Outcome outcome = parser.parse(text.substr(0, end), command, error);
    EXPECT_NE(outcome, ScenarioParser::BAD) << error.line << ": " << error.what;
    if (outcome == ScenarioParser::COMMAND) commands.push_back(command);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return commands;
}

// Every command form lands in its fields, texts in Windows-1250, and a message keeps its text
// as written, inner blanks included; nothing of a line is left in the command the next fills.
TEST(Scenario, ParsesEveryCommand) {
  const std::vector<Command> commands = parsed(
      "contact jan 1 jan.kowalski\n"
      "contact \xC5\x82ucja 4294967295 \xC5\x82ucja@pl\n"
      "ignore jan on\n"
      "ignore jan off\n"
      "notice on\n"
      "message jan Cze\xC5\x9B\xC4\x87,  jak si\xC4\x99 masz?\n"
      "message jan kind=2 hej\n"
      "message jan\n"
      "from 7 obcy kind=0 a kind=3 b\n"
      "tree\n"
      "tables\n"
      "request 40000 1 2\n"
      "request 40001\n"
      "set Opcja contact=jan 3\n"
      "set Opcja 4\n");
  ASSERT_EQ(commands.size(), 15u);
  EXPECT_EQ(commands[0].kind, Command::ADD_CONTACT);
  EXPECT_EQ(commands[0].name, "jan");
  EXPECT_EQ(commands[0].network, 1u);
  EXPECT_EQ(commands[0].id, "jan.kowalski");
  EXPECT_EQ(commands[1].name, "\xC5\x82ucja");    // the scenario's own name stays UTF-8
  EXPECT_EQ(commands[1].storedName, "\xB3ucja");  // and the table's is Windows-1250
  EXPECT_EQ(commands[1].network, 4294967295u);
  EXPECT_EQ(commands[1].id, "\xB3ucja@pl");
  EXPECT_EQ(commands[2].kind, Command::SET_IGNORE);
  EXPECT_TRUE(commands[2].on);
  EXPECT_FALSE(commands[3].on);
  EXPECT_EQ(commands[4].kind, Command::SET_NOTICE);
  EXPECT_TRUE(commands[4].on);
  EXPECT_EQ(commands[5].kind, Command::SEND_MESSAGE);
  EXPECT_EQ(commands[5].messageKind, 1u);
  EXPECT_EQ(commands[5].text, "Cze\x9C\xE6,  jak si\xEA masz?");
  EXPECT_EQ(commands[6].messageKind, 2u);
  EXPECT_EQ(commands[6].text, "hej");
  EXPECT_EQ(commands[7].text, "");
  EXPECT_EQ(commands[7].messageKind, 1u);
  EXPECT_EQ(commands[8].kind, Command::SEND_FROM);
  EXPECT_EQ(commands[8].network, 7u);
  EXPECT_EQ(commands[8].id, "obcy");
  EXPECT_EQ(commands[8].messageKind, 0u);
  EXPECT_EQ(commands[8].text, "a kind=3 b");  // only the first word may give the kind
  EXPECT_EQ(commands[9].kind, Command::PRINT_TREE);
  EXPECT_EQ(commands[10].kind, Command::PRINT_TABLES);
  EXPECT_EQ(commands[11].param2, 2u);
  EXPECT_EQ(commands[12].code, 40001u);
  EXPECT_EQ(commands[12].param1, 0u);
  EXPECT_EQ(commands[12].param2, 0u);
  EXPECT_EQ(commands[13].name, "jan");
  EXPECT_EQ(commands[14].itemText, "Opcja");
  EXPECT_EQ(commands[14].name, "");  // a setting, not the contact's option of the line before
  EXPECT_EQ(commands[14].value, 4u);
}

// Comments, blank lines, Windows line ends, a byte-order mark and a missing last line end do
// not shift the line numbers the transcript and the errors give.
TEST(Scenario, KeepsLineNumbersAcrossCommentsAndLineEnds) {
  const std::vector<Command> commands = parsed(
      "\xEF\xBB\xBF# demo\r\n"
      "\r\n"
      "   # indented comment\n"
      "\tcontact  jan\t1 j  \r\n"
      "message jan a # not a comment  \r\n"
      "tree");
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].line, 4u);
  EXPECT_EQ(commands[0].source, "contact  jan\t1 j");
  EXPECT_EQ(commands[1].line, 5u);
  EXPECT_EQ(commands[1].text, "a # not a comment");
  EXPECT_EQ(commands[2].line, 6u);
}

struct BadLine {
  const char* line;
  const char* what;
};

// Each follows the line "contact jan 1 jan.k", so it is line 2 of its scenario.
const BadLine kBadLines[] = {
    {"hello", "unknown command 'hello'"},
    {"Contact ola 1 ola", "unknown command 'Contact'"},
    {"contact ola 1", "contact: expected contact <name> <network> <id>"},
    {"contact ola", "contact: expected contact <name> <network> <id>"},
    {"contact ola 1 ola extra", "contact: too many words; expected contact <name> <network> <id>"},
    {"contact ola x1 ola", "network: 'x1' is not a number from 0 to 4294967295"},
    {"contact ola -1 ola", "network: '-1' is not a number from 0 to 4294967295"},
    {"contact ola 4294967296 ola", "network: '4294967296' is not a number from 0 to 4294967295"},
    {"contact ola 1 ol\xC3\xB1"
     "a",
     "id: '\xC3\xB1' (U+00F1) is not in Windows-1250"},
    {"contact jan 2 other", "contact 'jan' is defined already, on line 1"},
    {"contact ola 1 jan.k", "contact 'jan' has network 1 and this id already"},
    {"ignore", "ignore: expected a contact's name"},
    {"ignore ola on", "unknown contact 'ola'"},
    {"ignore jan", "ignore: expected on or off"},
    {"ignore jan yes", "ignore: expected on or off, got 'yes'"},
    {"ignore jan on now", "ignore: too many words; expected ignore <name> on|off"},
    {"notice ON", "notice: expected on or off, got 'ON'"},
    {"notice", "notice: expected on or off"},
    {"message", "message: expected a contact's name"},
    {"message ola hej", "unknown contact 'ola'"},
    {"message jan kind=x hej", "kind: 'x' is not a number from 0 to 4294967295"},
    {"message jan kind= hej", "kind: '' is not a number from 0 to 4294967295"},
    {"message jan \xE4\xB8\xAD", "text: '\xE4\xB8\xAD' (U+4E2D) is not in Windows-1250"},
    {"message jan caf\xC3", "text: not valid UTF-8"},
    {"from 1", "from: expected from <network> <id> [kind=<n>] [<text>]"},
    {"from one x hej", "network: 'one' is not a number from 0 to 4294967295"},
    {"tree now", "tree: too many words; expected tree"},
    {"tables 1", "tables: too many words; expected tables"},
    {"set", "set: expected set <item text> [contact=<name>] on|off|<number>"},
    {"set on", "set: expected set <item text> [contact=<name>] on|off|<number>"},
    {"set contact=jan on", "set: expected set <item text> [contact=<name>] on|off|<number>"},
    {"set Opcja maybe", "set: expected on, off or a number from 0 to 4294967295, got 'maybe'"},
    {"set Opcja contact=ola on", "unknown contact 'ola'"},
    {"set Op\xE4\xB8\xAD on", "item text: '\xE4\xB8\xAD' (U+4E2D) is not in Windows-1250"},
    {"request", "request: expected request <code> [<param1> [<param2>]]"},
    {"request x", "code: 'x' is not a number from 0 to 4294967295"},
    {"request 1 2 y", "param2: 'y' is not a number from 0 to 4294967295"},
    {"request 1 2 3 4", "request: too many words; expected request <code> [<param1> [<param2>]]"},
    {"log on", "log: expected log on|off <level>"},
    {"log 256 on", "log: expected on or off, got '256'"},
    {"log off 1 2", "log: too many words; expected log on|off <level>"},
    {"request 4294967296", "code: '4294967296' is not a number from 0 to 4294967295"},
    {"request 20100",
     "request: 20100 carries the address of a chat message, which a number cannot give; use "
     "message <name> or from <network> <id>"},
    {"request 0020100 1",
     "request: 20100 carries the address of a chat message, which a number cannot give; use "
     "message <name> or from <network> <id>"},
    {"request 20001 5",
     "request: 20001 hands over the host's interface, which a number would replace; the start "
     "sequence sends it, and reload restarts the plug-in"},
    {"reload now", "reload: too many words; expected reload"},
    {"restart 1", "restart: too many words; expected restart"},
    {"short 30012", "short: expected short <code> <bytes>"},
    {"short 30012 5",
     "short: a record of 5 bytes; give 6 (the code's end) to 29 (one short of a whole request)"},
    {"short 30012 30",
     "short: a record of 30 bytes; give 6 (the code's end) to 29 (one short of a whole request)"},
    {"short 30012 x", "bytes: 'x' is not a number from 0 to 4294967295"},
    {"short 1 6 7", "short: too many words; expected short <code> <bytes>"},
    {"fail", "fail: expected fail <n>"},
    {"fail -1", "allocation: '-1' is not a number from 0 to 4294967295"},
    {"allocations 2", "allocations: too many words; expected allocations"},
    {"resources now", "resources: too many words; expected resources"},
    {"help me", "help: too many words; expected help"},
    {"quit now", "quit: too many words; expected quit"},
};

// A bad line is reported with its own number and reason.
TEST(Scenario, ReportsABadLine) {
  for (const BadLine& bad : kBadLines) {
    SCOPED_TRACE(bad.line);
    ScenarioParser parser;
    Command command;
    ScenarioError error;
    ASSERT_EQ(parser.parse("contact jan 1 jan.k", command, error), ScenarioParser::COMMAND);
    EXPECT_EQ(parser.parse(bad.line, command, error), ScenarioParser::BAD);
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.what, bad.what);
  }
}

// The commands a verifier's reproducer needs: a restart without unloading, a request in a record
// of a given length, a failing allocation and the counts that show what a run reached.
TEST(Scenario, ParsesTheCommandsOfReproducers) {
  std::vector<Command> commands = parsed(
      "restart\n"
      "from 2 \"\" kind=3 bez nadawcy\n"
      "short 30012 6\n"
      "short 0020100 29\n"
      "fail 3\n"
      "fail 0\n"
      "allocations\n"
      "resources\n");
  ASSERT_EQ(commands.size(), 8u);
  EXPECT_EQ(commands[0].kind, Command::RESTART);
  EXPECT_EQ(commands[1].kind, Command::SEND_FROM);  // the empty sender
  EXPECT_EQ(commands[1].id, "");
  EXPECT_EQ(commands[1].network, 2u);
  EXPECT_EQ(commands[1].messageKind, 3u);
  EXPECT_EQ(commands[1].text, "bez nadawcy");
  commands.erase(commands.begin() + 1);
  EXPECT_EQ(commands[1].kind, Command::SEND_SHORT_REQUEST);
  EXPECT_EQ(commands[1].code, 30012u);
  EXPECT_EQ(commands[1].value, 6u);
  EXPECT_EQ(commands[2].code, 20100u);  // any code: the record ends before its parameters
  EXPECT_EQ(commands[2].value, 29u);
  EXPECT_EQ(commands[3].kind, Command::FAIL_ALLOCATION);
  EXPECT_EQ(commands[3].value, 3u);
  EXPECT_EQ(commands[4].value, 0u);
  EXPECT_EQ(commands[5].kind, Command::COUNT_ALLOCATIONS);
  EXPECT_EQ(commands[6].kind, Command::PRINT_RESOURCES);
}

// The commands for any plug-in: an item's text may hold blanks and ends before the value (and
// before contact=<name>, which names whose item it is); a request's parameters default to 0.
TEST(Scenario, ParsesTheCommandsForAnyPlugin) {
  const std::vector<Command> commands = parsed(
      "contact ola 1 o\n"
      "set  Ma pokazywa\xC4\x87 komunikat?  on\n"
      "set Wyciszak goscia contact=ola 7\n"
      "set kind=2 off\n"
      "request 30012\n"
      "request 20020 4294967295 9\n"
      "log off 256\n"
      "log on 0\n"
      "help\n"
      "quit\n");
  ASSERT_EQ(commands.size(), 10u);
  EXPECT_EQ(commands[1].kind, Command::SET_ITEM);
  EXPECT_EQ(commands[1].itemText, "Ma pokazywa\xE6 komunikat?");
  EXPECT_EQ(commands[1].name, "");
  EXPECT_EQ(commands[1].value, 1u);
  EXPECT_EQ(commands[2].itemText, "Wyciszak goscia");
  EXPECT_EQ(commands[2].name, "ola");
  EXPECT_EQ(commands[2].value, 7u);
  EXPECT_EQ(commands[3].itemText, "kind=2");
  EXPECT_EQ(commands[3].value, 0u);
  EXPECT_EQ(commands[4].kind, Command::SEND_REQUEST);
  EXPECT_EQ(commands[4].code, 30012u);
  EXPECT_EQ(commands[4].param1, 0u);
  EXPECT_EQ(commands[4].param2, 0u);
  EXPECT_EQ(commands[5].param1, 4294967295u);
  EXPECT_EQ(commands[5].param2, 9u);
  EXPECT_EQ(commands[6].kind, Command::SET_LOG_LEVEL);
  EXPECT_FALSE(commands[6].on);
  EXPECT_EQ(commands[6].value, 256u);
  EXPECT_TRUE(commands[7].on);
  EXPECT_EQ(commands[8].kind, Command::HELP);
  EXPECT_EQ(commands[9].kind, Command::QUIT);
}

// Line by line, every bad line is reported with its own number and the parser goes on; a bad
// contact line defines no contact. An unknown command names the nearest known one when it is
// near enough to be a slip.
TEST(ScenarioParser, ReportsEachBadLineAndSuggestsTheNearestCommand) {
  struct Case {
    const char* line;
    ScenarioParser::Outcome outcome;
    const char* what;
    const char* hint;
  };
  const Case cases[] = {
      {"contact jan 1", ScenarioParser::BAD, "contact: expected contact <name> <network> <id>", ""},
      {"ignore jan on", ScenarioParser::BAD, "unknown contact 'jan'", ""},
      {"  # comment", ScenarioParser::NOTHING, "", ""},
      {"Contact jan 1 j", ScenarioParser::BAD, "unknown command 'Contact'", "contact"},
      {"contact jan 1 j", ScenarioParser::COMMAND, "", ""},
      {"mesage jan hej", ScenarioParser::BAD, "unknown command 'mesage'", "message"},
      {"tabels", ScenarioParser::BAD, "unknown command 'tabels'", "tables"},
      {"hello", ScenarioParser::BAD, "unknown command 'hello'", "help"},
      {"xyzzy", ScenarioParser::BAD, "unknown command 'xyzzy'", ""},
      {"q", ScenarioParser::BAD, "unknown command 'q'", ""},
      {"ignore jan on", ScenarioParser::COMMAND, "", ""},
  };
  ScenarioParser parser;
  unsigned line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command command;
    ScenarioError error;
    EXPECT_EQ(parser.parse(c.line, command, error), c.outcome);
    EXPECT_EQ(parser.line(), ++line);
    if (c.outcome != ScenarioParser::BAD) continue;
    EXPECT_EQ(error.line, line);
    EXPECT_EQ(error.what, c.what);
    EXPECT_EQ(error.hint, c.hint);
  }
}

// A file whose lines end in bare CRs (old Mac) reads as one line with CRs inside: its report
// says why and what to do. A CR LF line end, and a bad line without a CR, get no such hint.
TEST(ScenarioParser, HintsAtBareCarriageReturnLineEnds) {
  const std::string crHint =
      "; a CR (\\x0D) without LF inside the line: the file's lines seem to end in bare CRs (old "
      "Mac); save it with LF or CR LF line ends";
  struct Case {
    const char* line;
    ScenarioParser::Outcome outcome;
    std::string what;
    const char* hint;
  };
  const Case cases[] = {
      {"tree\rtables\r", ScenarioParser::BAD, "unknown command 'tree\\x0Dtables'" + crHint, ""},
      {"contact jan 1 j\rmessage jan hello\rquit", ScenarioParser::BAD,
       "contact: too many words; expected contact <name> <network> <id>" + crHint, ""},
      {"contact jan 1 j\r", ScenarioParser::COMMAND, "", ""},
      {"tabels\r", ScenarioParser::BAD, "unknown command 'tabels'", "tables"},
      {"tabels\rtree", ScenarioParser::BAD, "unknown command 'tabels\\x0Dtree'" + crHint, ""},
  };
  ScenarioParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command command;
    ScenarioError error;
    EXPECT_EQ(parser.parse(c.line, command, error), c.outcome);
    if (c.outcome != ScenarioParser::BAD) continue;
    EXPECT_EQ(error.what, c.what);
    EXPECT_EQ(error.hint, c.hint);
  }
}

// What a bad line echoes of itself is escaped where it would not print (a zero byte, a
// control character, a byte that is no UTF-8) and shortened when long, so that a message
// never carries raw bytes to the terminal or runs to thousands of them.
TEST(ScenarioParser, EchoesBadWordsEscapedAndShortened) {
  struct Case {
    std::string line;
    std::string what;
  };
  const std::string forty(40, 'a');
  const Case cases[] = {
      {std::string("tree\0", 5), "unknown command 'tree\\x00'"},
      {std::string(4143, '\0'), "unknown command '" +
                                    [] {
                                      std::string zeros;
                                      for (int i = 0; i < 40; ++i) zeros += "\\x00";
                                      return zeros;
                                    }() +
                                    "... (4143 bytes)'"},
      {"hel\xFFlo", "unknown command 'hel\\xFFlo'"},
      {"notice \x1B[2J", "notice: expected on or off, got '\\x1B[2J'"},
      {"contact ola 1\x7F o", "network: '1\\x7F' is not a number from 0 to 4294967295"},
      {"ignore back\\slash on", "unknown contact 'back\\\\slash'"},
      {"ignore \xC5\x82ucja on", "unknown contact '\xC5\x82ucja'"},  // letters stay letters
      {"log on " + forty + "x",
       "level: '" + forty + "... (41 bytes)' is not a number from 0 to 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioParser parser;
    Command command;
    ScenarioError error;
    EXPECT_EQ(parser.parse(c.line, command, error), ScenarioParser::BAD);
    EXPECT_EQ(error.what, c.what);
  }
}

// The texts the plug-in receives (a message's text, an item's text, an id) are written as the
// transcript quotes them: every text the transcript shows, pasted back between the quotes,
// reaches the plug-in byte for byte; a backslash that starts no escape is a bad line.
TEST(ScenarioParser, ReadsTextsAsTheTranscriptQuotesThem) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    const std::string text = std::string("a") + static_cast<char>(byte) + "\\z";
    const std::string quoted = quote(text);
    SCOPED_TRACE(quoted);
    const std::string inside = quoted.substr(1, quoted.size() - 2);
    // An id is one word: a blank, which the transcript leaves as it is, would end it.
    const std::string id = byte == ' ' ? "j" : inside;
    const std::vector<Command> commands =
        parsed("contact jan 1 " + id + "\nmessage jan " + inside + "\nset " + inside + " 1\n");
    ASSERT_EQ(commands.size(), 3u);
    if (byte != ' ') {
      EXPECT_EQ(commands[0].id, text);
    }
    EXPECT_EQ(commands[1].text, text);
    EXPECT_EQ(commands[2].itemText, text);
  }
  const std::vector<Command> written =
      parsed("contact jan 1 j\nmessage jan \\x1a\\x1B=\\\\x41\nmessage jan C:\\temp\n");
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1].text, "\x1A\x1B=\\x41");
  EXPECT_EQ(written[2].text, "C:\temp");  // \t is a tab

  struct Case {
    const char* line;
    const char* what;
  };
  const char* kHelp =
      " is no escape; write \\\\ for a backslash, \\xHH for a byte from 01 to FF, or \\\", \\n, "
      "\\r, \\t";
  const Case cases[] = {
      {"message jan C:\\dane", "text: '\\d'"}, {"message jan end\\", "text: '\\'"},
      {"message jan \\x4", "text: '\\x4'"},    {"message jan \\x4G", "text: '\\x4G'"},
      {"message jan \\x00", "text: '\\x00'"},  {"from 1 a\\q hej", "id: '\\q'"},
      {"set a\\ on", "item text: '\\'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScenarioParser parser;
    Command command;
    ScenarioError error;
    parser.parse("contact jan 1 j", command, error);
    EXPECT_EQ(parser.parse(c.line, command, error), ScenarioParser::BAD);
    EXPECT_EQ(error.what, std::string(c.what) + kHelp);
  }
}

// Numbers are decimal and read one way everywhere: leading zeros are allowed in every
// number, whatever its length, and nothing above 4294967295 is.
TEST(ScenarioParser, ReadsNumbersOneWay) {
  struct Case {
    const char* word;
    bool good;
    uint32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},           {"000000000001", true, 1},
      {"030012", true, 30012},  {"0000000000004294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"99999999999999999999999", false, 0},
      {"", false, 0},           {"+1", false, 0},
      {"0x10", false, 0},       {"1 ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    uint32_t value = 7;
    EXPECT_EQ(parseNumber(c.word, value), c.good);
    if (c.good) {
      EXPECT_EQ(value, c.value);
    }
  }
  const std::vector<Command> commands = parsed(
      "request 000000000001 030012 00\ncontact ola 0001 o\nlog off 000256\nfrom 01 x kind=002\n");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].code, 1u);
  EXPECT_EQ(commands[0].param1, 30012u);
  EXPECT_EQ(commands[1].network, 1u);
  EXPECT_EQ(commands[2].value, 256u);
  EXPECT_EQ(commands[3].messageKind, 2u);
}

// Help lists every command the parser reads, each once, with what follows its name; the
// shortcuts for set stand indented under it.
TEST(ScenarioParser, HelpListsEveryCommand) {
  const char* const names[] = {"contact", "ignore", "notice",  "set", "answer",
                               "message", "from",   "request", "log", "tree",
                               "tables",  "reload", "help",    "quit"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const bool shortcut = std::string(name) == "ignore" || std::string(name) == "notice";
    const std::string start = std::string(shortcut ? "    " : "  ") + name + ' ';
    EXPECT_TRUE(SCENARIO_COMMAND_HELP.rfind(start, 0) == 0 ||
                SCENARIO_COMMAND_HELP.find("\n" + start) != std::string::npos);
    ScenarioParser parser;
    Command command;
    ScenarioError error;
    if (parser.parse(name, command, error) == ScenarioParser::BAD) {
      EXPECT_EQ(error.what.find("unknown command"), std::string::npos) << error.what;
    }
  }
  EXPECT_NE(SCENARIO_COMMAND_HELP.find("  set <item text> [contact=<name>] on|off|<number>  "),
            std::string::npos);
  EXPECT_NE(SCENARIO_COMMAND_HELP.find(" on|off|<number>   sets any option item the plug-in added\n"
                                       "    ignore <name> on|off "),
            std::string::npos)
      << SCENARIO_COMMAND_HELP;
  EXPECT_NE(SCENARIO_COMMAND_HELP.find("\n    notice on|off "), std::string::npos);
  EXPECT_NE(SCENARIO_COMMAND_HELP.find("shortcut for set: the first option on the contact's page"),
            std::string::npos);
  EXPECT_EQ(std::count(SCENARIO_COMMAND_HELP.begin(), SCENARIO_COMMAND_HELP.end(), '\n'), 19);
}

// The README lists the requests whose answer a scenario sets where the answer command and the
// table of requests speak of them: the same codes as requests.def, none more, none left out.
TEST(ScenarioParser, ReadmeListsTheAnsweredCodes) {
  std::set<uint32_t> messengers;
  for (const RequestInfo& info : requestRows()) {
    if (info.answer == HostAnswer::SCENARIO) messengers.insert(info.code);
  }
  std::set<uint32_t> answered = messengers;
  answered.insert(RQ_FIND_CONTACT);
  ASSERT_GT(messengers.size(), 1u);
  struct Row {
    const char* holds;  // words of the README's row
    std::set<uint32_t> codes;
  };
  const Row rows[] = {
      {"| `answer <code> <value>` |", answered},
      {" | their meaning lies in the messenger: ", messengers},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.holds);
    std::ifstream readme(WYC_README);
    ASSERT_TRUE(readme) << WYC_README;
    std::string line;
    while (std::getline(readme, line) && line.find(row.holds) == std::string::npos) {
    }
    ASSERT_TRUE(readme) << "no such row in " << WYC_README;
    std::set<uint32_t> listed;  // the numbers of the row that are request codes
    const std::regex number("\\b[0-9]{1,9}\\b");
    for (std::sregex_iterator at(line.begin(), line.end(), number), end; at != end; ++at) {
      const auto code = static_cast<uint32_t>(std::stoul(at->str()));
      if (code != 0 && requestInfo(code).code == code) listed.insert(code);
    }
    EXPECT_EQ(listed, row.codes) << line;
  }
}

}  // namespace
