// The verifier's portable parts: shrinking a scenario, the checks' plans and judges, and the
// run over a stand-in for the host that plays a model plug-in, with the files it writes.
#include "wyciszak/host/verify/verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "wyciszak/host/verify/checks.h"
#include "wyciszak/host/verify/shrink.h"

namespace {

using Lines = std::vector<std::string>;

bool holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The shortest scenario comes back: what the finding needs and what those lines need (the
// contact a message names), whatever stands around them.
TEST(Shrink, KeepsOnlyWhatTheFindingNeeds) {
  struct Case {
    const char* name;
    std::vector<std::string> needed;  // the finding shows while all of these are there
    Lines expected;
  };
  const Case cases[] = {
      {"one line", {"from 1 x boom"}, {"from 1 x boom"}},
      {"two apart", {"restart", "from 1 x boom"}, {"restart", "from 1 x boom"}},
      {"a message and its contact", {"message ala boom"}, {"contact ala 1 a", "message ala boom"}},
  };
  Lines scenario = {"contact ala 1 a", "contact bob 1 b"};
  for (int i = 0; i < 40; ++i) scenario.push_back("from 1 x hej " + std::to_string(i));
  scenario.insert(scenario.begin() + 10, "restart");
  scenario.insert(scenario.begin() + 25, "message ala boom");
  scenario.insert(scenario.begin() + 30, "from 1 x boom");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t tried = 0;
    const StillShows shows = [&](const Lines& lines) {
      return std::all_of(c.needed.begin(), c.needed.end(),
                         [&](const std::string& line) { return holds(lines, line); });
    };
    EXPECT_EQ(shrinkLines(scenario, shows, 500, &tried), c.expected);
    EXPECT_LT(tried, 100u);
  }
}

// The budget bounds the runs; what comes back still shows the finding, and a candidate that is
// no good scenario is never tried.
TEST(Shrink, StaysWithinItsBudgetAndGoodScenarios) {
  Lines scenario = {"contact ala 1 a"};
  for (int i = 0; i < 64; ++i) scenario.push_back("message ala " + std::to_string(i));
  size_t calls = 0;
  const StillShows shows = [&](const Lines& lines) {
    ++calls;
    EXPECT_TRUE(goodScenario(lines));
    return holds(lines, "message ala 63");
  };
  size_t tried = 0;
  const Lines shrunk = shrinkLines(scenario, shows, 5, &tried);
  EXPECT_EQ(tried, 5u);
  EXPECT_EQ(calls, 5u);
  EXPECT_TRUE(holds(shrunk, "message ala 63"));
  EXPECT_LT(shrunk.size(), scenario.size());
  EXPECT_FALSE(goodScenario({"message ala hej"}));
}

// The tree's option items are what the checks toggle, in the scenario's form of their texts; a
// group and a plain item are left out.
TEST(VerifierChecks, FindsTheOptionItemsInTheTree) {
  const std::string transcript =
      "[1] tree\n"
      "  place 46\n"
      "    group 136017 \"Wyciszak\", status 0x10\n"
      "      item 0 \"Opis\\n\", status 0x80000\n"
      "      item 285212672 \"Ma pokazywać komunikat?\", status 0x60000, configuration column 1 = "
      "0\n"
      "      item 285212672 \"z \\\"cudzysłowem\\\"\", status 0x60000, configuration column 2 = 0\n"
      "  place 412\n"
      "    item 285212672 \"Wyciszak goscia\", status 0x60000, contacts column 136012\n";
  const std::vector<OptionItem> items = optionItemsOf(transcript);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "Ma pokazywać komunikat?");
  EXPECT_FALSE(items[0].contacts);
  EXPECT_EQ(items[1].text, "z \\\"cudzysłowem\\\"");
  EXPECT_EQ(items[2].text, "Wyciszak goscia");
  EXPECT_TRUE(items[2].contacts);
  EXPECT_EQ(allocationsOf("[1] allocations\n  the plug-in has asked for 3 heap allocations\n"
                          "[4] allocations\n  the plug-in has asked for 17 heap allocations\n"),
            17u);
}

