/*
 * Builds the scenarios that try out a plug-in and reads the transcripts they leave behind. A
 * caller picks rows from the table of checks, calls a row's plan for the scenario lines and hands
 * the transcript of the run to the same row's judge, which returns an empty text when it finds
 * nothing wrong. The facts a plan takes come from earlier transcripts through optionItemsOf and
 * allocationsOf, so those runs must precede plans that depend on them. Plans take their variety
 * from the Random passed in: adding, removing or reordering draws changes later lines for the same
 * seed.
 */
#include "wyciszak/host/verify/checks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/protocol/request_table.h"
#include "wyciszak/protocol/requests.h"

// The state moves on by a fixed odd step and wraps, so it passes through all 2^64 values before it
// repeats, and a seed of 0 works like any other. The mixing below touches only the result, not the
// state.
uint64_t Random::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

using Lines = std::vector<std::string>;

// How many times a check repeats what it tries, by level: few at 1, many at 10.
uint32_t scaled(int level, uint32_t atOne, uint32_t atTen) {
  // Multiplies before it divides, so the fraction is lost only once: scaled(5, 6, 30) is 6 + 24 *
  // 4 / 9 = 16. Level must be at least 1 and atTen no less than atOne, or the unsigned arithmetic
  // wraps.
  return atOne + (atTen - atOne) * static_cast<uint32_t>(level - 1) / 9;
}

// The lines of a transcript.
Lines linesOf(const std::string& text) {
  Lines lines;
  // A line feed ends a line and does not start another, so "a\r\nb\n" gives "a" and "b". Blank
  // lines in the middle are kept.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // The judges compare whole ends of lines, so a carriage return left here would become part of
    // an answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool startsWith(const std::string& text, const std::string& start) {
  // A text shorter than start is compared as far as it goes and comes out unequal, so short lines
  // need no length test first.
  return text.compare(0, start.size(), start) == 0;
}

// Three contacts on two networks, which the message checks write to.
void addContacts(Lines& lines) {
  // The first word is the name that message and contact= lines use, the last the id. bytesPlan
  // writes to ala by that id, ala.nowak on network 1, so the two must stay in step.
  lines.push_back("contact ala 1 ala.nowak");
  lines.push_back("contact bob 1 bob");
  lines.push_back("contact ewa 2 48600100200");
}

// Some messages from the contacts and a stranger, their texts from the sequence.
void someMessages(Random& random, Lines& lines, uint32_t count) {
  static const char* const kTexts[] = {"Cześć!", "Jak się masz?", "ok", "Zażółć gęślą jaźń.",
                                       "a b  c", "1234567890"};
  static const char* const kSenders[] = {"ala", "bob", "ewa"};
  for (uint32_t i = 0; i < count; ++i) {
    // Each message takes three draws: the text, then whether a stranger sends it (one in four),
    // then the stranger's number or the contact.
    const char* text = kTexts[random.below(std::size(kTexts))];
    if (random.below(4) == 0) {
      lines.push_back("from 1 obcy" + std::to_string(random.below(100)) + " " + text);
    } else {
      lines.push_back(std::string("message ") + kSenders[random.below(std::size(kSenders))] + " " +
                      text);
    }
  }
}

// Every option item the plug-in added, turned on and off: a setting once, a contact's item for
// each contact.
void toggleOptions(const PluginFacts& facts, Lines& lines, Random& random) {
  for (const OptionItem& item : facts.options) {
    for (const char* contact : {"ala", "bob", "ewa"}) {
      // A contact's item gives lines such as "set X contact=ala on"; a setting has no contact part
      // and leaves the loop after its first pass. That makes 5 lines for a setting and 15 for a
      // contact's item, and each ends switched off.
      const std::string whose = item.contacts ? std::string(" contact=") + contact : "";
      lines.push_back("set " + item.text + whose + " on");
      someMessages(random, lines, 2);
      lines.push_back("set " + item.text + whose + " off");
      someMessages(random, lines, 1);
      if (!item.contacts) break;
    }
  }
}

// The codes the host sends the plug-in, as the request list gives them.
std::vector<uint32_t> hostCodes() {
  std::vector<uint32_t> codes;
  for (const RequestInfo& info : requestRows()) {
    // A row the host has no answer for is taken as one it sends. The lower bound drops the rows
    // with codes below RQ_START.
    if (info.answer == HostAnswer::NONE && info.code >= RQ_START) codes.push_back(info.code);
  }
  return codes;
}

