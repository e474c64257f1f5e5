#include "wyciszak/host/scenario/language.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "wyciszak/host/text/cp1250.h"
#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/protocol/request_table.h"
#include "wyciszak/protocol/requests.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

uint32_t number(std::string_view word, const char* what) {
  uint32_t value = 0;
  if (!parseNumber(word, value)) {
    throw Bad{std::string(what) + ": " + echoWord(word) + " is not a number from 0 to 4294967295"};
  }
  return value;
}

// A scenario's text in Windows-1250, into out: a line's texts reuse the room of the line before.
void inCp1250(std::string_view text, const char* what, std::string& out) {
  const Utf8Problem problem = utf8ToCp1250(text, out);
  if (!problem.ok()) throw Bad{std::string(what) + ": " + describe(problem)};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text the plug-in receives, written as the transcript quotes it, into out: \\ for a
// backslash, \", \n, \r, \t, and \xHH for any byte but 0. The escapes are read after the
// conversion, so that \xHH is the Windows-1250 byte itself; each stands for fewer bytes than it
// takes, so the text is read and written in the one string.
void textOf(std::string_view text, const char* what, std::string& out) {
  inCp1250(text, what, out);
  size_t at = out.find('\\');
  if (at == std::string::npos) return;
  size_t put = at;
  for (; at < out.size(); ++at) {
    if (out[at] != '\\') {
      out[put++] = out[at];
      continue;
    }
    const char escape = at + 1 < out.size() ? out[at + 1] : '\0';
    static const char kLetters[] = "\\\"nrt";
    static const char kMeanings[] = "\\\"\n\r\t";
    const char* simple = std::strchr(kLetters, escape);
    if (escape != '\0' && simple != nullptr) {
      out[put++] = kMeanings[simple - kLetters];
      ++at;
      continue;
    }
    const int high = at + 2 < out.size() ? hexDigit(out[at + 2]) : -1;
    const int low = at + 3 < out.size() ? hexDigit(out[at + 3]) : -1;
    if (escape == 'x' && high >= 0 && low >= 0 && (high | low) != 0) {
      out[put++] = static_cast<char>(high * 16 + low);
      at += 3;
      continue;
    }
    const std::string_view written = std::string_view(out).substr(at, escape == 'x' ? 4 : 2);
    throw Bad{std::string(what) + ": '\\" + echo(cp1250ToUtf8(written.substr(1))) + "'" +
              " is no escape; write \\\\ for a backslash, \\xHH for a byte from 01 to FF, or "
              "\\\", \\n, \\r, \\t"};
  }
  out.resize(put);
}

bool onOrOff(std::string_view word, const char* command) {
  if (word == "on") return true;
  if (word == "off") return false;
  if (word.empty()) throw Bad{std::string(command) + ": expected on or off"};
  throw Bad{std::string(command) + ": expected on or off, got " + echoWord(word)};
}

// The optional kind=<n> and the text that end a message line.
void messageTail(Words& words, Command& command) {
  constexpr std::string_view kKind = "kind=";
  if (words.peek().substr(0, kKind.size()) == kKind) {
    command.messageKind = number(words.next().substr(kKind.size()), "kind");
  }
  textOf(words.rest(), "text", command.text);
}

// The value of a set line: on, off or a number.
uint32_t itemValue(std::string_view word) {
  if (word == "on") return 1;
  if (word == "off") return 0;
  uint32_t value = 0;
  if (!parseNumber(word, value)) {
    throw Bad{"set: expected on, off or a number from 0 to 4294967295, got " + echoWord(word)};
  }
  return value;
}

// The last word of a text, taken off its end; the text keeps what stands before it.
std::string_view takeLast(std::string_view& text) {
  text = trim(text);
  size_t start = text.size();
  while (start > 0 && !isBlank(text[start - 1])) --start;
  std::string_view word = text.substr(start);
  text = trim(text.substr(0, start));
  return word;
}

// Edits (insertions, deletions, replacements) that turn one word into another.
size_t distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t replaced = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({replaced, row[j - 1] + 1, above + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

struct UnknownVerb {
  std::string verb;
};

}  // namespace

// What the parser knows of the contacts defined so far.
struct ScenarioParser::Contacts {
  std::map<std::string, unsigned, std::less<>> lineByName;
  std::map<std::pair<uint32_t, std::string>, std::string> nameBySender;

  void add(const Command& command) {
    auto known = lineByName.find(command.name);
    if (known != lineByName.end()) {
      throw Bad{"contact " + echoWord(command.name) + " is defined already, on line " +
                std::to_string(known->second)};
    }
    auto sender = nameBySender.find({command.network, command.id});
    if (sender != nameBySender.end()) {
      throw Bad{"contact " + echoWord(sender->second) + " has network " +
                std::to_string(command.network) + " and this id already"};
    }
    lineByName[command.name] = command.line;
    nameBySender[{command.network, command.id}] = command.name;
  }

  /// The name of a contact defined before, into name.
  void existing(std::string_view word, const char* command, std::string& name) const {
    if (word.empty()) throw Bad{std::string(command) + ": expected a contact's name"};
    if (lineByName.find(word) == lineByName.end()) throw Bad{"unknown contact " + echoWord(word)};
    name.assign(word);
  }
};

namespace {

using Contacts = ScenarioParser::Contacts;

// One scenario command: its name, what follows it, what it does, and how its line is read.
struct CommandRow {
  const char* name;
  const char* usage;  ///< the words after the name
  const char* help;
  bool shortcut;  ///< a shortcut for the command before it, which help lists it under
  /// Reads the words after the name into command, whose kind is already set.
  void (*parse)(Words& words, const CommandRow& row, Command& command, const Contacts& contacts);
  /// Makes the help, in place of help, where it comes from another list.
  std::string (*madeHelp)() = nullptr;
};

// The usage of a command, as the messages and help give it.
std::string usageOf(const CommandRow& row) {
  return *row.usage != '\0' ? std::string(row.name) + ' ' + row.usage : row.name;
}

[[noreturn]] void expected(const CommandRow& row) {
  throw Bad{std::string(row.name) + ": expected " + usageOf(row)};
}

void noMoreWords(Words& words, const CommandRow& row) {
  if (!words.rest().empty()) {
    throw Bad{std::string(row.name) + ": too many words; expected " + usageOf(row)};
  }
}

void parseContact(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view name = words.next();
  const std::string_view network = words.next();
  const std::string_view id = words.next();
  if (id.empty()) expected(row);
  noMoreWords(words, row);
  command.name.assign(name);
  inCp1250(name, "name", command.storedName);
  command.network = number(network, "network");
  textOf(id, "id", command.id);
}

void parseIgnore(Words& words, const CommandRow& row, Command& command, const Contacts& contacts) {
  contacts.existing(words.next(), row.name, command.name);
  command.on = onOrOff(words.next(), row.name);
  noMoreWords(words, row);
}

void parseNotice(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  command.on = onOrOff(words.next(), row.name);
  noMoreWords(words, row);
}

void parseMessage(Words& words, const CommandRow& row, Command& command, const Contacts& contacts) {
  contacts.existing(words.next(), row.name, command.name);
  messageTail(words, command);
}

void parseFrom(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view network = words.next();
  const std::string_view id = words.next();
  if (id.empty()) expected(row);
  command.network = number(network, "network");
  // "" stands for the empty sender, which the messenger sends too.
  if (id == "\"\"") {
    command.id.clear();
  } else {
    textOf(id, "id", command.id);
  }
  messageTail(words, command);
}

void parseSet(Words& words, const CommandRow& row, Command& command, const Contacts& contacts) {
  std::string_view text = words.rest();
  const std::string_view value = takeLast(text);
  std::string_view itemText = text;
  const std::string_view whose = takeLast(itemText);
  constexpr std::string_view kContact = "contact=";
  if (whose.substr(0, kContact.size()) == kContact) {
    contacts.existing(whose.substr(kContact.size()), row.name, command.name);
    text = itemText;
  }
  if (text.empty()) expected(row);
  command.value = itemValue(value);
  textOf(text, "item text", command.itemText);
}

void parseRequest(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view code = words.next();
  if (code.empty()) expected(row);
  command.code = number(code, "code");
  const std::string_view param1 = words.next();
  if (!param1.empty()) command.param1 = number(param1, "param1");
  const std::string_view param2 = words.next();
  if (!param2.empty()) command.param2 = number(param2, "param2");
  noMoreWords(words, row);
  // Two requests carry what a number cannot stand for: the host's own records.
  if (command.code == RQ_MESSAGE_ARRIVED) {
    throw Bad{
        "request: 20100 carries the address of a chat message, which a number cannot "
        "give; use message <name> or from <network> <id>"};
  }
  if (command.code == RQ_START) {
    throw Bad{
        "request: 20001 hands over the host's interface, which a number would replace; "
        "the start sequence sends it, and reload restarts the plug-in"};
  }
}

void parseShort(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view code = words.next();
  const std::string_view bytes = words.next();
  if (bytes.empty()) expected(row);
  noMoreWords(words, row);
  command.code = number(code, "code");
  command.value = number(bytes, "bytes");
  if (command.value < SHORT_REQUEST_MIN || command.value > SHORT_REQUEST_MAX) {
    throw Bad{"short: a record of " + std::to_string(command.value) + " bytes; give " +
              std::to_string(SHORT_REQUEST_MIN) + " (the code's end) to " +
              std::to_string(SHORT_REQUEST_MAX) + " (one short of a whole request)"};
  }
}

void parseFail(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view which = words.next();
  if (which.empty()) expected(row);
  noMoreWords(words, row);
  command.value = number(which, "allocation");
}

// The codes of requests.def that are chosen, in its order, as help and the messages list them.
std::string codesWhere(bool (*chosen)(const RequestInfo& info)) {
  std::string codes;
  for (const RequestInfo& info : requestRows()) {
    if (chosen(info)) codes += (codes.empty() ? "" : ", ") + std::to_string(info.code);
  }
  return codes;
}

// The requests whose answer a scenario may set.
std::string scenarioAnswered() {
  return codesWhere([](const RequestInfo& info) { return answerIsScenarios(info.code); });
}

// The answer command's help: the requests whose meaning lies in the messenger, and the contact
// lookup for a sender with no row.
std::string answerHelp() {
  return "the host's answer from now on to " +
         codesWhere([](const RequestInfo& info) { return info.answer == HostAnswer::SCENARIO; }) +
         " (at first 0) or to " + std::to_string(RQ_FIND_CONTACT) +
         " for a sender with no row (at first 4294967295)";
}

void parseAnswer(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  const std::string_view code = words.next();
  const std::string_view value = words.next();
  if (value.empty()) expected(row);
  noMoreWords(words, row);
  command.code = number(code, "code");
  command.value = number(value, "value");
  if (!answerIsScenarios(command.code)) {
    throw Bad{"answer: request " + std::to_string(command.code) +
              " is not one whose answer a scenario sets; those are " + scenarioAnswered()};
  }
}

void parseLog(Words& words, const CommandRow& row, Command& command, const Contacts&) {
  command.on = onOrOff(words.next(), row.name);
  const std::string_view level = words.next();
  if (level.empty()) expected(row);
  command.value = number(level, "level");
  noMoreWords(words, row);
}

// A command of one word.
void parseAlone(Words& words, const CommandRow& row, Command&, const Contacts&) {
  noMoreWords(words, row);
}

// In the order of Command::Kind, which indexes it; help lists them in this order too.
const CommandRow kCommands[] = {
    {"contact", "<name> <network> <id>", "adds a contact", false, parseContact},
    {"set", "<item text> [contact=<name>] on|off|<number>",
     "sets any option item the plug-in added", false, parseSet},
    {"ignore", "<name> on|off",
     "shortcut for set: the first option on the contact's page, contact=<name>", true, parseIgnore},
    {"notice", "on|off", "shortcut for set: the first option in a settings group", true,
     parseNotice},
    {"answer", "<code> <value>", "", false, parseAnswer, answerHelp},
    {"message", "<name> [kind=<n>] [<text>]", "a chat message from a contact", false, parseMessage},
    {"from", "<network> <id> [kind=<n>] [<text>]",
     "a chat message from any sender; \"\" as the id for an empty sender", false, parseFrom},
    {"request", "<code> [<param1> [<param2>]]", "delivers a request, shows the answer", false,
     parseRequest},
    {"short", "<code> <bytes>",
     "delivers a request in a record of only 6 to 29 bytes, which ends at an unreadable page",
     false, parseShort},
    {"log", "on|off <level>", "what logLevelEnabled answers", false, parseLog},
    {"tree", "", "prints the interface tree", false, parseAlone},
    {"tables", "", "prints the tables", false, parseAlone},
    {"reload", "", "restarts the plug-in from its file", false, parseAlone},
    {"restart", "", "stops the plug-in and starts it again (20002, the start sequence), loaded",
     false, parseAlone},
    {"fail", "<n>",
     "the plug-in's n-th heap allocation from now on answers null (1: the next; 0: none)", false,
     parseFail},
    {"allocations", "", "prints how many heap allocations the plug-in has asked for", false,
     parseAlone},
    {"resources", "", "prints the handles, threads and heap blocks of the plug-in's process", false,
     parseAlone},
    {"help", "", "lists the commands", false, parseAlone},
    {"quit", "", "stops the plug-in and ends", false, parseAlone},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == Command::QUIT + 1,
              "one command a kind, in the kinds' order");

// The known command nearest to an unknown one, when it is near enough to be meant.
std::string nearestVerb(std::string_view verb) {
  std::string lower(verb);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::vector<std::string> names;
  for (const CommandRow& row : kCommands) names.emplace_back(row.name);
  const std::vector<std::string> nearest = nearestTexts(lower, names);
  return nearest.empty() ? std::string() : nearest.front();
}

// The commands, one a line; a shortcut indented under the command it stands for.
std::string commandHelp() {
  constexpr size_t kShortcutIndent = 2;
  size_t width = 0;
  for (const CommandRow& row : kCommands) {
    width = std::max(width, usageOf(row).size() + (row.shortcut ? kShortcutIndent : 0));
  }
  std::string help;
  for (const CommandRow& row : kCommands) {
    const std::string usage = std::string(row.shortcut ? kShortcutIndent : 0, ' ') + usageOf(row);
    help += "  " + usage + std::string(width + 3 - usage.size(), ' ') +
            (row.madeHelp != nullptr ? row.madeHelp() : row.help) + '\n';
  }
  return help;
}

// A command as a fresh one is, keeping the room its texts had: the parser fills one command
// line after line. Every field of Command is set here.
void clearCommand(Command& command) {
  static_assert(sizeof(Command) == 6 * sizeof(std::string) + 9 * sizeof(uint32_t),
                "a field added to Command is cleared here too");
  static const Command fresh;
  command.kind = fresh.kind;
  command.line = fresh.line;
  command.source.clear();
  command.name.clear();
  command.storedName.clear();
  command.network = fresh.network;
  command.id.clear();
  command.on = fresh.on;
  command.messageKind = fresh.messageKind;
  command.text.clear();
  command.itemText.clear();
  command.value = fresh.value;
  command.code = fresh.code;
  command.param1 = fresh.param1;
  command.param2 = fresh.param2;
}

void parseLine(std::string_view line, unsigned lineNumber, Contacts& contacts, Command& command) {
  Words words(line);
  const std::string_view verb = words.next();
  clearCommand(command);
  command.line = lineNumber;
  command.source.assign(line);
  const CommandRow* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [&](const CommandRow& known) { return verb == known.name; });
  if (row == std::end(kCommands)) throw UnknownVerb{std::string(verb)};
  command.kind = static_cast<Command::Kind>(row - kCommands);
  row->parse(words, *row, command, contacts);
  if (command.kind == Command::ADD_CONTACT) contacts.add(command);
}

}  // namespace

const std::string SCENARIO_COMMAND_HELP = commandHelp();

std::vector<std::string> nearestTexts(std::string_view word,
                                      const std::vector<std::string>& candidates) {
  // Near enough: fewer than three edits, and fewer than the candidate has characters.
  constexpr size_t kTooFar = 3;
  std::vector<std::string> nearest;
  if (word.size() > 64) return nearest;
  size_t best = kTooFar;
  for (const std::string& candidate : candidates) {
    const size_t d = distance(word, candidate);
    if (d >= candidate.size() || d >= kTooFar || d > best) continue;
    if (d < best) nearest.clear(), best = d;
    if (nearest.size() < 3 &&
        std::find(nearest.begin(), nearest.end(), candidate) == nearest.end()) {
      nearest.push_back(candidate);
    }
  }
  return nearest;
}

bool parseNumber(std::string_view word, uint32_t& number) {
  if (word.empty()) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  number = static_cast<uint32_t>(value);
  return true;
}

std::string_view lineEndHint(std::string_view line) {
  // A trailing CR is a CR LF line end, trimmed; one inside ends no line.
  if (trim(line).find('\r') == std::string_view::npos) return {};
  return "; a CR (\\x0D) without LF inside the line: the file's lines seem to end in bare CRs "
         "(old Mac); save it with LF or CR LF line ends";
}

ScenarioParser::ScenarioParser() : contacts_(new Contacts) {}

ScenarioParser::~ScenarioParser() = default;

ScenarioParser::Outcome ScenarioParser::parse(std::string_view line, Command& command,
                                              ScenarioError& error) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (++line_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    line.remove_prefix(kByteOrderMark.size());
  }
  line = trim(line);
  if (line.empty() || line.front() == '#') return NOTHING;
  error = ScenarioError();
  error.line = line_;
  try {
    parseLine(line, line_, *contacts_, command);
    return COMMAND;
  } catch (const Bad& bad) {
    error.what = bad.what;
  } catch (const UnknownVerb& unknown) {
    error.what = "unknown command " + echoWord(unknown.verb);
    error.hint = nearestVerb(unknown.verb);
  }
  error.what += lineEndHint(line);
  return BAD;
}

bool answerIsScenarios(uint32_t code) {
  return code == RQ_FIND_CONTACT || requestInfo(code).answer == HostAnswer::SCENARIO;
}