const Check& checkNamed(const std::string& name) {
  for (const Check& check : allChecks()) {
    if (name == check.name) return check;
  }
  ADD_FAILURE() << name;
  return allChecks().front();
}

// The contract's judge: the same answer each time, a text answer inside the image.
TEST(VerifierChecks, JudgesTheIdentificationAnswers) {
  struct Case {
    const char* transcript;
    const char* finding;  // "" for none
  };
  const Case cases[] = {
      {"request 30012 version\n  -> \"1.0\"\n[3] request 30012\n  -> \"1.0\"\n", ""},
      {"request 30012 version\n  -> 1245000, not a text\n",
       "request 30012 was answered 1245000, which is no text inside the plug-in's image"},
      {"request 30010\n  -> 136\n[2] message ala hej\n  -> shown\n[3] request 30010\n  -> 137\n",
       "request 30010 was answered 136, later 137"},
      {"request 20001 start\n  -> 1\n[2] request 20001\n  -> 0\n", ""},
  };
  const Check& contract = checkNamed("contract-sequence");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    EXPECT_EQ(contract.judge(c.transcript), c.finding);
  }
}

// The cycles' judge: a count that still grows after the tenth cycle, or from the first to the
// tenth when there is no hundredth; a count that settles after the first is no leak.
TEST(VerifierChecks, JudgesCountsAcrossCycles) {
  auto counts = [](std::vector<int> handles) {
    std::string transcript;
    for (int count : handles) {
      transcript += "  handles " + std::to_string(count) + ", threads 1, heap blocks 0 (0 bytes)\n";
    }
    return transcript;
  };
  const Check& cycles = checkNamed("restart-leaks");
  EXPECT_EQ(cycles.judge(counts({18, 19, 19, 19})), "");
  EXPECT_EQ(cycles.judge(counts({18, 19, 28, 118})),
            "handles grow with the cycles: 18 after 0, 19 after 1, 28 after 10, 118 after 100");
  EXPECT_EQ(cycles.judge(counts({18, 19, 28})),
            "handles grow with the cycles: 18 after 0, 19 after 1, 28 after 10");
  EXPECT_EQ(cycles.judge(counts({18, 19, 19})), "");
  // Memory may grow by the checked heap's quarantine, not more.
  auto memory = [](std::vector<int> kib) {
    std::string transcript;
    for (int count : kib) {
      transcript += "  handles 9, threads 1, TLS slots 4, heap blocks 0 (0 bytes), memory " +
                    std::to_string(count) + " KiB\n";
    }
    return transcript;
  };
  EXPECT_EQ(cycles.judge(memory({3000, 3100, 5000, 9000})), "");
  EXPECT_EQ(cycles.judge(memory({3000, 3100, 5000, 40000})),
            "memory (KiB) grow with the cycles: 3000 after 0, 3100 after 1, 5000 after 10, 40000 "
            "after 100");
  EXPECT_EQ(cycles.judge("  handles 9, threads 1, TLS slots 4, heap blocks 0 (0 bytes)\n"
                         "  handles 9, threads 1, TLS slots 5, heap blocks 0 (0 bytes)\n"
                         "  handles 9, threads 1, TLS slots 6, heap blocks 0 (0 bytes)\n"),
            "TLS slots grow with the cycles: 4 after 0, 5 after 1, 6 after 10");
}

