// The log formatter (support/format.h) against the C library's snprintf, in the same program,
// on the same lines with the same values. Each line is formatted from a table of value rows
// drawn once at start (a fixed seed), a different row on each call, so that neither side is
// measured on one value its branches and caches have learnt. The buffer holds the longest line
// whole: both sides do the whole work of every conversion (snprintf does it even into a short
// buffer, to count the characters; the formatter stops at the cut, so a cut line would flatter
// it). Before anything is timed, every row of every line is formatted by both and must give the
// same text, untruncated.
//
// The everyday lines: texts with a count and a percentage, doubles in every form, integers of
// every width. The hard ones: a %s of 200 characters, one %.0e of a double near DBL_MAX (the
// longest exact expansion there is, for one digit), a %f of a double near 10^300 (three hundred
// digits), and sixty such %.0e in one line. Run with repetitions and random interleaving
// (scripts/bench.sh does), the ratio of the medians is printed after the table.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "wyciszak/support/format.h"

namespace {

// Rows of values a line cycles through, and room for the longest line (sixty times 6).
constexpr std::size_t kRows = 64;
constexpr std::size_t kCapacity = 1024;

std::mt19937 gRandom(20270103);

// A whole number in [low, high].
int64_t between(int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(gRandom);
}
// A magnitude spread evenly over the decades from 10^low to 10^high, of either sign when
// signed.
double decades(int low, int high, bool isSigned = false) {
  const double value = std::pow(10.0, std::uniform_real_distribution<double>(low, high)(gRandom));
  return isSigned && between(0, 1) != 0 ? -value : value;
}
// A whole number of up to bits bits, the bit count itself drawn, so that short and long
// values both come.
uint64_t bitsWide(int bits) {
  const int width = static_cast<int>(between(1, bits));
  const uint64_t value = std::uniform_int_distribution<uint64_t>()(gRandom);
  return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
}
// A double whose exponent is the largest there is: from 2^1023 to DBL_MAX.
double nearMax() {
  const uint64_t bits = (uint64_t{0x7FE} << 52) | (bitsWide(52) & ((uint64_t{1} << 52) - 1));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// A text of lowercase letters, dots and digits, of the given length.
std::string textOf(std::size_t length) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz.0123456789";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kLetters[between(0, sizeof kLetters - 2)];
  return text;
}

struct TextsRow {
  std::string who, from;
  int count;
  double share;
};
struct DoublesRow {
  double f, e, g, fixed3, wide, upper;
};
struct IntegersRow {
  int d;
  unsigned u, x, upper;
  long long wide;
  int small;
};
struct LongTextRow {
  std::string text;
};
struct OneDoubleRow {
  double value;
};
struct SixtyRow {
  double v[60];
};

std::vector<TextsRow> textsRows() {
  std::vector<TextsRow> rows(kRows);
  for (TextsRow& row : rows) {
    row = {textOf(between(3, 24)), textOf(between(3, 24)), static_cast<int>(decades(0, 5)),
           std::uniform_real_distribution<double>(0, 100)(gRandom)};
  }
  return rows;
}
std::vector<DoublesRow> doublesRows() {
  std::vector<DoublesRow> rows(kRows);
  for (DoublesRow& row : rows) {
    row = {decades(-3, 6, true), decades(-3, 9),         decades(-6, 6),
           decades(-1, 3),       decades(-30, 30, true), decades(-12, 12)};
  }
  return rows;
}
std::vector<IntegersRow> integersRows() {
  std::vector<IntegersRow> rows(kRows);
  for (IntegersRow& row : rows) {
    const int64_t d = static_cast<int64_t>(bitsWide(31));
    const int64_t wide = static_cast<int64_t>(bitsWide(63));
    row = {static_cast<int>(between(0, 1) != 0 ? -d : d),
           static_cast<unsigned>(bitsWide(32)),
           static_cast<unsigned>(bitsWide(32)),
           static_cast<unsigned>(bitsWide(16)),
           between(0, 1) != 0 ? -wide : wide,
           static_cast<int>(between(-999, 999))};
  }
  return rows;
}
std::vector<LongTextRow> longTextRows() {
  std::vector<LongTextRow> rows(kRows);
  for (LongTextRow& row : rows) row.text = textOf(200);
  return rows;
}
std::vector<OneDoubleRow> nearMaxRows() {
  std::vector<OneDoubleRow> rows(kRows);
  for (OneDoubleRow& row : rows) row.value = nearMax();
  return rows;
}
std::vector<OneDoubleRow> longFixedRows() {
  std::vector<OneDoubleRow> rows(kRows);
  for (OneDoubleRow& row : rows) row.value = decades(299, 301);
  return rows;
}
std::vector<SixtyRow> sixtyRows() {
  std::vector<SixtyRow> rows(kRows);
  for (SixtyRow& row : rows) {
    for (double& value : row.v) value = nearMax();
  }
  return rows;
}

// Calls one side (Call) on each row in turn, into a buffer that holds the line whole.
template <auto Call, typename Row>
void cycle(benchmark::State& state, const std::vector<Row>& rows) {
  char text[kCapacity];
  std::size_t row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Call(text, rows[row]));
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
}

