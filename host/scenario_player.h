// Plays scenario commands on an emulated host: the user's side of the host.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_state.h"
#include "host/scenario.h"

class EmulatedHost;

/// Plays one command after another, keeping the rows of the contacts the scenario added.
class ScenarioPlayer {
 public:
  /// A player on host, writing what each command does to out.
  ScenarioPlayer(EmulatedHost& host, std::ostream& out) : host_(host), out_(out) {}

  /// Plays one command; false with the reason in problem when it cannot be played.
  bool play(const Command& command, std::string& problem);

 private:
  uint32_t rowOf(const std::string& name) const;
  void setOption(const Command& command, const Item& item, uint32_t row);
  void setItem(const Command& command, std::string& problem);

  EmulatedHost& host_;
  std::ostream& out_;
  std::vector<std::pair<std::string, uint32_t>> contactRows_;  // scenario name, row
};
