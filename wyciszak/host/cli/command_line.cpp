/*
 * Decides what a run is to do before anything is loaded. parseOptions fills Options and refuses
 * combinations that do not go together; planScenario then derives from them where the scenario
 * comes from, whether it is interactive and its time limit. unreadableUnderWine and
 * checkedScenarioStatus explain why a scenario cannot be read or played. parseOptions and
 * checkedScenarioStatus share one convention: -1 means go on, and anything else is the exit status
 * to end with.
 */
#include "wyciszak/host/cli/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verify/checks.h"

const char* const HOST_USAGE_LINE =
    "usage: wyciszak-host [--trace] [-i] [--timeout SECONDS] [--expect <file> [--update]] "
    "[--gdb PORT] [--] <plug-in.dll> [<scenario>|-]\n"
    "       wyciszak-host --verify [--level 1..10] [--seed N] [--repeat N] [--report DIR] "
    "[--junit FILE] <plug-in.dll>\n"
    "       wyciszak-host --level-help N";

namespace {

constexpr char kUsage[] =
    "\n"
    "Loads the plug-in, runs the host's start sequence, plays the scenario and stops the\n"
    "plug-in again, writing a transcript of everything it sees. Without a scenario, or with -,\n"
    "the scenario is read from standard input; from a console, or with -i, each line is\n"
    "played as it is typed. End with quit, or Ctrl+Z and Enter (under Wine Ctrl+D and Enter);\n"
    "Ctrl+C stops and unloads the plug-in too, with status 130.\n"
    "Under Wine, give standard input as -: /dev/stdin reads as empty there and <(...) cannot\n"
    "be opened; pipe the scenario into the host instead.\n"
    "\n"
    "options:\n"
    "  --trace        every call the plug-in makes into the host, field by field\n"
    "  -i             interactive: a prompt, each line played as it is entered\n"
    "  --timeout S    the time limit of each call into the plug-in and of its DllMain, in\n"
    "                 seconds; 0 for none (default: 10 when a scenario runs, none at the prompt)\n"
    "  --expect FILE  compare the transcript with FILE instead of printing it; where they\n"
    "                 differ, print a unified diff and end with status 12\n"
    "  --update       with --expect: write FILE when it is missing or differs, print the\n"
    "                 diff and end as the run does (0); a run that ends otherwise writes\n"
    "                 nothing and ends with its status\n"
    "  --gdb PORT     run the plug-in's process under gdbserver, which waits on PORT for\n"
    "                 i686-w64-mingw32-gdb -ex 'target remote :PORT'; gdb, not the host,\n"
    "                 sees its faults, and no call has a time limit\n"
    "  -h, --help     this text\n"
    "\n"
    "  --verify       run the verifier's checks on the plug-in instead of a scenario: each\n"
    "                 check a scenario played by this host in a process of its own; status 0\n"
    "                 when nothing is found, 15 when something is\n"
    "  --level N      with --verify: the strictness, 1 to 10 (default 5)\n"
    "  --seed N       with --verify: the seed of the inputs and the order (default 1)\n"
    "  --repeat N     with --verify: run the checks N times, each time with other inputs\n"
    "  --report DIR   with --verify: the folder of the log and of a reproducer per finding\n"
    "                 (default ./wyciszak-verify)\n"
    "  --junit FILE   with --verify: a JUnit XML report, a testcase per check\n"
    "  --level-help N the checks that run at level N"
    "  --version      the version of Wyciszak this host belongs to\n"
    "  --             ends the options\n"
    "\n"
    "scenario commands (one a line; # starts a comment):\n";

// Answers the status as well, so that a caller can report the problem and leave in one return.
int usage(std::ostream& err, const char* problem) {
  err << "wyciszak-host: " << problem << '\n' << HOST_USAGE_LINE << '\n';
  return EXIT_FAILED;
}

}  // namespace

bool parseSeconds(const char* text, long& milliseconds) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  // An empty text leaves end at its start, and "5s" leaves it on the s. Written as !(seconds >=
  // 0), the test also refuses NaN, which a plain seconds < 0 would let through. The upper limit
  // keeps the result at 86,400,000 or less, which a 32-bit long holds.
  if (end == text || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 86400) {
    return false;
  }
  // Adding a half before the cast rounds to the nearest millisecond: "1.5" gives 1500 and "0.0006"
  // gives 1, not 0.
  milliseconds = static_cast<long>(seconds * 1000 + 0.5);
  return true;
}

