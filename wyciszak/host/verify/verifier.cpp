/*
 * Plays the checks of a level against the plug-in and turns what fails into short scenarios that
 * can be replayed. A first play of the item tree gives the facts the plans build on; then the
 * checks run in a seeded order, each planned, played, judged and, on a finding, usually cut and
 * shrunk. All plays go through one method that counts them and adds to a log kept in memory.
 * Reproducers are written as they are found, the log and the JUnit file at the end, and the exit
 * status follows from the findings and those last two writes.
 */
#include "wyciszak/host/verify/verifier.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verify/checks.h"
#include "wyciszak/host/verify/shrink.h"

namespace {

using Lines = std::vector<std::string>;

// The last line gets its line feed too, so the same text serves as a whole scenario and as the
// body below a reproducer's head.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

std::string seconds(double value) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f", value);
  return shown;
}

// A check's own sequence: from the seed, the repeat and the check's name, so that a check gets
// the same inputs whatever runs before it.
uint64_t checkSeed(uint64_t seed, int repeat, const char* name) {
  uint64_t hash = 1469598103934665603ull;
  for (const char* c = name; *c != '\0'; ++c)
    hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
  // The repeat goes into the top 16 bits, so repeat 0 leaves the mix of seed and name as it is and
  // later repeats of the same check get other seeds.
  return seed ^ hash ^ (static_cast<uint64_t>(repeat) << 48);
}

// The number of the last scenario line the transcript shows played ("[12] ..."); 0 for none.
size_t lastPlayedLine(const std::string& transcript) {
  size_t last = 0;
  size_t at = 0;
  while (at < transcript.size()) {
    size_t end = transcript.find('\n', at);
    if (end == std::string::npos) end = transcript.size();
    if (transcript[at] == '[') {
      size_t digits = at + 1;
      size_t number = 0;
      while (digits < end && transcript[digits] >= '0' && transcript[digits] <= '9') {
        number = number * 10 + static_cast<size_t>(transcript[digits] - '0');
        ++digits;
      }
      // Only digits closed by a bracket count: "[12]" gives 12, while "[]" or "[12 " keeps the
      // number found before.
      if (digits < end && transcript[digits] == ']' && digits > at + 1) last = number;
    }
    at = end + 1;
  }
  return last;
}

// The comment lines at the top of a reproducer: the check, the finding, the replay, the shrinking.
constexpr size_t kHeadLines = 4;

// One finding, as the report and the JUnit file give it.
struct Finding {
  std::string line;        // what was found, in a line
  std::string reproducer;  // the file's path
  std::string replay;      // the command that replays it
  size_t lines = 0;
};

// What one check gave in one repeat; finding and reproducerText are filled only when found is
// true.
struct CaseResult {
  std::string name;
  int level = 0;
  double time = 0;
  bool found = false;
  Finding finding;
  std::string reproducerText;
};

// Keeps references to the options, the system and the output, so these must outlive it. The log
// and the count of runs grow over the whole run, so one object serves one run.
class Verifier {
 public:
  Verifier(const VerifyOptions& options, VerifySystem& system, std::ostream& out)
      : options_(options), system_(system), out_(out) {}

  int run(std::ostream& err);

 private:
  HostRun play(const Lines& lines, long timeoutMs, const std::string& check) {
    HostRun run = system_.play(joined(lines), timeoutMs);
    ++runs_;
    log_ += "  " + check + ": played " + std::to_string(lines.size()) + " lines (call limit " +
            std::to_string(timeoutMs) + " ms) -> status " + std::to_string(run.status) + '\n';
    if (run.status != 0 && !run.errors.empty()) log_ += "    " + findingLine(run) + '\n';
    return run;
  }
  std::string fileOf(const std::string& name) const { return options_.reportDir + "/" + name; }
  CaseResult runCheck(const Check& check, int repeat, const PluginFacts& facts);
  // A nonzero status is a finding by itself, so the check judges only transcripts of runs that
  // ended with status 0. An empty answer means nothing was found.
  std::string judged(const Check& check, const HostRun& run) const {
    return run.status != 0 ? findingLine(run) : check.judge(run.transcript);
  }
  bool writeJunit(const std::vector<CaseResult>& results, double total);

  const VerifyOptions& options_;
  VerifySystem& system_;
  std::ostream& out_;
  std::string log_;
  size_t runs_ = 0;
};