// Codes the contract has not given: around the known ones, at the ends of the range, and
// from the sequence.
std::vector<uint32_t> unknownCodes(Random& random, uint32_t count) {
  // These 20 come first, so a count of 24 adds 4 drawn codes, while a count of 4 keeps just 0, 3,
  // 999 and 20000 and draws nothing.
  std::vector<uint32_t> codes = {0,     3,     999,   20000,      20003,      20099,     20101,
                                 21000, 21002, 22001, 30000,      30014,      30015,     30018,
                                 40000, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  while (codes.size() < count) {
    const uint32_t code = static_cast<uint32_t>(random.next());
    // A drawn code is kept when the row found for it has no constant name or belongs to another
    // code. A known code is dropped and another drawn, so the number of draws can exceed the
    // number of codes added.
    if (requestInfo(code).constant[0] == '\0' || requestInfo(code).code != code) {
      codes.push_back(code);
    }
  }
  codes.resize(std::min<size_t>(codes.size(), count));
  return codes;
}

// The identification queries, which may come at any time.
const uint32_t kIdentification[] = {RQ_IDENT_30010, RQ_IDENT_30011, RQ_VERSION,
                                    RQ_IDENT_30013, RQ_IDENT_30016, RQ_IDENT_30017};

CheckPlan contractPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  const uint32_t rounds = scaled(level, 2, 10);
  for (uint32_t round = 0; round < rounds; ++round) {
    for (uint32_t code : kIdentification) plan.lines.push_back("request " + std::to_string(code));
    someMessages(random, plan.lines, 2);
    // The restart follows the second, fourth and later even rounds. Even the 2 rounds of level 1
    // therefore ask again after messages, and from 4 rounds on the answers are also compared
    // across a restart.
    if (round % 2 == 1) plan.lines.push_back("restart");
  }
  return plan;
}

// Every answer to an identification query the same each time, a text one a text inside the
// plug-in's image.
std::string judgeContract(const std::string& transcript) {
  std::map<uint32_t, std::string> first;
  // The identification query whose answer is still awaited; 0 means none, so 0 cannot itself be a
  // code judged here.
  uint32_t asked = 0;
  for (const std::string& line : linesOf(transcript)) {
    std::string rest = line;
    // A request line may carry a prefix in brackets, which is cut off up to "] ". A bracket that
    // is not closed that way leaves an empty rest, which matches no request.
    if (startsWith(rest, "[")) {
      const size_t end = rest.find("] ");
      rest = end == std::string::npos ? "" : rest.substr(end + 2);
    }
    if (startsWith(rest, "request ")) {
      asked = static_cast<uint32_t>(std::strtoul(rest.c_str() + 8, nullptr, 10));
      // Other requests clear the wait, so their answers are not held against an earlier
      // identification query.
      if (std::find(std::begin(kIdentification), std::end(kIdentification), asked) ==
          std::end(kIdentification)) {
        asked = 0;
      }
      continue;
    }
    // The answer is looked for in the line as it stands, with its two leading blanks. Other lines
    // between a request and its answer are passed over without ending the wait.
    if (asked == 0 || !startsWith(line, "  -> ")) continue;
    const std::string answer = line.substr(5);
    const uint32_t code = asked;
    // Cleared before the answer is judged, so a second arrow line after the same request is not
    // taken for another answer.
    asked = 0;
    // Tested before the comparison, so even the first answer to a query can fail. Only the part
    // before the first comma is reported: "0x10, not a text" is shown as "0x10".
    if (answer.find(", not a text") != std::string::npos) {
      return "request " + std::to_string(code) + " was answered " +
             answer.substr(0, answer.find(',')) + ", which is no text inside the plug-in's image";
    }
    auto known = first.find(code);
    if (known == first.end()) {
      // The first answer stays the reference for the whole transcript. Answers A, A, B are
      // reported as A, later B.
      first[code] = answer;
    } else if (known->second != answer) {
      return "request " + std::to_string(code) + " was answered " + known->second + ", later " +
             answer;
    }
  }
  return "";
}

