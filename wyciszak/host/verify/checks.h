// The verifier's checks: each a named scenario made from the seed for a strictness level, and
// what its transcript must not show. The host that plays it judges the rest: any status but 0
// is a finding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A pseudo-random sequence (splitmix64): the same seed gives the same numbers everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  /// A number from 0 to bound - 1; 0 for a bound of 0.
  uint32_t below(uint32_t bound) { return bound == 0 ? 0 : static_cast<uint32_t>(next() % bound); }

 private:
  uint64_t state_;
};

/// An option item the plug-in added, as the host's tree shows it.
struct OptionItem {
  std::string text;  ///< UTF-8, as a scenario writes it
  bool contacts;     ///< on the contact's page (a contacts column), else a setting
};

/// What a first run of the plug-in showed, which the checks build on.
struct PluginFacts {
  std::vector<OptionItem> options;
  uint64_t allocations = 0;  ///< heap allocations over the allocation check's scenario
};

/// The option items a transcript's tree shows: those bound to a column, whose text a scenario
/// line can give (no blank at either end), in the scenario's form (escapes as quoted).
std::vector<OptionItem> optionItemsOf(const std::string& transcript);
/// The count the last allocations line of a transcript gives; 0 without one.
uint64_t allocationsOf(const std::string& transcript);

/// One check's scenario and how it is judged.
struct CheckPlan {
  std::vector<std::string> lines;
  bool shrink = true;  ///< a finding is shrunk to the shortest scenario; false for counts
  std::string note;    ///< said with a pass (what could not be tried)
};

/// A check of the verifier.
struct Check {
  const char* name;
  int level;         ///< the lowest level it runs at
  const char* what;  ///< one line, as --level-help says it
  /// The scenario for a level, from the random sequence and the facts.
  CheckPlan (*plan)(Random& random, const PluginFacts& facts, int level);
  /// What the transcript of a run that ended 0 shows wrong, in a line; empty when nothing.
  std::string (*judge)(const std::string& transcript);
};

/// Every check, in the order of the list.
const std::vector<Check>& allChecks();
/// The checks that run at a level, in the order of the list.
std::vector<const Check*> checksAt(int level);
/// --level-help: the checks of a level, one a line with the level each starts at.
std::string levelHelp(int level);

/// The allocation check's first run: the count of allocations over one round of what it
/// repeats, read with allocationsOf.
CheckPlan allocationProbe(Random& random, const PluginFacts& facts);

/// The time bound of a call at a level, in every check: 100 ms up to the default level, less
/// above.
long callBoundMs(int level);
/// The time limit of a call in the runs that learn about the plug-in before the checks.
constexpr long CHECK_TIMEOUT_MS = 5000;
/// The default level, the highest, and the lowest.
constexpr int DEFAULT_LEVEL = 5;
constexpr int MAX_LEVEL = 10;

/// The scenario line of a message from a sender with no row, with a text given as bytes of
/// Windows-1250 (in UTF-8, with escapes where a byte has no printable form, as the scenario
/// is written); false for a text that holds a zero byte, which ends any text.
bool messageLine(uint32_t network, const std::string& sender, uint32_t kind,
                 const std::string& cp1250, std::string& line);