// Plans one check, plays it and, when something shows, builds the reproducer's text; run writes it
// to its file. The time covers the probe, the repeated plays and the shrinking as well.
CaseResult Verifier::runCheck(const Check& check, int repeat, const PluginFacts& given) {
  CaseResult result;
  result.name =
      std::string(check.name) + (options_.repeat > 1 ? "-" + std::to_string(repeat + 1) : "");
  result.level = check.level;
  const double started = system_.seconds();
  Random random(checkSeed(options_.seed, repeat, check.name));
  // A copy, because the allocation count set below must not reach the other checks.
  PluginFacts facts = given;
  log_ += "check " + result.name + " (level " + std::to_string(check.level) + ")\n";
  if (std::string(check.name) == "allocation-failure") {
    const CheckPlan probe = allocationProbe(random, facts);
    const HostRun counted = play(probe.lines, CHECK_TIMEOUT_MS, check.name);
    // When the probe run fails, the count stays as it was given and the plan is made from that.
    if (counted.status == 0) facts.allocations = allocationsOf(counted.transcript);
  }
  const CheckPlan plan = check.plan(random, facts, options_.level);
  // Every call within the level's bound: a slower one is a finding wherever it happens, and a
  // slow plug-in cannot stretch a check for long.
  const long timeout = callBoundMs(options_.level);
  HostRun run = play(plan.lines, timeout, check.name);
  // A call over the bound must show again: once may be the machine's load.
  if (run.status == EXIT_TIMEOUT) run = play(plan.lines, timeout, check.name);
  std::string found = judged(check, run);
  if (found.empty()) {
    result.time = system_.seconds() - started;
    if (!plan.note.empty()) log_ += "  note: " + plan.note + '\n';
    return result;
  }
  // Kept from before the shrinking: a candidate must end with this same status, so the shrinking
  // cannot slide from one kind of failure to another.
  const int status = run.status;
  Lines lines = plan.lines;
  if (status != 0) {
    const size_t played = lastPlayedLine(run.transcript);
    if (played > 0 && played < lines.size()) lines.resize(played);
  }
  size_t tried = 0;
  const size_t before = plan.lines.size();
  if (plan.shrink) {
    const StillShows stillShows = [&](const Lines& candidate) {
      const HostRun again = play(candidate, timeout, check.name);
      if (again.status != status) return false;
      return status != 0 || !check.judge(again.transcript).empty();
    };
    // The cut scenario must still show it (a fault at the stop needs every line).
    if (lines.size() < plan.lines.size() && !stillShows(lines)) lines = plan.lines;
    // At level 5 this allows 40 candidate runs. The trial of the cut scenario above and the headed
    // play below are not part of tried.
    lines = shrinkLines(lines, stillShows, 20 + 4 * static_cast<size_t>(options_.level), &tried);
    // Played once more below as many comment lines as the reproducer's head has, so that the
    // finding names the lines of the file.
    Lines headed(kHeadLines, "#");
    headed.insert(headed.end(), lines.begin(), lines.end());
    const HostRun last = play(headed, timeout, check.name);
    // If this last play shows nothing, the words of the earlier finding stay.
    if (!judged(check, last).empty()) found = judged(check, last);
  }
  result.found = true;
  Finding& finding = result.finding;
  finding.line = (status != 0 ? "status " + std::to_string(status) + ": " : "") + found;
  finding.reproducer = fileOf(result.name + ".txt");
  finding.lines = lines.size();
  // A slow call shows within the bound only; any other finding with the host's own limit.
  char bound[32];
  // The limit is kept in milliseconds and the replay command takes seconds: 1500 becomes "1.50".
  std::snprintf(bound, sizeof bound, "%.2f", static_cast<double>(timeout) / 1000.0);
  finding.replay = options_.host + " " +
                   (status == EXIT_TIMEOUT ? "--timeout " + std::string(bound) + " " : "") +
                   options_.dllPath + " " + finding.reproducer;
  // The head must come to kHeadLines lines: this title, the finding, the replay and one on the
  // shrinking or the whole scenario. One more or less would shift the line numbers the finding
  // names.
  std::string text = "# wyciszak-host --verify: a finding of the check " + result.name +
                     " (level " + std::to_string(check.level) + "), at level " +
                     std::to_string(options_.level) + ", seed " + std::to_string(options_.seed) +
                     "\n";
  text += "# " + finding.line + "\n";
  text += "# replay: " + finding.replay + "\n";
  if (plan.shrink) {
    text += "# shrunk from " + std::to_string(before) + " lines to " +
            std::to_string(lines.size()) + " in " + std::to_string(tried) + " runs\n";
  } else {
    text +=
        "# the whole scenario, since its counts are the finding: its replay ends with status 0 "
        "and shows them on its resources lines, where the growth is what was found, not the "
        "numbers\n";
  }
  text += joined(lines);
  result.reproducerText = text;
  result.time = system_.seconds() - started;
  return result;
}

