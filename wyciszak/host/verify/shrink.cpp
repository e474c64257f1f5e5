/*
 * Shortens a scenario by taking lines out and asking a callback whether the rest still shows the
 * finding. Candidates pass through goodScenario first, so one that does not parse costs nothing of
 * the budget. The chunk pass and the line-by-line pass share one count of runs.
 */
#include "wyciszak/host/verify/shrink.h"

#include <algorithm>

#include "wyciszak/host/scenario/language.h"

bool goodScenario(const std::vector<std::string>& lines) {
  ScenarioParser parser;
  for (const std::string& line : lines) {
    Command command;
    ScenarioError error;
    if (parser.parse(line, command, error) == ScenarioParser::BAD) return false;
  }
  return true;
}

std::vector<std::string> shrinkLines(std::vector<std::string> lines, const StillShows& stillShows,
                                     std::size_t budget, std::size_t* tried) {
  std::size_t runs = 0;
  auto attempt = [&](const std::vector<std::string>& candidate) {
    if (runs >= budget || !goodScenario(candidate)) return false;
    ++runs;
    return stillShows(candidate);
  };
  // ddmin: the lines in n chunks; a chunk's complement that still shows it is kept.
  std::size_t chunks = 2;
  while (lines.size() >= 2 && runs < budget) {
    const std::size_t size = lines.size();
    chunks = std::min(chunks, size);
    bool reduced = false;
    for (std::size_t chunk = 0; chunk < chunks && !reduced; ++chunk) {
      // Five lines in two chunks split at 0, 2 and 5, so uneven sizes leave no line out.
      const std::size_t begin = size * chunk / chunks;
      const std::size_t end = size * (chunk + 1) / chunks;
      std::vector<std::string> rest(lines.begin(), lines.begin() + static_cast<long>(begin));
      rest.insert(rest.end(), lines.begin() + static_cast<long>(end), lines.end());
      if (attempt(rest)) {
        lines = rest;
        // One chunk is gone, so the others keep about their size; a single chunk would have an
        // empty complement.
        chunks = std::max<std::size_t>(chunks - 1, 2);
        reduced = true;
      }
    }
    if (reduced) continue;
    // Each chunk was a single line already, so no finer split is left.
    if (chunks >= size) break;
    chunks = std::min(size, chunks * 2);
  }
  // Then each line once more alone, from the end, where removing one lets others go.
  for (std::size_t at = lines.size(); at-- > 0 && runs < budget;) {
    if (lines.size() < 2) break;
    std::vector<std::string> rest = lines;
    rest.erase(rest.begin() + static_cast<long>(at));
    if (attempt(rest)) lines = rest;
  }
  if (tried != nullptr) *tried = runs;
  return lines;
}