CheckPlan unknownRequestsPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  // Each code gives two lines, one bare and one with two drawn parameters. Level 5 has 24 + 176 *
  // 4 / 9 = 102 codes, so 204 lines.
  for (uint32_t code : unknownCodes(random, scaled(level, 24, 200))) {
    plan.lines.push_back("request " + std::to_string(code));
    plan.lines.push_back("request " + std::to_string(code) + " " +
                         std::to_string(static_cast<uint32_t>(random.next())) + " " +
                         std::to_string(static_cast<uint32_t>(random.next())));
  }
  return plan;
}

CheckPlan shortRequestsPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  std::vector<uint32_t> codes = hostCodes();
  // Four is fewer than the fixed list holds, so nothing is drawn and this plan is the same for
  // every seed.
  for (uint32_t code : unknownCodes(random, 4)) codes.push_back(code);
  for (uint32_t code : codes) {
    for (uint32_t bytes = SHORT_REQUEST_MIN; bytes <= SHORT_REQUEST_MAX; ++bytes) {
      // Every length from level 6; below, the ends and each field's boundary.
      const bool boundary = bytes == 6 || bytes == 10 || bytes == 14 || bytes == 18 ||
                            bytes == 22 || bytes == 26 || bytes == 29;
      // Leaves at most seven lengths for each code below level 6; 29 is one byte short of a whole
      // record of 30.
      if (level < 6 && !boundary) continue;
      plan.lines.push_back("short " + std::to_string(code) + " " + std::to_string(bytes));
    }
  }
  // A message after them: a plug-in that took a short record for a whole one shows it here.
  plan.lines.push_back("from 1 obcy po krótkich");
  return plan;
}

CheckPlan sendersPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  someMessages(random, plan.lines, scaled(level, 6, 30));
  // Senders with no row, on known and unknown networks, with ids of every shape.
  for (const char* from : {"from 1 nieznajomy Dzień dobry", "from 0 x hej", "from 4294967295 y hej",
                           "from 2 48600100201 hej", "from 1 ala.nowak2 hej",
                           "from 1 bardzo.długi.identyfikator.nadawcy.którego.nie.ma.w.tabeli."
                           "kontaktów.xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx hej"}) {
    plan.lines.push_back(from);
  }
  plan.lines.push_back("from 1 " + std::string(300, 'n') + " długi nadawca");
  // The quotes are how a scenario writes a sender with an empty id; without them the next word
  // would stand in its place. The line after it leaves out the text as well.
  plan.lines.push_back("from 1 \"\" pusty nadawca");
  plan.lines.push_back("from 2 \"\"");
  // The same with the host's answer for a sender with no row changed.
  for (const char* answer : {"answer 200 0", "answer 200 1", "answer 200 4294967294"}) {
    // The answer has to come before the message it is meant for. The last value, 4294967294, is
    // 0xFFFFFFFE, or -2 when read as a signed 32-bit number.
    plan.lines.push_back(answer);
    plan.lines.push_back("from 1 nieznajomy hej");
    someMessages(random, plan.lines, 2);
  }
  return plan;
}

CheckPlan textsPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  // The lengths sit just below, on and just above 200, 255, 256 and 512, where a fixed buffer or a
  // length byte would run out. The 65000 added from level 3 makes three lines of that size.
  std::vector<size_t> lengths = {0,   1,   2,   199, 200, 201,  253, 254,
                                 255, 256, 257, 511, 512, 1024, 4096};
  if (level >= 3) lengths.push_back(65000);
  for (size_t length : lengths) {
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + random.below(26));
    for (const char* whose : {"message ala", "message bob", "from 1 obcy"}) {
      // An empty text also drops the blank before it, so length 0 gives the bare line "message
      // ala".
      plan.lines.push_back(std::string(whose) + (text.empty() ? "" : " " + text));
    }
  }
  return plan;
}