// Writes one testcase per result, a finding as its failure element with the replay command and the
// whole reproducer inside. The same counts go on both the outer and the inner suite, as there is
// just one suite.
bool Verifier::writeJunit(const std::vector<CaseResult>& results, double total) {
  size_t failures = 0;
  for (const CaseResult& result : results) failures += result.found ? 1 : 0;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds(total) +
                             "\"";
  xml += "<testsuites name=\"wyciszak-host --verify\"" + counts + ">\n";
  xml += "  <testsuite name=\"" + xmlEscaped(options_.dllPath) + "\"" + counts + ">\n";
  xml += "    <properties>\n";
  xml += "      <property name=\"level\" value=\"" + std::to_string(options_.level) + "\"/>\n";
  xml += "      <property name=\"seed\" value=\"" + std::to_string(options_.seed) + "\"/>\n";
  xml += "      <property name=\"repeat\" value=\"" + std::to_string(options_.repeat) + "\"/>\n";
  xml += "    </properties>\n";
  for (const CaseResult& result : results) {
    xml += "    <testcase classname=\"verify.level" + std::to_string(result.level) + "\" name=\"" +
           xmlEscaped(result.name) + "\" time=\"" + seconds(result.time) + "\"";
    if (!result.found) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n      <failure message=\"" + xmlEscaped(result.finding.line) +
           "\" type=\"finding\">" +
           xmlEscaped("replay: " + result.finding.replay + "\n" + result.reproducerText) +
           "</failure>\n    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return system_.writeFile(options_.junitPath, xml);
}

// Leads the whole run: clears old reproducers, plays the tree, runs the checks and writes the
// report. A missing report folder or a plug-in that cannot be played ends it before the first
// check.
int Verifier::run(std::ostream& err) {
  if (!system_.makeFolder(options_.reportDir)) {
    err << "wyciszak-host: cannot make the report folder " << options_.reportDir << '\n';
    return EXIT_FAILED;
  }
  // A reproducer an earlier run left in the folder would read as a finding of this one.
  for (const Check& check : allChecks()) {
    system_.removeFile(fileOf(std::string(check.name) + ".txt"));
    // Names carry a number only when repeat is above 1, so both forms are cleared, whichever the
    // earlier run used.
    for (int repeat = 1; repeat <= options_.repeat; ++repeat)
      system_.removeFile(fileOf(std::string(check.name) + "-" + std::to_string(repeat) + ".txt"));
  }
  const double started = system_.seconds();
  const std::vector<const Check*> checks = checksAt(options_.level);
  out_ << "verifying " << options_.dllPath << " at level " << options_.level << ", seed "
       << options_.seed << ": " << checks.size() << " checks"
       << (options_.repeat > 1 ? " x " + std::to_string(options_.repeat) : "") << '\n';
  log_ = "wyciszak-host --verify --level " + std::to_string(options_.level) + " --seed " +
         std::to_string(options_.seed) + " --repeat " + std::to_string(options_.repeat) + " " +
         options_.dllPath + "\n";
  // What the checks build on: the items the plug-in adds.
  PluginFacts facts;
  const HostRun first = play({"tree"}, CHECK_TIMEOUT_MS, "items");
  // Only this status ends the run. After another one the checks still go on, with the option items
  // read from whatever transcript there is.
  if (first.status == EXIT_FAILED) {
    err << "wyciszak-host: the plug-in cannot be played: " << findingLine(first) << '\n';
    system_.writeFile(fileOf("log.txt"), log_);
    return EXIT_FAILED;
  }
  facts.options = optionItemsOf(first.transcript);
  for (const OptionItem& item : facts.options) {
    log_ +=
        "  option item \"" + item.text + "\"" + (item.contacts ? " (contact's page)" : "") + '\n';
  }
  std::vector<CaseResult> results;
  const size_t total = checks.size() * static_cast<size_t>(options_.repeat);
  size_t index = 0;
  size_t found = 0;
  for (int repeat = 0; repeat < options_.repeat; ++repeat) {
    // The order from the seed too.
    std::vector<const Check*> order = checks;
    // Each repeat shuffles from a seed of its own: with seed 1 the third uses 1 + 2 * 7919 =
    // 15839. The order does not change a check's inputs, since checkSeed takes no account of it.
    Random shuffle(options_.seed + static_cast<uint64_t>(repeat) * 7919);
    for (size_t i = order.size(); i > 1; --i)
      std::swap(order[i - 1], order[shuffle.below(static_cast<uint32_t>(i))]);
    for (const Check* check : order) {
      ++index;
      // A space pads single digits once the total has two, so "[ 9/12]" lines up with "[10/12]".
      const std::string counter = "[" + std::string(index < 10 && total >= 10 ? " " : "") +
                                  std::to_string(index) + "/" + std::to_string(total) + "] ";
      CaseResult result = runCheck(*check, repeat, facts);
      out_ << counter << result.name << " (level " << check->level << "): ";
      if (result.found) {
        ++found;
        if (!system_.writeFile(result.finding.reproducer, result.reproducerText)) {
          err << "wyciszak-host: cannot write " << result.finding.reproducer << '\n';
        }
        out_ << "FOUND " << result.finding.line << "\n    reproducer " << result.finding.reproducer
             << " (" << result.finding.lines << " lines): " << result.finding.replay << '\n';
        log_ +=
            "  FOUND " + result.finding.line + "\n  reproducer " + result.finding.reproducer + '\n';
      } else {
        out_ << "ok (" << seconds(result.time) << " s)\n";
      }
      // Flushed here so that the progress is visible while the next check, which may take long, is
      // played.
      out_.flush();
      results.push_back(result);
    }
  }
  const double elapsed = system_.seconds() - started;
  const std::string summary =
      (found == 0 ? "nothing found"
                  : std::to_string(found) + " finding" + (found == 1 ? "" : "s")) +
      " in " + std::to_string(results.size()) + " checks, " + std::to_string(runs_) +
      " runs of the host, " + seconds(elapsed) + " s; report in " + options_.reportDir;
  out_ << summary << '\n';
  log_ += summary + '\n';
  bool written = system_.writeFile(fileOf("log.txt"), log_);
  // The JUnit file is tried even when the log could not be written, and a failure of either comes
  // before findings in the status returned.
  if (!options_.junitPath.empty() && !writeJunit(results, elapsed)) {
    err << "wyciszak-host: cannot write " << options_.junitPath << '\n';
    written = false;
  }
  if (!written) return EXIT_FAILED;
  return found == 0 ? EXIT_SCENARIO_RAN : EXIT_FINDINGS;
}

}  // namespace

