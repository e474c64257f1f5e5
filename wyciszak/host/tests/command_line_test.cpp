// The host's command line and the run it asks for, decided before anything is loaded.
#include "wyciszak/host/cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts the program's name at index 0, where a real command line has it, so the tests list only the
// words a user would type. The vector is taken by value, so the insert touches no caller's copy.
std::vector<std::string> argumentsOf(std::vector<std::string> words) {
  words.insert(words.begin(), "wyciszak-host");
  return words;
}

// Each misuse ends with status 1, its reason and the usage line, and never starts a run; good
// command lines go on with what they said.
TEST(CommandLine, RefusesMisuseWithItsReason) {
  // A problem holds only the middle of the message; the program's name before it and the usage
  // line after it are added where the texts are compared.
  struct Case {
    std::vector<std::string> words;
    const char* problem;  // nullptr: the run goes on
  };
  // Some rows have two faults and so fix which one is told: a lone --timeout also lacks a plug-in,
  // yet the missing number is what gets reported. Others stand on both sides of a bound: port
  // 65535 passes and 65536 does not. In the row for --level 5 the value itself is good, so only
  // the missing --verify can be the reason.
  const Case cases[] = {
      {{}, "no plug-in given"},
      {{""}, "the plug-in's path is empty"},
      {{"a.dll", "s.txt", "t.txt"}, "too many arguments"},
      {{"--timeout"}, "--timeout wants a number of seconds"},
      {{"--timeout", "-1", "a.dll"}, "--timeout wants a number of seconds"},
      {{"--timeout", "2s", "a.dll"}, "--timeout wants a number of seconds"},
      {{"--timeout", "86401", "a.dll"}, "--timeout wants a number of seconds"},
      {{"a.dll", "--expect"}, "--expect needs a file"},
      {{"--update", "a.dll"}, "--update writes the file of --expect; give --expect too"},
      {{"-i", "a.dll", "s.txt"}, "-i plays standard input; leave out the scenario file"},
      {{"--colour", "a.dll"}, "unknown option --colour"},
      {{"--gdb", "a.dll"}, "--gdb wants a port from 1 to 65535"},
      {{"--gdb", "0", "a.dll"}, "--gdb wants a port from 1 to 65535"},
      {{"--gdb", "65536", "a.dll"}, "--gdb wants a port from 1 to 65535"},
      {{"--gdb", "12x", "a.dll"}, "--gdb wants a port from 1 to 65535"},
      {{"--gdb", "1234", "--expect", "e.txt", "a.dll", "s.txt"},
       "--gdb runs a scenario for the debugger; not with --expect or -i"},
      {{"--gdb", "1234", "-i", "a.dll"},
       "--gdb runs a scenario for the debugger; not with --expect or -i"},
      {{"--gdb", "65535", "a.dll", "s.txt"}, nullptr},
      {{"--level", "5", "a.dll"}, "--level belongs to --verify"},
      {{"a.dll", "--junit", "j.xml"}, "--junit belongs to --verify"},
      {{"--verify", "--level", "0", "a.dll"}, "--level wants a level from 1 to 10"},
      {{"--verify", "--level", "11", "a.dll"}, "--level wants a level from 1 to 10"},
      {{"--verify", "--level-help", "x"}, "--level-help wants a level from 1 to 10"},
      {{"--verify", "--seed", "-1", "a.dll"}, "--seed wants a number from 0 to 4294967295"},
      {{"--verify", "--repeat", "0", "a.dll"}, "--repeat wants a number from 1 to 1000"},
      {{"--verify", "--report", "", "a.dll"}, "--report needs a folder"},
      {{"--verify", "a.dll", "--junit"}, "--junit needs a file"},
      {{"--verify", "a.dll", "s.txt"}, "--verify takes the plug-in alone, no scenario"},
      {{"--verify", "--timeout", "1", "a.dll"},
       "--verify takes none of --trace, -i, --timeout, --expect and --gdb"},
      {{"--verify", "--trace", "a.dll"},
       "--verify takes none of --trace, -i, --timeout, --expect and --gdb"},
      {{"--verify"}, "no plug-in given"},
      {{"--verify", "--gdb", "1234", "a.dll"},
       "--verify takes none of --trace, -i, --timeout, --expect and --gdb"},
      {{"a.dll"}, nullptr},
      {{"--", "-odd.dll", "-"}, nullptr},
      {{"--expect", "e.txt", "--update", "a.dll", "s.txt"}, nullptr},
  };
  for (const Case& c : cases) {
    // The first row has no words at all, so words[0] may be read only after the check for empty.
    // Rows that begin with the same option share a label; the reason in the failed comparison
    // tells them apart.
    SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words[0]);
    // Fresh options and streams for each row: the texts are compared whole, so anything left from
    // the row before would fail the next one.
    Options options;
    std::ostringstream out;
    std::ostringstream err;
    // A status of -1 means that the run goes on; 0 or more is the exit status to end with, 0 after
    // --help, --version or --level-help and 1 after a misuse.
    const int status = parseOptions(argumentsOf(c.words), "1.2.3.4", options, out, err);
    EXPECT_EQ(out.str(), "");
    if (c.problem == nullptr) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err.str(),
                std::string("wyciszak-host: ") + c.problem + "\n" + HOST_USAGE_LINE + "\n");
    }
  }
}

