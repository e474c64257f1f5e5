// The log formatter (support/format.h) against the C library's snprintf on the same lines, in
// the same program, into a buffer as large as a log line's: a line of texts and a percentage, one
// of doubles in every form, one of integers, and one of sixty of the largest double (the longest
// exact expansion there is). Run with repetitions and random interleaving (scripts/bench.sh
// does), the ratio of the medians is printed after the table.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "wyciszak/support/format.h"
#include "wyciszak/support/log.h"

// The last line is cut on purpose, as a long log line is.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {

#define WYC_TEN_E "%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e"
#define WYC_TEN_MAX \
  DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX

// Each line once, as a format and its values; LINE(name, format, values...).
#define WYC_FORMAT_LINES(LINE)                                                                 \
  LINE(texts, "%s: %d messages from %s (%.2f%%)", "jan.kowalski", 17, "anna.nowak", 42.857)    \
  LINE(doubles, "%f %e %g %.3f %10.4e %G", 3.14159265, 12345.678, 0.000123456, 2.675, 6.02e23, \
       1e-10)                                                                                  \
  LINE(integers, "%d %u %x %08X %lld %5.3d", -42, 4000000000u, 0xdeadbeefu, 0xbeefu,           \
       -9000000000123LL, 7)                                                                    \
  LINE(sixty_max, WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E, WYC_TEN_MAX,    \
       WYC_TEN_MAX, WYC_TEN_MAX, WYC_TEN_MAX, WYC_TEN_MAX, WYC_TEN_MAX)

#define WYC_LINE(name, ...)                                                    \
  void BM_Format_##name(benchmark::State& state) {                             \
    char text[LOG_TEXT_CAPACITY];                                              \
    for (auto _ : state) {                                                     \
      benchmark::DoNotOptimize(formatText(text, sizeof text, __VA_ARGS__));    \
      benchmark::ClobberMemory();                                              \
    }                                                                          \
  }                                                                            \
  void BM_Snprintf_##name(benchmark::State& state) {                           \
    char text[LOG_TEXT_CAPACITY];                                              \
    for (auto _ : state) {                                                     \
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, __VA_ARGS__)); \
      benchmark::ClobberMemory();                                              \
    }                                                                          \
  }                                                                            \
  BENCHMARK(BM_Format_##name);                                                 \
  BENCHMARK(BM_Snprintf_##name);
WYC_FORMAT_LINES(WYC_LINE)
#undef WYC_LINE

#define WYC_PAIR(name, format, ...) {format, "BM_Format_" #name, "BM_Snprintf_" #name},
const std::vector<RatioPair> kPairs = {WYC_FORMAT_LINES(WYC_PAIR)};
#undef WYC_PAIR

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<RatioPair> pairs = kPairs;
  pairs.back().label = "sixty %.0e of DBL_MAX";
  RatioReporter reporter("formatter time / snprintf time per line", pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