// Every plan is a good scenario, the same for the same seed, and another for another seed;
// the levels add checks, never take one away.
TEST(VerifierChecks, PlansAreGoodScenariosFromTheSeed) {
  PluginFacts facts;
  facts.options = {{"Ma pokazywać komunikat?", false}, {"Wyciszak goscia", true}};
  facts.allocations = 3;
  for (const Check& check : allChecks()) {
    SCOPED_TRACE(check.name);
    for (int level : {1, 5, 10}) {
      Random once(7);
      Random again(7);
      const CheckPlan plan = check.plan(once, facts, level);
      EXPECT_TRUE(goodScenario(plan.lines));
      EXPECT_FALSE(plan.lines.empty());
      EXPECT_EQ(check.plan(again, facts, level).lines, plan.lines);
    }
  }
  Random one(1);
  Random two(2);
  EXPECT_NE(checkNamed("message-flood").plan(one, facts, 1).lines,
            checkNamed("message-flood").plan(two, facts, 1).lines);
  size_t before = 0;
  for (int level = 1; level <= MAX_LEVEL; ++level) {
    EXPECT_GE(checksAt(level).size(), before);
    before = checksAt(level).size();
  }
  EXPECT_EQ(checksAt(MAX_LEVEL).size(), allChecks().size());
  EXPECT_EQ(callBoundMs(DEFAULT_LEVEL), 100);
  EXPECT_LT(callBoundMs(MAX_LEVEL), 100);
}

// Every byte reaches a message line in the scenario's form: a letter in UTF-8, a backslash, a
// quote, a control byte or one the code page leaves undefined as its escape; a zero byte,
// which ends any text, does not.
TEST(VerifierChecks, WritesEachByteAsTheScenarioDoes) {
  struct Case {
    const char* bytes;
    const char* line;
  };
  const Case cases[] = {
      {"a\x7F\xB9", "from 1 obcy a\\x7F\xC4\x85"},
      {"\\\"", "from 1 obcy \\\\\\\""},
      {"a\nb\t", "from 1 obcy a\\nb\\t"},
      {"\x81\x98", "from 1 obcy \\x81\\x98"},
  };
  std::string line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(messageLine(1, "obcy", 1, c.bytes, line));
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(goodScenario({line}));
  }
  ASSERT_TRUE(messageLine(2, "x", 3, "z", line));
  EXPECT_EQ(line, "from 2 x kind=3 z");
  EXPECT_FALSE(messageLine(1, "obcy", 1, std::string("a\0b", 3), line));
}

// A stand-in for the host: a model plug-in that faults at the first line holding its trigger
// (status 4, with the host's report line), every line before it shown played.
struct ModelHost {
  std::string trigger;
  int status = 4;
  int slowRuns = 0;           // runs from the first on that end with status 10 at their first line
  int handlesPerRestart = 0;  // a handle count its resources lines show grows by per restart
  std::vector<std::string> played;  // every scenario, in order
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;

  VerifySystem system() {
    VerifySystem system;
    system.play = [this](const std::string& scenario, long) {
      played.push_back(scenario);
      HostRun run;
      if (slowRuns > 0) {
        --slowRuns;
        run.status = 10;
        run.errors = "wyciszak-host: plug-in fault: model.dll did not return within 0.1 s\n";
        return run;
      }
      std::istringstream in(scenario);
      std::string line;
      unsigned number = 0;
      int restarts = 0;
      while (std::getline(in, line)) {
        ++number;
        run.transcript += "[" + std::to_string(number) + "] " + line + "\n";
        if (line == "restart") ++restarts;
        if (line == "resources") {
          run.transcript += "  handles " + std::to_string(18 + restarts * handlesPerRestart) +
                            ", threads 1, TLS slots 4, heap blocks 0 (0 bytes), memory 3000 KiB\n";
        }
        if (!trigger.empty() && line.find(trigger) != std::string::npos) {
          run.status = status;
          run.errors =
              "wyciszak-host: plug-in fault: exception 0xC0000005 at model.dll+0x10 during "
              "request 20100 (line " +
              std::to_string(number) + ")\n";
          return run;
        }
      }
      return run;
    };
    system.writeFile = [this](const std::string& path, const std::string& content) {
      files[path] = content;
      return true;
    };
    system.removeFile = [this](const std::string& path) { files.erase(path); };
    system.makeFolder = [this](const std::string& folder) {
      folders.push_back(folder);
      return true;
    };
    system.seconds = [] { return 0.0; };
    return system;
  }
};

VerifyOptions optionsAt(int level, uint64_t seed) {
  VerifyOptions options;
  options.level = level;
  options.seed = seed;
  options.reportDir = "out";
  options.junitPath = "out/junit.xml";
  options.dllPath = "model.dll";
  return options;
}

