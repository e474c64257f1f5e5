// The scenario the emulated host plays: a plain text, one command a line.
//
//   contact <name> <network> <id>            a contact row; <name> is how later lines say it
//   ignore <name> on|off                     the user sets or clears the contact's ignore item
//   notice on|off                            the user sets or clears the plug-in's option item
//   message <name> [kind=<n>] [<text...>]    a chat message from the contact (kind 1 when absent)
//   from <network> <id> [kind=<n>] [<text...>]  a chat message from any sender, contact or not
//   tree                                     prints the interface tree
//   tables                                   prints the configuration and the contact table
//
// Lines whose first non-blank character is # are comments; blank lines are skipped. Words are
// separated by spaces or tabs; a message's text is the rest of the line as it stands. The file
// is UTF-8 (a leading byte-order mark is skipped); every name, id and text must have a
// Windows-1250 form, in which it reaches the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One scenario command, with the texts already in Windows-1250.
struct Command {
  enum Kind {
    ADD_CONTACT,
    SET_IGNORE,
    SET_NOTICE,
    SEND_MESSAGE,
    SEND_FROM,
    PRINT_TREE,
    PRINT_TABLES,
  } kind = PRINT_TREE;
  unsigned line = 0;         ///< its line in the file, counted from 1
  std::string source;        ///< the line as written (UTF-8, blanks at the ends trimmed)
  std::string name;          ///< ADD_CONTACT, SET_IGNORE, SEND_MESSAGE: the contact's scenario name
  uint32_t network = 0;      ///< ADD_CONTACT, SEND_FROM
  std::string id;            ///< ADD_CONTACT, SEND_FROM: the sender's identifier (Windows-1250)
  bool on = false;           ///< SET_IGNORE, SET_NOTICE
  uint32_t messageKind = 1;  ///< SEND_MESSAGE, SEND_FROM
  std::string text;          ///< SEND_MESSAGE, SEND_FROM: the message text (Windows-1250)
};

/// A line that cannot be played, and why.
struct ScenarioError {
  unsigned line = 0;
  std::string what;
};

/// Reads a whole scenario. Answers false with the first bad line in error; commands then
/// holds the lines before it. Contacts must be defined before a line names them.
bool parseScenario(std::string_view text, std::vector<Command>& commands, ScenarioError& error);