CheckPlan bytesPlan(Random& random, const PluginFacts&, int) {
  CheckPlan plan;
  addContacts(plan.lines);
  std::string all;
  // Starts at 1 because messageLine refuses a zero byte. The bytes it accepts are gathered in all
  // for the single long text after the loop.
  for (unsigned byte = 1; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::string line;
    if (!messageLine(1, "obcy", 1, one, line)) continue;
    all += one;
    std::string alone;
    // A lone blank would be lost at the end of its line, so byte 32 is tried only between a and b
    // and in the long text.
    if (byte != ' ') {
      messageLine(1, "ala.nowak", 1, one, alone);
      plan.lines.push_back(alone);
    }
    messageLine(1, "obcy", 1, "a" + one + "b", line);
    plan.lines.push_back(line);
  }
  std::string line;
  // The 255 bytes and the two brackets make a text of 257 bytes. The brackets keep the first and
  // last byte away from the ends of the line.
  messageLine(1, "ala.nowak", 1, "<" + all + ">", line);
  plan.lines.push_back(line);
  someMessages(random, plan.lines, 2);
  return plan;
}

CheckPlan kindsPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  // Kind 1 is left out because the other plans send it throughout. At level 5 the 15 fixed kinds
  // and 4 + 36 * 4 / 9 = 20 drawn ones give 105 message lines, a third of them without a text.
  std::vector<uint32_t> kinds = {0, 2,  3,  4,   5,   6,          7,         8,
                                 9, 10, 16, 255, 256, 0x7FFFFFFF, 0xFFFFFFFF};
  for (uint32_t i = 0; i < scaled(level, 4, 40); ++i) kinds.push_back(random.below(1u << 20));
  for (uint32_t kind : kinds) {
    plan.lines.push_back("message ala kind=" + std::to_string(kind) + " inny rodzaj");
    plan.lines.push_back("from 1 obcy kind=" + std::to_string(kind) + " inny rodzaj");
    plan.lines.push_back("message bob kind=" + std::to_string(kind));
  }
  return plan;
}

CheckPlan floodPlan(Random& random, const PluginFacts&, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  someMessages(random, plan.lines, scaled(level, 500, 20000));
  return plan;
}

CheckPlan optionsPlan(Random& random, const PluginFacts& facts, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  // The division makes the rounds rise at levels 4, 7 and 10: one round up to level 3, then 2, 3
  // and 4.
  for (uint32_t round = 0; round < scaled(level, 1, 4); ++round) {
    toggleOptions(facts, plan.lines, random);
  }
  plan.lines.push_back("tables");
  if (facts.options.empty()) plan.note = "the plug-in added no option item";
  return plan;
}

// Cycles of a kind (restart or reload) with messages between, the options toggled after the
// first.
CheckPlan cyclesWithMessages(Random& random, const PluginFacts& facts, const char* cycle,
                             uint32_t cycles) {
  CheckPlan plan;
  addContacts(plan.lines);
  for (uint32_t round = 0; round < cycles; ++round) {
    plan.lines.push_back(cycle);
    someMessages(random, plan.lines, 2);
    // The options are toggled in one round only, so the length of the plan depends mostly on the
    // number of cycles: 47 restarts or 25 reloads at level 5.
    if (round == 0) toggleOptions(facts, plan.lines, random);
  }
  return plan;
}

CheckPlan restartPlan(Random& random, const PluginFacts& facts, int level) {
  return cyclesWithMessages(random, facts, "restart", scaled(level, 5, 100));
}

CheckPlan reloadPlan(Random& random, const PluginFacts& facts, int level) {
  return cyclesWithMessages(random, facts, "reload", scaled(level, 5, 50));
}

CheckPlan answersPlan(Random& random, const PluginFacts& facts, int) {
  CheckPlan plan;
  addContacts(plan.lines);
  // Zero, one, the largest signed 32-bit number, the sign bit alone and all bits set, so code that
  // reads an answer as signed meets both signs.
  for (const char* value : {"0", "1", "2147483647", "2147483648", "4294967295"}) {
    for (uint32_t code :
         {RQ_ITEM_REQUEST, RQ_ITEM_SEND_REF, RQ_ITEM_RECORD_A, RQ_ITEM_RECORD_B, RQ_FIND_CONTACT}) {
      plan.lines.push_back("answer " + std::to_string(code) + " " + value);
    }
    someMessages(random, plan.lines, 3);
    // The cells the option items read, holding the same value.
    for (const OptionItem& item : facts.options) {
      for (const char* contact : {"ala", "bob"}) {
        // The set line takes a number here in place of on or off. The toggling further down then
        // writes on and off over it.
        plan.lines.push_back("set " + item.text +
                             (item.contacts ? std::string(" contact=") + contact : "") + " " +
                             value);
        if (!item.contacts) break;
      }
    }
    someMessages(random, plan.lines, 3);
    toggleOptions(facts, plan.lines, random);
    plan.lines.push_back("restart");
  }
  plan.note = "a cell no one wrote reads as the host leaves it: unset";
  return plan;
}