// A reproducer an earlier run left, of a check that finds nothing now, is gone after the run:
// the folder holds this run's findings only.
TEST(Verifier, LeavesNoEarlierRunsReproducers) {
  ModelHost host;
  host.files["out/message-kinds.txt"] = "# an earlier run's finding\nmessage x kind=2\n";
  host.files["out/notes.txt"] = "the author's own";
  VerifySystem system = host.system();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(verify(optionsAt(2, 42), system, out, err), 0) << out.str() << err.str();
  EXPECT_EQ(host.files.count("out/message-kinds.txt"), 0u);
  EXPECT_EQ(host.files.count("out/notes.txt"), 1u);
}

// A plug-in that faults on a message of another kind: found by the check of kinds, shrunk to the
// one line, written as a reproducer that names the check, the seed and the replay, and in the JUnit
// file.
TEST(Verifier, FindsShrinksAndReports) {
  ModelHost host;
  host.trigger = "kind=2";  // a message of kind 2 (or 2...)
  VerifySystem system = host.system();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(verify(optionsAt(2, 42), system, out, err), 15);
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("message-kinds (level 2): FOUND status 4: plug-in fault: exception "
                           "0xC0000005 at model.dll+0x10"),
            std::string::npos)
      << out.str();
  ASSERT_EQ(host.files.count("out/message-kinds.txt"), 1u);
  const std::string& reproducer = host.files["out/message-kinds.txt"];
  EXPECT_EQ(reproducer.rfind("# wyciszak-host --verify: a finding of the check message-kinds "
                             "(level 2), at level 2, seed 42\n"
                             "# status 4: plug-in fault: ",
                             0),
            0u)
      << reproducer;
  EXPECT_NE(reproducer.find("\n# replay: wyciszak-host model.dll out/message-kinds.txt\n"),
            std::string::npos);
  // What is left after the comments: one line that holds the trigger.
  std::string body;
  std::istringstream lines(reproducer);
  std::string line;
  while (std::getline(lines, line)) {
    if (line[0] != '#') body += line + "\n";
  }
  EXPECT_NE(body.find("kind=2"), std::string::npos);
  EXPECT_LE(std::count(body.begin(), body.end(), '\n'), 2) << body;
  // The finding names the line of the file that holds the trigger, below the comments.
  unsigned number = 0;
  unsigned triggerLine = 0;
  std::istringstream again(reproducer);
  while (std::getline(again, line)) {
    ++number;
    if (line[0] != '#' && line.find("kind=2") != std::string::npos && triggerLine == 0) {
      triggerLine = number;
    }
  }
  EXPECT_NE(reproducer.find("(line " + std::to_string(triggerLine) + ")\n# replay: "),
            std::string::npos)
      << reproducer;
  ASSERT_EQ(host.files.count("out/log.txt"), 1u);
  const std::string& junit = host.files["out/junit.xml"];
  EXPECT_EQ(junit.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  const size_t cases = checksAt(2).size();
  EXPECT_NE(junit.find("tests=\"" + std::to_string(cases) + "\" failures=\"1\""), std::string::npos)
      << junit;
  size_t testcases = 0;
  for (size_t at = junit.find("<testcase "); at != std::string::npos;
       at = junit.find("<testcase ", at + 1)) {
    ++testcases;
  }
  EXPECT_EQ(testcases, cases);
  EXPECT_NE(junit.find("name=\"message-kinds\" time=\"0.0\">\n      <failure message=\"status 4: "
                       "plug-in fault: "),
            std::string::npos);
}

// A leak across restarts is written whole, and its reproducer says how its replay shows it: with
// status 0, the counts on its resources lines.
TEST(Verifier, WritesALeakWholeWithHowItsReplayShowsIt) {
  ModelHost host;
  host.handlesPerRestart = 1;
  VerifySystem system = host.system();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(verify(optionsAt(6, 1), system, out, err), 15);
  EXPECT_NE(out.str().find("restart-leaks (level 6): FOUND handles grow with the cycles: 18 after "
                           "0, 19 after 1, 28 after 10"),
            std::string::npos)
      << out.str();
  const std::string& reproducer = host.files["out/restart-leaks.txt"];
  EXPECT_NE(reproducer.find("\n# the whole scenario, since its counts are the finding: its replay "
                            "ends with status 0 and shows them on its resources lines, where "
                            "the growth is what was found, not the numbers\n"),
            std::string::npos)
      << reproducer;
}

