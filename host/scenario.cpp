/*
 * Turns the whole text of a scenario into a list of commands and stops at the first line it cannot
 * read. parseScenario cuts the text into lines and hands those that are neither blank nor comments
 * to parseLine, which takes words off the front and fills one Command. The helpers report a bad
 * line by throwing Bad, which parseScenario catches and turns into its error result. The contacts
 * defined so far travel from line to line, so the order of the lines matters.
 */
#include "host/scenario.h"

#include <map>
#include <utility>

#include "host/cp1250.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Removing CR along with the blanks lets files with CR LF line ends work: otherwise the CR would
// stick to the last word. One inside the line stays.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The words of one line, taken from the front.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}

  /// The next word; empty at the end of the line.
  std::string_view next() {
    // At the end of the line the word comes out empty rather than failing, and callers test for
    // that to notice a missing word.
    skipBlanks();
    size_t end = 0;
    while (end < rest_.size() && !isBlank(rest_[end])) ++end;
    std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return word;
  }
  /// The next word without taking it.
  std::string_view peek() const { return Words(*this).next(); }
  /// Everything after the blanks that follow the words taken so far.
  std::string_view rest() {
    skipBlanks();
    return rest_;
  }

 private:
  void skipBlanks() {
    while (!rest_.empty() && isBlank(rest_.front())) rest_.remove_prefix(1);
  }

  std::string_view rest_;
};

// A failed line: the reason, as the error message says it.
struct Bad {
  std::string what;
};

bool parseNumber(std::string_view word, uint32_t& number) {
  // 4294967295 has ten digits, so longer words are refused at once, even when they are padded with
  // zeros. Ten digits give at most 9999999999, which fits the 64-bit sum, so the range check after
  // the loop sees the true value.
  if (word.empty() || word.size() > 10) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  number = static_cast<uint32_t>(value);
  return true;
}

uint32_t number(std::string_view word, const char* what) {
  uint32_t value = 0;
  if (!parseNumber(word, value)) {
    throw Bad{std::string(what) + ": '" + std::string(word) +
              "' is not a number from 0 to 4294967295"};
  }
  return value;
}

std::string inCp1250(std::string_view text, const char* what) {
  std::string converted;
  const Utf8Problem problem = utf8ToCp1250(text, converted);
  if (!problem.ok()) throw Bad{std::string(what) + ": " + describe(problem)};
  return converted;
}

bool onOrOff(std::string_view word, const char* command) {
  if (word == "on") return true;
  if (word == "off") return false;
  if (word.empty()) throw Bad{std::string(command) + ": expected on or off"};
  throw Bad{std::string(command) + ": expected on or off, got '" + std::string(word) + "'"};
}

void noMoreWords(Words& words, const char* command, const char* usage) {
  // Call this after the last expected word is taken. The usage is glued to the command's name, so
  // it starts with a blank unless it is empty.
  if (!words.rest().empty()) {
    throw Bad{std::string(command) + ": too many words; expected " + command + usage};
  }
}

// The optional kind=<n> and the text that end a message line.
void messageTail(Words& words, Command& command) {
  constexpr std::string_view kKind = "kind=";
  // Peeking leaves an ordinary first word in place for the text. After message Ala, kind=4 hello
  // gives kind 4 and the text hello, while kind=x is an error and not text.
  if (words.peek().substr(0, kKind.size()) == kKind) {
    command.messageKind = number(words.next().substr(kKind.size()), "kind");
  }
  command.text = inCp1250(words.rest(), "text");
}

// What the parser knows of the contacts defined so far.
struct Contacts {
  std::map<std::string, unsigned> lineByName;
  std::map<std::pair<uint32_t, std::string>, std::string> nameBySender;