// Goes through the errors line by line, taking off a final carriage return and the host's own
// prefix. A line that then starts with "plug-in " wins at once, even after others: "wyciszak-host:
// plug-in fault: x" gives "plug-in fault: x". Without one, the first line that is not empty is
// used.
std::string findingLine(const HostRun& run) {
  std::string first;
  size_t at = 0;
  while (at < run.errors.size()) {
    size_t end = run.errors.find('\n', at);
    if (end == std::string::npos) end = run.errors.size();
    std::string line = run.errors.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string own = "wyciszak-host: ";
    if (line.compare(0, own.size(), own) == 0) line.erase(0, own.size());
    if (line.compare(0, 8, "plug-in ") == 0) return line;
    if (first.empty() && !line.empty()) first = line;
    at = end + 1;
  }
  if (!first.empty()) return first;
  // Reached only when the errors hold no text; a status the table does not list is given by its
  // number.
  for (const ExitStatus& status : kExitStatuses) {
    if (status.number == run.status) return status.description;
  }
  return "the host ended with status " + std::to_string(run.status);
}

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would
        // compare as negative and be dropped. A carriage return is dropped here too.
        if (static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\n') break;
        out += c;
    }
  }
  return out;
}

// Each call makes a new Verifier, so the log and the count of runs start empty.
int verify(const VerifyOptions& options, VerifySystem& system, std::ostream& out,
           std::ostream& err) {
  Verifier verifier(options, system, out);
  return verifier.run(err);
}
