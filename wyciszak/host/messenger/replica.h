// The judge's own messenger: the host played again, over the judge's own reading of the
// scenario, with the plug-in's side of each call taken from the journal of the plug-in's
// process (host/messenger/journal.h). It writes the transcript the user gets; the plug-in's
// process writes none. Nothing of the host's own is taken from the journal: the command
// lines, the tables, the items and every line about them are this copy's.
#pragma once

#include <ostream>
#include <string>

#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/scenario_player.h"

/// What the replay knows beside the journal.
struct ReplicaRun {
  bool trace = false;
  std::string label;       ///< the scenario as its lines are named
  std::string pluginPath;  ///< the plug-in's file as its "loaded" lines name it
  /// Called once the journal says the plug-in was loaded.
  void (*loaded)(void* context) = nullptr;
  void* context = nullptr;
};

/// How the replay ended.
struct ReplicaOutcome {
  /// The journal went on to the run's end: the scenario played, the plug-in stopped and
  /// unloaded. Otherwise it ended where the plug-in's process stopped.
  bool complete = false;
  /// What came of the scenario, once complete.
  Reading played = Reading::FAILED;
  /// Why the journal cannot be the host's own record of the run (not the scenario's lines, in
  /// their order; an entry of no kind or out of its place): empty when it can.
  std::string broken;
};

/// Plays the run again from journal over scenario, writing the transcript to out and what the
/// host reports of the scenario's lines (those it cannot play, an operation it does not offer)
/// to err.
ReplicaOutcome playReplica(JournalReader& journal, LineReader& scenario, std::ostream& out,
                           std::ostream& err, const ReplicaRun& run);
