// The exit statuses: their numbers, which scripts depend on, and the two places that list them.
#include "wyciszak/host/verdict/exit_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// A status that moves to another number, or a new one left out, fails here: the numbers are
// written out rather than taken from the constants.
TEST(ExitStatus, NumbersAreTheDocumentedOnes) {
  struct Row {
    const char* name;
    int number;
  };
  const Row documented[] = {
      {"EXIT_SCENARIO_RAN", 0},        {"EXIT_FAILED", 1},         {"EXIT_BAD_SCENARIO", 2},
      {"EXIT_UNOFFERED_POSITION", 3},  {"EXIT_PLUGIN_FAULT", 4},   {"EXIT_STACK_OVERFLOW", 5},
      {"EXIT_BAD_HANDOVER", 6},        {"EXIT_PLUGIN_ABORTED", 7}, {"EXIT_PLUGIN_ENDED_PROCESS", 8},
      {"EXIT_DLLMAIN_FAULT", 9},       {"EXIT_TIMEOUT", 10},       {"EXIT_WRITE_ERROR", 11},
      {"EXIT_TRANSCRIPT_DIFFERS", 12}, {"EXIT_HEAP_MISUSE", 13},   {"EXIT_HEAP_LEAK", 14},
      {"EXIT_FINDINGS", 15},           {"EXIT_INTERRUPTED", 130},
  };
  ASSERT_EQ(std::size(kExitStatuses), std::size(documented));
  for (size_t index = 0; index < std::size(documented); ++index) {
    SCOPED_TRACE(documented[index].name);
    EXPECT_STREQ(kExitStatuses[index].name, documented[index].name);
    EXPECT_EQ(kExitStatuses[index].number, documented[index].number);
  }
}

// --help gives every status, each with its whole description (wrapped, never cut), in order,
// no line wider than asked.
TEST(ExitStatus, HelpListsEveryStatus) {
  const std::string help = exitStatusHelp(60);
  EXPECT_EQ(help.rfind("exit status:\n", 0), 0u);
  std::istringstream lines(help);
  std::string line;
  std::getline(lines, line);
  std::string joined;  // each status on one line, its wrapped words joined again
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 60u) << line;
    if (line.compare(0, 7, "       ") == 0) {
      joined += line.substr(6);
    } else {
      joined += (joined.empty() ? "" : "\n") + line;
    }
  }
  std::string expected;
  for (const ExitStatus& status : kExitStatuses) {
    std::string number = "  " + std::to_string(status.number);
    number.resize(7, ' ');
    expected += (expected.empty() ? "" : "\n") + number + status.description;
  }
  EXPECT_EQ(joined, expected);
  EXPECT_NE(help.find("\n  130  interactive mode"), std::string::npos);
}

// The README's table of exit statuses has a row for each status, and none the host lacks.
TEST(ExitStatus, ReadmeListsEveryStatus) {
  std::ifstream readme(WYC_README);
  ASSERT_TRUE(readme) << WYC_README;
  std::string line;
  while (std::getline(readme, line) && line.rfind("Exit statuses:", 0) != 0) {
  }
  ASSERT_TRUE(readme) << "no \"Exit statuses:\" in " << WYC_README;
  std::set<int> listed;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    int number = 0;
    char bar = 0;
    if (std::sscanf(line.c_str(), "| %d %c", &number, &bar) == 2 && bar == '|') {
      EXPECT_TRUE(listed.insert(number).second) << "listed twice: " << number;
    }
  }
  std::set<int> statuses;
  for (const ExitStatus& status : kExitStatuses) statuses.insert(status.number);
  EXPECT_EQ(listed, statuses);
}

}  // namespace