// The verifier's options, before or after --verify, and --level-help alone.
TEST(CommandLine, ReadsTheVerifiersOptions) {
  Options options;
  std::ostringstream out;
  std::ostringstream err;
  // --level stands before --verify here, so the parser cannot refuse it on sight as belonging to
  // --verify; that can be judged only once all the words are read. If the parse fails, the
  // assertion stops the test and shows the parser's own complaint.
  ASSERT_EQ(
      parseOptions(argumentsOf({"--level", "10", "--verify", "--seed", "4294967295", "--repeat",
                                "3", "--report", "r", "--junit", "j.xml", "a.dll"}),
                   "1.2.3.4", options, out, err),
      -1)
      << err.str();
  EXPECT_TRUE(options.verify);
  EXPECT_EQ(options.checks.level, 10);
  // The largest accepted seed, 2^32 - 1, which a signed 32-bit number on the way could not hold.
  EXPECT_EQ(options.checks.seed, 4294967295u);
  EXPECT_EQ(options.checks.repeat, 3);
  EXPECT_EQ(options.checks.reportDir, "r");
  EXPECT_EQ(options.checks.junitPath, "j.xml");
  EXPECT_EQ(options.dllPath, "a.dll");

  // A new object, so that the values below are the defaults and not what the first command line
  // set. The streams can be shared because no check here compares their text.
  Options defaults;
  ASSERT_EQ(parseOptions(argumentsOf({"--verify", "a.dll"}), "1.2.3.4", defaults, out, err), -1);
  EXPECT_EQ(defaults.checks.level, 5);
  EXPECT_EQ(defaults.checks.seed, 1u);
  EXPECT_EQ(defaults.checks.repeat, 1);
  EXPECT_EQ(defaults.checks.reportDir, "wyciszak-verify");
  EXPECT_EQ(defaults.checks.junitPath, "");

  Options help;
  std::ostringstream shown;
  // Needs no plug-in and no --verify: the help is printed and the run ends with status 0.
  EXPECT_EQ(parseOptions(argumentsOf({"--level-help", "1"}), "1.2.3.4", help, shown, err), 0);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The blank after the 1 matters: without it, "checks at level 10" would pass too.
  EXPECT_EQ(shown.str().rfind("checks at level 1 ", 0), 0u) << shown.str();
  EXPECT_NE(shown.str().find("  contract-sequence "), std::string::npos);
  EXPECT_EQ(shown.str().find("short-requests"), std::string::npos);
}

// What the options set, in any order, and the names after -- taken as they are.
TEST(CommandLine, ReadsEveryOption) {
  Options options;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(parseOptions(argumentsOf({"--trace", "--timeout", "2.5", "--expect", "e.txt",
                                      "--update", "--", "-a.dll", "-"}),
                         "1.2.3.4", options, out, err),
            -1);
  EXPECT_TRUE(options.trace);
  EXPECT_FALSE(options.interactive);
  // Seconds on the command line, whole milliseconds in the options: 2.5 becomes 2500.
  EXPECT_EQ(options.timeoutMs, 2500);
  EXPECT_TRUE(options.expect);
  EXPECT_TRUE(options.update);
  EXPECT_EQ(options.expectedPath, "e.txt");
  EXPECT_EQ(options.dllPath, "-a.dll");
  EXPECT_EQ(options.scenarioPath, "-");
  // 0 stands for no debugger; it cannot be mistaken for a port that was given, since the parser
  // refuses --gdb 0.
  EXPECT_EQ(options.gdbPort, 0u);
  // The port needs a command line of its own, because --gdb is refused together with the --expect
  // used above.
  Options debugged;
  ASSERT_EQ(
      parseOptions(argumentsOf({"--gdb", "2345", "a.dll", "s.txt"}), "1.2.3.4", debugged, out, err),
      -1);
  EXPECT_EQ(debugged.gdbPort, 2345u);

  Options help;
  std::ostringstream shown;
  EXPECT_EQ(parseOptions(argumentsOf({"--help"}), "1.2.3.4", help, shown, err), 0);
  EXPECT_EQ(shown.str().rfind(std::string(HOST_USAGE_LINE) + "\n", 0), 0u);
  EXPECT_NE(shown.str().find("exit status:"), std::string::npos);
  // A stream of its own, as the version line is compared whole and must not follow the help text.
  // The number in it is the one handed to parseOptions.
  std::ostringstream version;
  EXPECT_EQ(parseOptions(argumentsOf({"--version"}), "1.2.3.4", help, version, err), 0);
  EXPECT_EQ(version.str(), "wyciszak-host (Wyciszak 1.2.3.4)\n");
}