// One pass over the arguments fills options, then the combinations are checked, so that the order
// in which options were given does not matter. Options are recognised after the plug-in's path
// too, until "--". When a status is returned, options may be partly filled.
int parseOptions(const std::vector<std::string>& arguments, const std::string& version,
                 Options& options, std::ostream& out, std::ostream& err) {
  int positional = 0;
  bool optionsEnded = false;
  std::string verifyOnly;  // the first option that only --verify takes, until --verify comes
  const size_t count = arguments.size();
  for (size_t index = 1; index < count; ++index) {
    const std::string& argument = arguments[index];
    // A lone "-" is too short to be an option and falls through to the positional arguments, where
    // it names standard input as the scenario.
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--trace") {
        options.trace = true;
      } else if (argument == "-i") {
        options.interactive = true;
      } else if (argument == "--timeout") {
        if (index + 1 == count || !parseSeconds(arguments[index + 1].c_str(), options.timeoutMs)) {
          return usage(err, "--timeout wants a number of seconds");
        }
        ++index;
      } else if (argument == "--expect") {
        if (index + 1 == count) return usage(err, "--expect needs a file");
        options.expect = true;
        options.expectedPath = arguments[++index];
      } else if (argument == "--update") {
        options.update = true;
      } else if (argument == "--gdb") {
        char* end = nullptr;
        // A missing argument counts as port 0. The test below then stops at port == 0, before it
        // would read through end, which is still null in that case.
        const unsigned long port =
            index + 1 < count ? std::strtoul(arguments[index + 1].c_str(), &end, 10) : 0;
        if (port == 0 || port > 65535 || *end != '\0') {
          return usage(err, "--gdb wants a port from 1 to 65535");
        }
        options.gdbPort = static_cast<unsigned>(port);
        ++index;
      } else if (argument == "--verify") {
        options.verify = true;
      } else if (argument == "--level" || argument == "--level-help" || argument == "--seed" ||
                 argument == "--repeat") {
        uint32_t value = 0;
        // Both --level and --level-help take a level and share its range; --seed accepts whatever
        // parseNumber does, 0 included.
        const bool levelWanted = argument != "--seed" && argument != "--repeat";
        if (index + 1 == count || !parseNumber(arguments[index + 1], value) ||
            (levelWanted && (value < 1 || value > MAX_LEVEL)) ||
            (argument == "--repeat" && (value < 1 || value > 1000))) {
          return usage(err,
                       (argument + (levelWanted            ? " wants a level from 1 to 10"
                                    : argument == "--seed" ? " wants a number from 0 to 4294967295"
                                                           : " wants a number from 1 to 1000"))
                           .c_str());
        }
        ++index;
        // Answered at once, so it needs neither a plug-in nor --verify, and arguments after it are
        // not looked at.
        if (argument == "--level-help") {
          out << levelHelp(static_cast<int>(value));
          return 0;
        }
        if (argument == "--level") options.checks.level = static_cast<int>(value);
        if (argument == "--seed") options.checks.seed = value;
        if (argument == "--repeat") options.checks.repeat = static_cast<int>(value);
        // Only the first such option is kept, for the message after the loop. It cannot be refused
        // here, as --verify may still follow: "--level 3 --verify x.dll" is valid.
        if (verifyOnly.empty()) verifyOnly = argument;
      } else if (argument == "--report" || argument == "--junit") {
        if (index + 1 == count || arguments[index + 1].empty()) {
          return usage(
              err, (argument + " needs a " + (argument == "--report" ? "folder" : "file")).c_str());
        }
        (argument == "--report" ? options.checks.reportDir : options.checks.junitPath) =
            arguments[++index];
        if (verifyOnly.empty()) verifyOnly = argument;
      } else if (argument == "--") {
        // From here on even an argument that begins with "-" is positional, so a plug-in named
        // "-x.dll" can be given.
        optionsEnded = true;
      } else if (argument == "-h" || argument == "--help") {
        out << HOST_USAGE_LINE << '\n'
            << kUsage << SCENARIO_COMMAND_HELP << '\n'
            << exitStatusHelp();
        return 0;
      } else if (argument == "--version") {
        out << "wyciszak-host (Wyciszak " << version << ")\n";
        return 0;
      } else {
        return usage(err, ("unknown option " + argument).c_str());
      }
      continue;
    }
    if (positional == 0) {
      options.dllPath = argument;
    } else if (positional == 1) {
      options.scenarioPath = argument;
    } else {
      return usage(err, "too many arguments");
    }
    ++positional;
  }
  if (positional == 0) return usage(err, "no plug-in given");
  if (!options.verify && !verifyOnly.empty()) {
    return usage(err, (verifyOnly + " belongs to --verify").c_str());
  }
  if (options.verify) {
    if (positional > 1) return usage(err, "--verify takes the plug-in alone, no scenario");
    // timeoutMs starts at -1, so >= 0 means that --timeout was given, even as "--timeout 0".
    if (options.trace || options.interactive || options.expect || options.timeoutMs >= 0 ||
        options.gdbPort != 0) {
      return usage(err, "--verify takes none of --trace, -i, --timeout, --expect and --gdb");
    }
  }
  if (options.dllPath.empty()) return usage(err, "the plug-in's path is empty");
  if (options.update && !options.expect) {
    return usage(err, "--update writes the file of --expect; give --expect too");
  }
  if (options.gdbPort != 0 && (options.expect || options.interactive)) {
    return usage(err, "--gdb runs a scenario for the debugger; not with --expect or -i");
  }
  // scenarioPath is "-" by default, so both leaving the scenario out and giving "-" pass.
  if (options.interactive && options.scenarioPath != "-") {
    return usage(err, "-i plays standard input; leave out the scenario file");
  }
  return -1;
}