// The scenario the allocation check repeats: a restart, messages and the options.
void allocationRound(Random& random, const PluginFacts& facts, Lines& lines) {
  // The probe and the failing runs share this round, so the count the probe finds fits the numbers
  // allocationPlan goes through. A line added here reaches both.
  lines.push_back("restart");
  someMessages(random, lines, 3);
  toggleOptions(facts, lines, random);
}

CheckPlan allocationProbePlan(Random& random, const PluginFacts& facts) {
  CheckPlan plan;
  addContacts(plan.lines);
  plan.lines.push_back("allocations");
  allocationRound(random, facts, plan.lines);
  // The two allocations lines enclose the round, and allocationsOf keeps the count of the last
  // one.
  plan.lines.push_back("allocations");
  return plan;
}

CheckPlan allocationPlan(Random& random, const PluginFacts& facts, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  const uint64_t most = scaled(level, 50, 2000);
  // Level 5 tries at most 50 + 1950 * 4 / 9 = 916 allocations. A count of 0 skips the loop and
  // leaves the contacts and the closing restart.
  const uint64_t reached = std::min<uint64_t>(facts.allocations, most);
  for (uint64_t n = 1; n <= reached; ++n) {
    // Each round has its own sequence, seeded by one draw, so the outer sequence moves on by one
    // per round however many draws the round takes.
    Random round(random.next());
    plan.lines.push_back("fail " + std::to_string(n));
    allocationRound(round, facts, plan.lines);
  }
  // Allocations are numbered from 1, so 0 picks none, and the last restart runs without a chosen
  // failure.
  plan.lines.push_back("fail 0");
  plan.lines.push_back("restart");
  if (facts.allocations == 0) {
    plan.note = "the plug-in asked its heap for nothing";
  } else if (facts.allocations > most) {
    plan.note = "the first " + std::to_string(most) + " of " + std::to_string(facts.allocations) +
                " allocations failed, one at a time";
  }
  return plan;
}

CheckPlan slowPlan(Random& random, const PluginFacts& facts, int level) {
  CheckPlan plan;
  addContacts(plan.lines);
  someMessages(random, plan.lines, scaled(level, 40, 400));
  toggleOptions(facts, plan.lines, random);
  plan.lines.push_back("restart");
  someMessages(random, plan.lines, 10);
  return plan;
}

// The resources after 1, 10 and 100 cycles of a kind (restart or reload).
CheckPlan cyclesPlan(Random& random, const char* cycle, uint32_t cycles) {
  CheckPlan plan;
  addContacts(plan.lines);
  plan.lines.push_back("resources");
  for (uint32_t done = 1; done <= cycles; ++done) {
    plan.lines.push_back(cycle);
    someMessages(random, plan.lines, 1);
    // judgeCycles reads these lines by position: before the first cycle, then after 1, 10 and 100.
    // Ten cycles give three lines and a hundred give four, so a change here needs the same change
    // there.
    if (done == 1 || done == 10 || done == 100) plan.lines.push_back("resources");
  }
  // Taking lines out would change which cycle each resources line stands for, and the counts would
  // no longer compare.
  plan.shrink = false;
  return plan;
}

CheckPlan restartLeaksPlan(Random& random, const PluginFacts&, int level) {
  return cyclesPlan(random, "restart", level >= 8 ? 100 : 10);
}

CheckPlan reloadLeaksPlan(Random& random, const PluginFacts&, int level) {
  return cyclesPlan(random, "reload", level >= 9 ? 100 : 10);
}

// The counts of a resources line, and how much each may grow once the cycles have settled:
// nothing, but memory, in which the checked heap keeps up to 4 MiB of freed blocks.
struct Counted {
  const char* name;
  uint64_t margin;
};
// The order matters: memory must stay at index 4, where judgeCycles adds its unit. Its margin is
// 8192 KiB, twice what the heap may hold back.
const Counted kCounted[] = {
    {"handles", 0}, {"threads", 0}, {"TLS slots", 0}, {"heap blocks", 0}, {"memory", 8 * 1024}};