// Standard input from a console, or with -i, is played line by line with no time limit unless
// one is given; a scenario that runs alone gets ten seconds a call.
TEST(CommandLine, PlansWhereTheScenarioComesFromAndItsTimeLimit) {
  // In timeoutMs, -1 means that no limit was given and 0 that none is wanted; in limit, 0 is no
  // limit. The field console says whether standard input is a console.
  struct Case {
    const char* name;
    const char* scenario;
    bool interactiveOption;
    long timeoutMs;
    bool console;
    bool interactive;
    long limit;
  };
  // The first row has a console and still isn't interactive: a console counts only when the
  // scenario is "-". At the prompt, a given 1500 wins over the usual 0.
  const Case cases[] = {
      {"a file", "s.txt", false, -1, true, false, 10000},
      {"a pipe", "-", false, -1, false, false, 10000},
      {"a console", "-", false, -1, true, true, 0},
      {"-i on a pipe", "-", true, -1, false, true, 0},
      {"a given limit at the prompt", "-", false, 1500, true, true, 1500},
      {"no limit asked for", "s.txt", false, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The options are filled in by hand, without the parser, so the plan is tested on its own.
    Options options;
    options.scenarioPath = c.scenario;
    options.interactive = c.interactiveOption;
    options.timeoutMs = c.timeoutMs;
    const ScenarioPlan plan = planScenario(options, c.console);
    EXPECT_EQ(plan.interactive, c.interactive);
    EXPECT_EQ(plan.timeoutMs, c.limit);
    const bool fromStdin = std::string(c.scenario) == "-";
    EXPECT_EQ(plan.label, fromStdin ? "<stdin>" : c.scenario);
    EXPECT_EQ(plan.what, fromStdin ? "standard input" : std::string("the scenario ") + c.scenario);
  }
}

// A shell's descriptor paths are refused with the way that works under Wine; other paths pass.
TEST(CommandLine, NamesThePathsWineCannotRead) {
  EXPECT_NE(unreadableUnderWine("/dev/stdin").find("give - instead"), std::string::npos);
  EXPECT_NE(unreadableUnderWine("/dev/fd/63").find("process substitution"), std::string::npos);
  EXPECT_NE(unreadableUnderWine("/proc/123/fd/5").find("process substitution"), std::string::npos);
  // The same tail as the refused path, but under /home: the match has to begin at the start of the
  // path. An empty answer means there is no objection.
  EXPECT_EQ(unreadableUnderWine("/home/proc/123/fd/5"), "");
  EXPECT_EQ(unreadableUnderWine("scenario.txt"), "");
}

// How the checking and the playing of a scenario end the run.
TEST(CommandLine, GivesEachOutcomeItsStatus) {
  Options options;
  options.scenarioPath = "s.txt";
  const ScenarioPlan plan = planScenario(options, false);
  std::ostringstream err;
  // -1 again means go on, here to the playing of the scenario that was just checked.
  EXPECT_EQ(checkedScenarioStatus(Reading::DONE, plan, options, 0, false, err), -1);
  EXPECT_EQ(checkedScenarioStatus(Reading::BAD_LINES, plan, options, 0, false, err), 2);
  // One stream served both calls, so this shows that neither wrote anything; for bad lines the
  // status 2 is all this function adds. The whole-text comparison below also relies on the stream
  // being empty up to here.
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(checkedScenarioStatus(Reading::LOOKS_LIKE_DLL, plan, options, 0, false, err), 1);
  EXPECT_EQ(err.str(),
            std::string("wyciszak-host: s.txt looks like a DLL; ") + HOST_USAGE_LINE + "\n");
  std::ostringstream input;
  EXPECT_EQ(checkedScenarioStatus(Reading::FAILED, plan, options, 0, false, input), 1);
  EXPECT_EQ(input.str(), "wyciszak-host: cannot read the scenario s.txt: read error\n");
  // The outcome is the same as just above and only the flag differs: it turns the blame from the
  // scenario, named by its path, to a temporary file.
  std::ostringstream spool;
  EXPECT_EQ(checkedScenarioStatus(Reading::FAILED, plan, options, 0, true, spool), 1);
  EXPECT_EQ(spool.str(), "wyciszak-host: cannot read a temporary file: read error\n");

  // Once played, nothing is left to go on to, so DONE gives the exit status 0 here and not the -1
  // it gave after the checking.
  EXPECT_EQ(playedScenarioStatus(Reading::DONE), 0);
  EXPECT_EQ(playedScenarioStatus(Reading::BAD_LINES), 2);
  EXPECT_EQ(playedScenarioStatus(Reading::FAILED), 1);
}

}  // namespace
