// The emulated host's command line, and the decisions about a run that need no Windows call:
// what the options say, where the scenario comes from and how it is played, the time limit,
// and the status a scenario's checking or playing ends with.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "wyciszak/host/messenger/scenario_player.h"
#include "wyciszak/host/verify/verifier.h"

/// The line --help and every usage error print.
extern const char* const HOST_USAGE_LINE;

/// What the command line asks for.
struct Options {
  bool trace = false;
  bool interactive = false;
  long timeoutMs = -1;  ///< -1 until --timeout gives it
  bool expect = false;
  bool update = false;
  std::string expectedPath;
  unsigned gdbPort = 0;  ///< --gdb: the port gdbserver waits on; 0 without
  std::string dllPath;
  std::string scenarioPath = "-";
  bool verify = false;  ///< --verify: the checks, not a scenario
  /// --level, --seed, --repeat, --report and --junit; its dllPath is the one above.
  VerifyOptions checks;
};

/// Reads the arguments (arguments[0] is the program). Answers -1 when the run goes on; else the
/// status to end with, after --help or --version on out, or the error and the usage line on err.
int parseOptions(const std::vector<std::string>& arguments, const std::string& version,
                 Options& options, std::ostream& out, std::ostream& err);

/// Seconds, with up to three decimals, as milliseconds; at most a day. False on anything else.
bool parseSeconds(const char* text, long& milliseconds);

/// The time limit of a call into the plug-in when a scenario runs and none is given.
constexpr long DEFAULT_TIMEOUT_MS = 10000;

/// How the scenario of a run is read and played.
struct ScenarioPlan {
  bool fromStdin = false;
  bool interactive = false;  ///< each line played as it is read, with a prompt
  std::string label;         ///< how reports name it: the path, or <stdin>
  std::string what;          ///< how failures name it: "the scenario <path>", "standard input"
  long timeoutMs = 0;        ///< the time limit of each call; 0 for none
};
/// The plan for options, standard input being a console or not: a scenario that runs alone gets
/// a time limit unless one is given; a person at the prompt can see for themselves.
ScenarioPlan planScenario(const Options& options, bool consoleInput);

/// Why Wine cannot give the host the file a Unix shell names as a process's descriptor, or ""
/// for any other path. /dev/stdin reads as empty there, not as the host's standard input; a
/// descriptor of /dev/fd or /proc/<process>/fd (what <(...) names) is the shell's, and opening
/// it never returns.
std::string unreadableUnderWine(const std::string& path);

/// The status of a scenario checked whole before anything is loaded: -1 when it can be played,
/// else the status, with its message on err. readError is the reader's errno; spooled says a
/// copy was being written, which a failure with no errno of the input's own is blamed on.
int checkedScenarioStatus(Reading checked, const ScenarioPlan& plan, const Options& options,
                          int readError, bool spooled, std::ostream& err);
