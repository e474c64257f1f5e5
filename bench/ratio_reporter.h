// A console reporter that, after the run, prints the ratio of one benchmark's time to another's
// for each pair it is given: of the medians when the run is repeated (whether or not the
// repetitions are reported), else of the one run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

/// One ratio to print: its label, and the benchmark names of the measured time and the time it
/// is set against.
struct RatioPair {
  std::string label;
  std::string measured;
  std::string against;
};

/// Prints the table as the console does, then the ratio of each pair under a title.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string title, std::vector<RatioPair> pairs)
      : title_(std::move(title)), pairs_(std::move(pairs)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  double time(const std::string& name);

  std::string title_;
  std::vector<RatioPair> pairs_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> repetitions_;
};