// Nothing found: status 0, a progress line per check and no reproducer; the same seed plays the
// same scenarios in the same order, another seed others.
TEST(Verifier, SameSeedSameRun) {
  auto run = [](uint64_t seed, std::string& shown) {
    ModelHost host;
    VerifySystem system = host.system();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(verify(optionsAt(5, seed), system, out, err), 0);
    shown = out.str();
    EXPECT_EQ(host.files.size(), 2u);  // the log and the JUnit file
    return host.played;
  };
  std::string first;
  std::string second;
  std::string other;
  const std::vector<std::string> played = run(9, first);
  EXPECT_EQ(run(9, second), played);
  EXPECT_EQ(second, first);
  EXPECT_NE(run(10, other), played);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2 + static_cast<long>(checksAt(5).size()))
      << first;
  EXPECT_NE(first.find("nothing found in "), std::string::npos);
}

// A plug-in the host cannot play at all (status 1 on the first run) is the verifier's failure,
// not a finding of every check.
TEST(Verifier, APlugInThatDoesNotLoadIsAFailure) {
  ModelHost host;
  host.trigger = "tree";
  host.status = 1;
  VerifySystem system = host.system();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(verify(optionsAt(5, 1), system, out, err), 1);
  EXPECT_EQ(err.str().rfind("wyciszak-host: the plug-in cannot be played: plug-in fault", 0), 0u)
      << err.str();
  EXPECT_EQ(host.played.size(), 1u);
}

// A call over the bound once is tried again and, when the second run passes, is no finding; one
// that shows again is, with the bound in its replay command.
TEST(Verifier, ASlowCallMustShowTwice) {
  for (int slow : {2, 3}) {
    SCOPED_TRACE(slow);
    ModelHost host;
    host.slowRuns = slow;  // the first is the run that learns the items
    VerifySystem system = host.system();
    std::ostringstream out;
    std::ostringstream err;
    const int status = verify(optionsAt(1, 1), system, out, err);
    if (slow == 2) {
      EXPECT_EQ(status, 0) << out.str();
    } else {
      EXPECT_EQ(status, 15) << out.str();
      EXPECT_NE(out.str().find("FOUND status 10: plug-in fault: model.dll did not return within "
                               "0.1 s\n    reproducer out/"),
                std::string::npos)
          << out.str();
      EXPECT_NE(out.str().find(": wyciszak-host --timeout 0.10 model.dll out/"), std::string::npos);
    }
  }
}

// Each repeat runs every check again with inputs of its own, named by its round.
TEST(Verifier, RepeatsWithOtherInputs) {
  ModelHost host;
  VerifySystem system = host.system();
  VerifyOptions options = optionsAt(1, 3);
  options.repeat = 2;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(verify(options, system, out, err), 0);
  const size_t checks = checksAt(1).size();
  EXPECT_EQ(host.played.size(), 1 + 2 * checks);
  const std::string& junit = host.files["out/junit.xml"];
  EXPECT_NE(junit.find("name=\"message-texts-1\""), std::string::npos) << junit;
  EXPECT_NE(junit.find("name=\"message-texts-2\""), std::string::npos);
  std::vector<std::string> rounds(host.played.begin() + 1, host.played.end());
  std::sort(rounds.begin(), rounds.end());
  EXPECT_EQ(std::unique(rounds.begin(), rounds.end()), rounds.end());  // no scenario twice
}

TEST(Verifier, EscapesXml) {
  EXPECT_EQ(xmlEscaped("a<b>&\"c'\x01\td\n"), "a&lt;b&gt;&amp;&quot;c&apos;\td\n");
}

}  // namespace
