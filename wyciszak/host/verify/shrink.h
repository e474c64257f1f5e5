// Delta debugging over a scenario's lines: the shortest scenario that still shows a finding.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

/// Whether a candidate scenario (its lines) still shows the finding.
using StillShows = std::function<bool(const std::vector<std::string>& lines)>;

/// Removes chunks of lines, then single lines, while the rest still shows the finding (ddmin,
/// then a pass line by line), trying at most budget candidates. A candidate that is no good
/// scenario (a line that refers to a removed contact, say) is not tried. The lines given must
/// show the finding; what comes back does too.
std::vector<std::string> shrinkLines(std::vector<std::string> lines, const StillShows& stillShows,
                                     std::size_t budget, std::size_t* tried = nullptr);

/// Whether every line is a good scenario line, each after those before it.
bool goodScenario(const std::vector<std::string>& lines);