// The counts of each resources line, in kCounted's order.
std::vector<std::vector<uint64_t>> resourceCounts(const std::string& transcript) {
  std::vector<std::vector<uint64_t>> counts;
  for (const std::string& line : linesOf(transcript)) {
    if (!startsWith(line, "  handles ")) continue;
    std::vector<uint64_t> row;
    for (const Counted& counted : kCounted) {
      const std::string name = std::string(counted.name) + " ";
      const size_t at = line.find(name);
      // A label that is missing counts as 0, so each row has one number for each entry of kCounted
      // and can be indexed without a test.
      row.push_back(at == std::string::npos
                        ? 0
                        : std::strtoull(line.c_str() + at + name.size(), nullptr, 10));
    }
    counts.push_back(row);
  }
  return counts;
}

// A count that grows from the first cycle's on: by the 10th it must have settled.
std::string judgeCycles(const std::string& transcript) {
  const auto counts = resourceCounts(transcript);
  if (counts.size() < 3) return "";
  static const unsigned kCycles[] = {0, 1, 10, 100};
  for (size_t what = 0; what < std::size(kCounted); ++what) {
    const uint64_t margin = kCounted[what].margin;
    const uint64_t settled = counts[2][what];
    const uint64_t last = counts.back()[what];
    // With four rows the 100th cycle is held against the 10th, with three the 10th against the
    // first. Handles of 50, 60, 60, 60 pass, while 50, 60, 60, 61 are reported. Memory of 20000
    // KiB after 10 cycles may reach 28192 after 100.
    const bool growsOn =
        counts.size() > 3 ? last > settled + margin : settled > counts[1][what] + margin;
    if (!growsOn) continue;
    std::string shown;
    for (size_t i = 0; i < counts.size() && i < 4; ++i) {
      shown += (i == 0 ? "" : ", ") + std::to_string(counts[i][what]) + " after " +
               std::to_string(kCycles[i]);
    }
    return std::string(kCounted[what].name) + (what == 4 ? " (KiB)" : "") +
           " grow with the cycles: " + shown;
  }
  return "";
}

std::string judgeNothing(const std::string&) { return ""; }

// The rows stand in order of rising level, and that order is what callers see. checksAt hands out
// pointers into this vector, so it must not change while the program runs.
const std::vector<Check> kChecks = {
    {"contract-sequence", 1,
     "identification queries before start and at any time after, answered alike, a text "
     "answer a text inside the image; start, columns, interface, stop, restart",
     contractPlan, judgeContract},
    {"unknown-requests", 1, "request codes the contract has not given, with and without parameters",
     unknownRequestsPlan, judgeNothing},
    {"message-senders", 1,
     "messages from contacts, from senders with no row and from an empty one, with the host's "
     "answer for those with no row changed",
     sendersPlan, judgeNothing},
    {"message-texts", 1, "empty, short, 254-, 255-, 256-byte and long texts", textsPlan,
     judgeNothing},
    {"message-bytes", 2, "every byte of Windows-1250 alone and inside a text, letters or not",
     bytesPlan, judgeNothing},
    {"message-kinds", 2, "messages of other kinds than 1", kindsPlan, judgeNothing},
    {"restart", 2, "stop and start again without unloading, many times", restartPlan, judgeNothing},
    {"reload", 2, "stop, unload and load from the file again, many times", reloadPlan,
     judgeNothing},
    {"short-requests", 3,
     "each request in records shorter than 30 bytes that end at an unreadable page",
     shortRequestsPlan, judgeNothing},
    {"options-toggled", 3,
     "every option item the plug-in added, on and off, in settings and on each contact's page, "
     "between messages",
     optionsPlan, judgeNothing},
    {"message-flood", 3, "many messages in a row", floodPlan, judgeNothing},
    {"host-answers", 4,
     "the host's answers to the requests whose meaning lies in the messenger: 0, 1 and the "
     "largest values",
     answersPlan, judgeNothing},
    {"allocation-failure", 4,
     "each of the plug-in's heap allocations over a restart, messages and options failed, one "
     "at a time",
     allocationPlan, judgeNothing},
    {"slow-calls", 5,
     "messages, options and a restart, each call within the level's bound (100 ms at 5), as "
     "in every check",
     slowPlan, judgeNothing},
    {"restart-leaks", 6,
     "handles, threads, TLS slots, heap blocks and memory after 1, 10 (100 from level 8) "
     "restarts must not grow",
     restartLeaksPlan, judgeCycles},
    {"reload-leaks", 7,
     "handles, threads, TLS slots, heap blocks and memory after 1, 10 (100 from level 9) "
     "reloads must not grow",
     reloadLeaksPlan, judgeCycles},
};

}  // namespace