#define WYC_TEN_E "%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e%.0e"
#define WYC_TEN(i)                                                                            \
  r.v[i], r.v[i + 1], r.v[i + 2], r.v[i + 3], r.v[i + 4], r.v[i + 5], r.v[i + 6], r.v[i + 7], \
      r.v[i + 8], r.v[i + 9]

// Each line once: LINE(name, label, its rows, format, values of the row r...).
#define WYC_FORMAT_LINES(LINE)                                                                   \
  LINE(texts, "texts", textsRows(), "%s: %d messages from %s (%.2f%%)", r.who.c_str(), r.count,  \
       r.from.c_str(), r.share)                                                                  \
  LINE(doubles, "doubles", doublesRows(), "%f %e %g %.3f %10.4e %G", r.f, r.e, r.g, r.fixed3,    \
       r.wide, r.upper)                                                                          \
  LINE(integers, "integers", integersRows(), "%d %u %x %08X %lld %5.3d", r.d, r.u, r.x, r.upper, \
       r.wide, r.small)                                                                          \
  LINE(long_text, "%s of 200 characters", longTextRows(), "%s", r.text.c_str())                  \
  LINE(near_max, "%.0e near DBL_MAX", nearMaxRows(), "%.0e", r.value)                            \
  LINE(long_fixed, "%f near 10^300", longFixedRows(), "%f", r.value)                             \
  LINE(sixty_max, "sixty %.0e near DBL_MAX", sixtyRows(),                                        \
       WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E WYC_TEN_E, WYC_TEN(0), WYC_TEN(10),     \
       WYC_TEN(20), WYC_TEN(30), WYC_TEN(40), WYC_TEN(50))

// For each line: its rows, a call of each side on a row, the check that both give the same
// whole text on every row, and the two benchmarks.
#define WYC_LINE(name, label, rows, ...)                                                        \
  const auto kRows_##name = rows;                                                               \
  using Row_##name = decltype(kRows_##name)::value_type;                                        \
  std::size_t format_##name(char* out, const Row_##name& r) {                                   \
    return formatText(out, kCapacity, __VA_ARGS__);                                             \
  }                                                                                             \
  int snprintf_##name(char* out, const Row_##name& r) {                                         \
    return std::snprintf(out, kCapacity, __VA_ARGS__);                                          \
  }                                                                                             \
  bool same_##name() {                                                                          \
    for (const Row_##name& r : kRows_##name) {                                                  \
      char ours[kCapacity], theirs[kCapacity];                                                  \
      const std::size_t stored = format_##name(ours, r);                                        \
      const int whole = snprintf_##name(theirs, r);                                             \
      if (whole < 0 || static_cast<std::size_t>(whole) >= kCapacity ||                          \
          stored != static_cast<std::size_t>(whole) || std::strcmp(ours, theirs) != 0) {        \
        std::fprintf(stderr, "%s: the formatter gives \"%s\", snprintf \"%s\"\n", label, ours,  \
                     theirs);                                                                   \
        return false;                                                                           \
      }                                                                                         \
    }                                                                                           \
    return true;                                                                                \
  }                                                                                             \
  void BM_Format_##name(benchmark::State& state) { cycle<format_##name>(state, kRows_##name); } \
  void BM_Snprintf_##name(benchmark::State& state) {                                            \
    cycle<snprintf_##name>(state, kRows_##name);                                                \
  }                                                                                             \
  BENCHMARK(BM_Format_##name);                                                                  \
  BENCHMARK(BM_Snprintf_##name);
WYC_FORMAT_LINES(WYC_LINE)
#undef WYC_LINE

#define WYC_PAIR(name, label, ...) {label, "BM_Format_" #name, "BM_Snprintf_" #name},
const std::vector<RatioPair> kPairs = {WYC_FORMAT_LINES(WYC_PAIR)};
#undef WYC_PAIR

#define WYC_SAME(name, ...) &same_##name,
bool (*const kChecks[])() = {WYC_FORMAT_LINES(WYC_SAME)};
#undef WYC_SAME

}  // namespace

int main(int argc, char** argv) {
  for (bool (*same)() : kChecks) {
    if (!same()) return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("formatter time / snprintf time per line", kPairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
