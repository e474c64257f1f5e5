// The emulated host's scenario parser and its Windows-1250 conversion on arbitrary input. The
// parser reads every line without throwing, counts every line, gives each bad line its number
// and a reason, and passes on only texts the plug-in can receive (no zero byte); whole-text
// parsing stops at the first line the line-by-line parser calls bad. UTF-8 that converts
// comes back unchanged, and code page bytes come back unchanged through UTF-8, the undefined
// ones as their \xHH escapes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/cp1250.h"
#include "host/scenario.h"

namespace {

bool hasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

void checkParser(std::string_view input) {
  ScenarioParser parser;
  unsigned lines = 0;
  unsigned firstBad = 0;
  size_t commands = 0;
  for (std::string_view rest = input; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    Command command;
    ScenarioError error;
    const ScenarioParser::Outcome outcome = parser.parse(line, command, error);
    CHECK(parser.line() == ++lines);
    if (outcome == ScenarioParser::BAD) {
      CHECK(error.line == lines);
      CHECK(!error.what.empty());
      if (firstBad == 0) firstBad = lines;
    } else if (outcome == ScenarioParser::COMMAND) {
      CHECK(command.line == lines);
      CHECK(!command.source.empty());
      CHECK(!hasZero(command.id) && !hasZero(command.text) && !hasZero(command.itemText));
      if (firstBad == 0) ++commands;
    }
  }
  std::vector<Command> parsed;
  ScenarioError error;
  const bool good = parseScenario(input, parsed, error);
  CHECK(good == (firstBad == 0));
  CHECK(good || error.line == firstBad);
  CHECK(parsed.size() == commands);
}

void checkConversion(std::string_view input) {
  std::string bytes;
  const Utf8Problem problem = utf8ToCp1250(input, bytes);
  if (problem.ok()) {
    CHECK(!hasZero(bytes));
    CHECK(cp1250ToUtf8(bytes) == input);
  } else {
    CHECK(describe(problem) != "ok");
  }

  std::string expected;  // the input's bytes, the undefined ones as their escapes
  bool hasNul = false;
  for (char c : input) {
    const auto byte = static_cast<uint8_t>(c);
    hasNul = hasNul || byte == 0;
    if (byte >= 0x80 && cp1250ToUnicode(byte) == 0) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      expected += escape;
    } else {
      expected += c;
    }
  }
  std::string back;
  const Utf8Problem backProblem = utf8ToCp1250(cp1250ToUtf8(input), back);
  CHECK(backProblem.ok() == !hasNul);
  if (!hasNul) CHECK(back == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkParser(input);
  checkConversion(input);
  return 0;
}
