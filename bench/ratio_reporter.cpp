#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Aggregates carry the benchmark's name with a suffix; the function name has none.
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedCPUTime();
    } else {
      repetitions_[name].push_back(run.GetAdjustedCPUTime());
    }
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%s (%s):\n", title_.c_str(),
              medians_.empty() ? "one run" : "medians of the repetitions");
  for (const RatioPair& pair : pairs_) {
    const double measured = time(pair.measured);
    const double against = time(pair.against);
    if (measured > 0 && against > 0) {
      std::printf("  %-40s %.2f\n", pair.label.c_str(), measured / against);
    }
  }
}

// The median a repeated run reported, else the median of the runs seen (one, unrepeated).
double RatioReporter::time(const std::string& name) {
  const auto median = medians_.find(name);
  if (median != medians_.end()) return median->second;
  std::vector<double>& times = repetitions_[name];
  if (times.empty()) return 0;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}