bool messageLine(uint32_t network, const std::string& sender, uint32_t kind,
                 const std::string& cp1250, std::string& line) {
  // Refused before line is touched, so on false the caller's line keeps its old content.
  if (cp1250.find('\0') != std::string::npos) return false;
  // A text as the transcript quotes it is the scenario's own form of it, escapes and all.
  const std::string quoted = quote(cp1250);
  // Kind 1 is left unsaid, and the quotes around the text are cut off: sender obcy, kind 2 and
  // text ok give "from 1 obcy kind=2 ok". The sender goes in as it stands, so it must already be
  // one word of a scenario.
  line = "from " + std::to_string(network) + " " + sender +
         (kind != 1 ? " kind=" + std::to_string(kind) : "") + " " +
         quoted.substr(1, quoted.size() - 2);
  return true;
}

std::vector<OptionItem> optionItemsOf(const std::string& transcript) {
  std::vector<OptionItem> items;
  for (const std::string& line : linesOf(transcript)) {
    const size_t item = line.find("item ");
    const size_t open = line.find('"');
    // Searched from the end, since the text of an item may hold quotes itself. The column is then
    // looked for only after this point, so words inside the text cannot pass for it.
    const size_t close = line.rfind("\", status ");
    if (item == std::string::npos || open == std::string::npos || close == std::string::npos ||
        close <= open || line.find_first_not_of(' ') != item) {
      continue;
    }
    const std::string after = line.substr(close);
    const bool contacts = after.find(", contacts column ") != std::string::npos;
    if (!contacts && after.find(", configuration column ") == std::string::npos) continue;
    const std::string text = line.substr(open + 1, close - open - 1);
    // The text as quoted is the scenario's form of it; only blanks at its ends would be lost.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') continue;
    // A tree shown more than once gives each item once. The same text as a setting and as a
    // contact's item counts as two.
    const bool known = std::any_of(items.begin(), items.end(), [&](const OptionItem& seen) {
      return seen.text == text && seen.contacts == contacts;
    });
    if (!known) items.push_back({text, contacts});
  }
  return items;
}

uint64_t allocationsOf(const std::string& transcript) {
  uint64_t count = 0;
  const std::string said = "  the plug-in has asked for ";
  for (const std::string& line : linesOf(transcript)) {
    if (startsWith(line, said)) count = std::strtoull(line.c_str() + said.size(), nullptr, 10);
  }
  return count;
}

const std::vector<Check>& allChecks() { return kChecks; }

std::vector<const Check*> checksAt(int level) {
  std::vector<const Check*> checks;
  for (const Check& check : kChecks) {
    // Levels add up: 4 checks run at level 1, 14 at level 5 and all 16 from level 7.
    if (check.level <= level) checks.push_back(&check);
  }
  return checks;
}

long callBoundMs(int level) {
  // Each level above the default takes off 10 ms: 80 at level 7, 50 at level 10.
  return level <= DEFAULT_LEVEL ? 100 : 100 - 10 * (level - DEFAULT_LEVEL);
}

std::string levelHelp(int level) {
  std::string help = "checks at level " + std::to_string(level) + " (a call's time bound " +
                     std::to_string(callBoundMs(level)) + " ms):\n";
  size_t width = 0;
  // The longest name has to be known before the first row is written. At level 1 that is
  // contract-sequence with 17 letters, so unknown-requests with 16 is followed by 3 blanks.
  for (const Check* check : checksAt(level)) width = std::max(width, std::strlen(check->name));
  for (const Check* check : checksAt(level)) {
    help += "  " + std::string(check->name) +
            std::string(width + 2 - std::strlen(check->name), ' ') + "(from " +
            std::to_string(check->level) + ") " + check->what + '\n';
  }
  return help;
}

CheckPlan allocationProbe(Random& random, const PluginFacts& facts) {
  // The facts must already hold the option items, since toggling them is part of the round whose
  // allocations are counted.
  return allocationProbePlan(random, facts);
}