  void add(const Command& command) {
    // Both checks come before either map changes, so a refused contact leaves no trace. The same
    // id may appear again under another network, since the key is the pair.
    auto known = lineByName.find(command.name);
    if (known != lineByName.end()) {
      throw Bad{"contact '" + command.name + "' is defined already, on line " +
                std::to_string(known->second)};
    }
    auto sender = nameBySender.find({command.network, command.id});
    if (sender != nameBySender.end()) {
      throw Bad{"contact '" + sender->second + "' has network " + std::to_string(command.network) +
                " and this id already"};
    }
    lineByName[command.name] = command.line;
    nameBySender[{command.network, command.id}] = command.name;
  }

  std::string existing(std::string_view word, const char* command) const {
    if (word.empty()) throw Bad{std::string(command) + ": expected a contact's name"};
    std::string name(word);
    if (lineByName.count(name) == 0) throw Bad{"unknown contact '" + name + "'"};
    return name;
  }
};

Command parseLine(std::string_view line, unsigned lineNumber, Contacts& contacts) {
  Words words(line);
  const std::string_view verb = words.next();
  Command command;
  command.line = lineNumber;
  command.source = std::string(line);
  if (verb == "contact") {
    command.kind = Command::ADD_CONTACT;
    const std::string_view name = words.next();
    const std::string_view network = words.next();
    const std::string_view id = words.next();
    // Words are taken in order, so an empty id also covers a missing name or network.
    if (id.empty()) throw Bad{"contact: expected contact <name> <network> <id>"};
    noMoreWords(words, "contact", " <name> <network> <id>");
    command.name = std::string(name);
    // Converted just to refuse a name without a Windows-1250 form; the result is dropped, and the
    // command keeps the name in UTF-8, as later lines spell it.
    inCp1250(name, "name");
    command.network = number(network, "network");
    command.id = inCp1250(id, "id");
  } else if (verb == "ignore") {
    command.kind = Command::SET_IGNORE;
    command.name = contacts.existing(words.next(), "ignore");
    command.on = onOrOff(words.next(), "ignore");
    noMoreWords(words, "ignore", " <name> on|off");
  } else if (verb == "notice") {
    command.kind = Command::SET_NOTICE;
    command.on = onOrOff(words.next(), "notice");
    noMoreWords(words, "notice", " on|off");
  } else if (verb == "message") {
    command.kind = Command::SEND_MESSAGE;
    command.name = contacts.existing(words.next(), "message");
    messageTail(words, command);
  } else if (verb == "from") {
    command.kind = Command::SEND_FROM;
    const std::string_view network = words.next();
    const std::string_view id = words.next();
    if (id.empty()) throw Bad{"from: expected from <network> <id> [kind=<n>] [<text>]"};
    command.network = number(network, "network");
    command.id = inCp1250(id, "id");
    messageTail(words, command);
  } else if (verb == "tree" || verb == "tables") {
    command.kind = verb == "tree" ? Command::PRINT_TREE : Command::PRINT_TABLES;
    // The verb is a view into the line with no terminating zero, so it is copied before being
    // passed on as a C string.
    const std::string name(verb);
    noMoreWords(words, name.c_str(), "");
  } else {
    throw Bad{"unknown command '" + std::string(verb) + "'"};
  }
  // Registered last, once the whole line has been read, so a faulty contact line defines nothing.
  if (command.kind == Command::ADD_CONTACT) contacts.add(command);
  return command;
}

}  // namespace

bool parseScenario(std::string_view text, std::vector<Command>& commands, ScenarioError& error) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  commands.clear();
  Contacts contacts;
  unsigned lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // Without a newline, end is npos: the line above takes all that is left and this empties the
    // text, ending the loop. For tree followed by a newline, end is 4 and five characters go.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The number was raised before this test, so skipped lines count and errors name the line an
    // editor shows.
    if (line.empty() || line.front() == '#') continue;
    try {
      commands.push_back(parseLine(line, lineNumber, contacts));
    } catch (const Bad& bad) {
      error.line = lineNumber;
      error.what = bad.what;
      return false;
    }
  }
  return true;
}
