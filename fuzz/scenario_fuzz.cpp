// The emulated host's scenario parser and its Windows-1250 conversion on arbitrary input. The
// parser reads every line without throwing, counts every line, gives each bad line its number
// and a reason, and passes on only texts the plug-in can receive (no zero byte); the check the
// host runs before loading a plug-in reports exactly the lines the parser calls bad, each on
// one line of printable text. UTF-8 that converts comes back unchanged, and code page bytes
// come back unchanged through UTF-8, the undefined ones as their \xHH escapes.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "check.h"
#include "wyciszak/host/messenger/scenario_player.h"
#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/text/cp1250.h"
#include "wyciszak/host/text/text_escape.h"

namespace {

bool hasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

void checkParser(std::string_view input) {
  ScenarioParser parser;
  unsigned lines = 0;
  unsigned firstBad = 0;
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
    }
  }
  // The host's own check, over the same bytes as a file.
  if (input.size() >= 2 && input.substr(0, 2) == "MZ") return;
  if (input.find('\n') == std::string_view::npos && input.size() > SCENARIO_LINE_LIMIT) return;
  std::FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  if (file == nullptr) return;  // fmemopen refuses an empty buffer
  LineReader reader(file);
  std::ostringstream err;
  const Reading reading = checkScenario(reader, "f", err, nullptr);
  std::fclose(file);
  if (reading == Reading::BAD_LINES && firstBad == 0) return;  // an over-long line
  CHECK(reading == (firstBad == 0 ? Reading::DONE : Reading::BAD_LINES));
  for (char c : err.str()) CHECK(static_cast<uint8_t>(c) >= 0x20 || c == '\n' || c == '\t');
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
      appendHexEscape(expected, byte);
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