ScenarioPlan planScenario(const Options& options, bool consoleInput) {
  ScenarioPlan plan;
  plan.fromStdin = options.scenarioPath == "-";
  plan.label = plan.fromStdin ? "<stdin>" : options.scenarioPath;
  plan.what = plan.fromStdin ? "standard input" : "the scenario " + options.scenarioPath;
  // A scenario from a file is never interactive, even when standard input is a console.
  plan.interactive = plan.fromStdin && (options.interactive || consoleInput);
  // A given limit wins, 0 included; only -1 falls through to the defaults. Without --timeout, a
  // prompt gets 0 (no limit) and any other run 10000 ms.
  plan.timeoutMs = options.timeoutMs >= 0 ? options.timeoutMs
                   : plan.interactive     ? 0
                                          : DEFAULT_TIMEOUT_MS;
  return plan;
}

std::string unreadableUnderWine(const std::string& path) {
  // These exact names come first, because "/dev/fd/0" would also match the wider test below and
  // get the message about process substitution.
  if (path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0") {
    return "under Wine it does not reach the host's standard input; give - instead";
  }
  const size_t fd = path.find("/fd/");
  // The search for the next slash starts at 6, just after "/proc/", so "/fd/" must directly follow
  // the process's part. In "/proc/123/fd/63" both searches give 9; in "/proc/123/task/5/fd/3" they
  // give 9 and 16, and the path is not taken for a descriptor.
  if (path.rfind("/dev/fd/", 0) == 0 ||
      (path.rfind("/proc/", 0) == 0 && fd != std::string::npos && path.find('/', 6) == fd)) {
    return "Wine cannot open a process substitution <(...) or /dev/fd; give - and pipe the "
           "scenario into the host";
  }
  return "";
}

int checkedScenarioStatus(Reading checked, const ScenarioPlan& plan, const Options& options,
                          int readError, bool spooled, std::ostream& err) {
  // Only FAILED leaves the switch, for the read failure reported below it. BAD_LINES adds no
  // message here.
  switch (checked) {
    case Reading::DONE:
      return -1;
    case Reading::BAD_LINES:
      return EXIT_BAD_SCENARIO;
    case Reading::LOOKS_LIKE_DLL:
      err << "wyciszak-host: " << options.scenarioPath << " looks like a DLL; " << HOST_USAGE_LINE
          << '\n';
      return EXIT_FAILED;
    case Reading::FAILED:
      break;
  }
  // With a copy being written, a read error of 0 means that the input itself reported nothing, so
  // the message names the temporary file. Any other errno is put down to the scenario.
  err << "wyciszak-host: "
      << readFailure(spooled && readError == 0 ? "a temporary file" : plan.what, readError) << '\n';
  return EXIT_FAILED;
}
