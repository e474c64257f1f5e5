// The scenario the emulated host plays: a plain text, one command a line. The commands, with
// their usage and what they do, stand in one table in language.cpp, from which the parser,
// the hint for an unknown command and help take them.
//
// Lines whose first non-blank character is # are comments; blank lines are skipped. Words are
// separated by spaces or tabs; a message's text is the rest of the line as it stands. The file
// is UTF-8 (a leading byte-order mark is skipped); every name, id and text must have a
// Windows-1250 form, in which it reaches the plug-in. Numbers are decimal, from 0 to
// 4294967295; leading zeros are allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// One scenario command, with the texts already in Windows-1250.
struct Command {
  enum Kind {
    ADD_CONTACT,
    SET_ITEM,
    SET_IGNORE,
    SET_NOTICE,
    SET_ANSWER,
    SEND_MESSAGE,
    SEND_FROM,
    SEND_REQUEST,
    SEND_SHORT_REQUEST,
    SET_LOG_LEVEL,
    PRINT_TREE,
    PRINT_TABLES,
    RELOAD,
    RESTART,
    FAIL_ALLOCATION,
    COUNT_ALLOCATIONS,
    PRINT_RESOURCES,
    HELP,
    QUIT,
  } kind = PRINT_TREE;     ///< also the command's row in the parser's table
  unsigned line = 0;       ///< its line in the file, counted from 1
  std::string source;      ///< the line as written (UTF-8, blanks at the ends trimmed)
  std::string name;        ///< ADD_CONTACT, SET_IGNORE, SEND_MESSAGE: the contact's scenario name
  std::string storedName;  ///< ADD_CONTACT: the name as the contacts table keeps it (Windows-1250)
  uint32_t network = 0;    ///< ADD_CONTACT, SEND_FROM
  std::string id;          ///< ADD_CONTACT, SEND_FROM: the sender's identifier (Windows-1250)
  bool on = false;         ///< SET_IGNORE, SET_NOTICE
  uint32_t messageKind = 1;  ///< SEND_MESSAGE, SEND_FROM
  std::string text;          ///< SEND_MESSAGE, SEND_FROM: the message text (Windows-1250)
  std::string itemText;      ///< SET_ITEM: the item's text (Windows-1250)
  uint32_t value = 0;        ///< SET_ITEM, SET_ANSWER: the value; SET_LOG_LEVEL: the level;
                             ///< SEND_SHORT_REQUEST: the record's bytes; FAIL_ALLOCATION: which one
  uint32_t code = 0;         ///< SEND_REQUEST, SEND_SHORT_REQUEST, SET_ANSWER
  uint32_t param1 = 0;       ///< SEND_REQUEST
  uint32_t param2 = 0;       ///< SEND_REQUEST
};

/// The bytes of a short request's record: from the code's end to one short of a whole Request.
constexpr uint32_t SHORT_REQUEST_MIN = 6;
constexpr uint32_t SHORT_REQUEST_MAX = 29;

/// The longest scenario line the host reads, in bytes, its line end not counted.
constexpr std::size_t SCENARIO_LINE_LIMIT = 65536;

/// The scenario's commands, one a line, as help lists them.
extern const std::string SCENARIO_COMMAND_HELP;

/// The texts among candidates nearest to word, when near enough to be meant: those of the
/// fewest edits (insertions, deletions, replacements), at most three, in the candidates' order.
std::vector<std::string> nearestTexts(std::string_view word,
                                      const std::vector<std::string>& candidates);

/// A number as scenarios write it: decimal digits, leading zeros allowed, at most 4294967295.
bool parseNumber(std::string_view word, uint32_t& number);

/// A line that cannot be played, and why.
struct ScenarioError {
  unsigned line = 0;
  std::string what;
  std::string hint;  ///< for an unknown command: the nearest known one, or empty
};

/// What the report of a bad line adds when the line holds a CR that ends no line, as every line
/// of a file with bare CR line ends does (it reads as one line); else empty.
std::string_view lineEndHint(std::string_view line);

/// Reads a scenario line by line, keeping what later lines may refer to (the contacts).
class ScenarioParser {
 public:
  /// A parser before the first line, knowing no contacts.
  ScenarioParser();
  ~ScenarioParser();
  ScenarioParser(const ScenarioParser&) = delete;
  ScenarioParser& operator=(const ScenarioParser&) = delete;

  /// What came of a line.
  enum Outcome { COMMAND, NOTHING, BAD };
  /// Reads the next line (without its line end): a command, a blank or comment line, or a bad
  /// line with the reason in error. A bad line defines nothing.
  Outcome parse(std::string_view line, Command& command, ScenarioError& error);
  /// Counts a line that is not read, so that the lines after it keep their numbers.
  void skipLine() { ++line_; }
  /// The number of the last line read, counted from 1.
  unsigned line() const { return line_; }

  /// What the parser knows of the contacts defined so far.
  struct Contacts;

 private:
  std::unique_ptr<Contacts> contacts_;
  unsigned line_ = 0;
};

/// True for the requests whose answer a scenario sets (answer <code> <value>): those whose
/// meaning lies in the messenger, and 200 for a sender with no row.
bool answerIsScenarios(uint32_t code);
