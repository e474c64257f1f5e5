#include "wyciszak/support/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format_cases.h"
#include "wyciszak/support/log.h"
#include "wyciszak/testing/fake_host.h"

namespace {

/// One row of the table: what the host must receive, and how it is written.
struct FormatCase {
  const char* expected;
  const char* call;              // the format and values as the source writes them
  uint32_t (*write)();           // writes the row's log line through gHostApi
  std::size_t (*format)(char*);  // formats the row into a log line's capacity
  void (*reference)(char*);      // the C library's text, cut as a log line is; null where the
                                 // formatter defines the text itself
};

#define WYC_ROW_FORMAT(...) \
  [](char* out) { return formatText(out, LOG_TEXT_CAPACITY, __VA_ARGS__); }
#define WYC_ROW(expected, ...)                                                                \
  {expected, #__VA_ARGS__, [] { return writeLog(__VA_ARGS__); }, WYC_ROW_FORMAT(__VA_ARGS__), \
   [](char* out) { std::snprintf(out, LOG_TEXT_CAPACITY, __VA_ARGS__); }},
#define WYC_OWN(expected, ...)                                                                \
  {expected, #__VA_ARGS__, [] { return writeLog(__VA_ARGS__); }, WYC_ROW_FORMAT(__VA_ARGS__), \
   nullptr},
const FormatCase kCases[] = {WYC_FORMAT_CASES(WYC_ROW, WYC_OWN)};
#undef WYC_ROW
#undef WYC_OWN
#undef WYC_ROW_FORMAT

constexpr char kCanary = '\x5A';

// Every row reaches the host as the table says, in one log request.
TEST(FormatTest, EveryRowReachesTheHostAsWritten) {
  FakeHost host;
  gHostApi = host.api();
  for (const FormatCase& row : kCases) {
    SCOPED_TRACE(row.call);
    host.calls.clear();
    row.write();
    const std::vector<HostCall> sent = host.sent(RQ_LOG);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].texts, std::vector<std::string>{row.expected});
  }
  gHostApi = nullptr;
}

// Every row formatted straight into a log line's buffer between canaries: the text and its
// count as the table says, the terminator within the buffer, nothing written outside it.
TEST(FormatTest, EveryRowStaysBetweenCanaries) {
  constexpr std::size_t kMargin = 16;
  for (const FormatCase& row : kCases) {
    SCOPED_TRACE(row.call);
    char buffer[kMargin + LOG_TEXT_CAPACITY + kMargin];
    std::memset(buffer, kCanary, sizeof buffer);
    char* const out = buffer + kMargin;
    EXPECT_EQ(row.format(out), std::strlen(row.expected));
    EXPECT_STREQ(out, row.expected);
    for (std::size_t i = 0; i < kMargin; ++i) {
      EXPECT_EQ(buffer[i], kCanary) << "before, at " << i;
      EXPECT_EQ(out[LOG_TEXT_CAPACITY + i], kCanary) << "after, at " << i;
    }
  }
}

#ifndef _WIN32
// The table itself against glibc's printf, the reference: a wrong expected text is caught here
// rather than taken on trust.
TEST(FormatTest, RowsAreWhatGlibcPrints) {
  for (const FormatCase& row : kCases) {
    if (row.reference == nullptr) continue;
    SCOPED_TRACE(row.call);
    char text[LOG_TEXT_CAPACITY];
    row.reference(text);
    EXPECT_STREQ(text, row.expected);
  }
}
#endif

#ifndef _WIN32
// Texts longer than a log line, formatted into a buffer that holds them whole, as glibc prints
// them: every digit of the longest expansions (the largest doubles, the smallest with all its
// fraction digits), and texts, padding and zeros past the cut.
TEST(FormatTest, LongTextsAreWholeAndExact) {
  constexpr std::size_t kLong = 2048;
  static const std::string kText(600, 'x');
  struct LongCase {
    const char* call;
    std::size_t (*format)(char*);
    int (*reference)(char*);
  };
  // clang-format off
#define WYC_LONG(...)                                                                    \
  LongCase{#__VA_ARGS__, [](char* out) { return formatText(out, kLong, __VA_ARGS__); }, \
           [](char* out) { return std::snprintf(out, kLong, __VA_ARGS__); }}
  // clang-format on
  const LongCase kLongCases[] = {
      WYC_LONG("%f|%.0f", DBL_MAX, 1.5e308),
      WYC_LONG("%.1074f|%.760e", 4.9406564584124654e-324, 4.9406564584124654e-324),
      WYC_LONG("%.0e %.0e %.0e|%.320e", DBL_MAX, 1.5e308, 9.9e307, 8.98846567431158e307),
      WYC_LONG("%.300f|%.300e", 1.0 / 3, 2.0 / 3),
      WYC_LONG("%s|%-500s|%500s|%.299s", kText.c_str(), "ab", "cd", kText.c_str()),
      WYC_LONG("%0600d|%-+600.3f|", -42, 2.5),
  };
#undef WYC_LONG
  for (const LongCase& row : kLongCases) {
    SCOPED_TRACE(row.call);
    char expected[kLong], text[kLong];
    const int whole = row.reference(expected);
    ASSERT_GT(whole, static_cast<int>(LOG_TEXT_CAPACITY));
    ASSERT_LT(whole, static_cast<int>(kLong));
    EXPECT_EQ(row.format(text), static_cast<std::size_t>(whole));
    EXPECT_STREQ(text, expected);
  }
}
#endif

// The bound: nothing is written outside capacity, the text is always terminated within it
// and the answer counts what was stored; capacities 0, 1, one short, exact and ample.
TEST(FormatTest, StaysWithinItsCapacity) {
  const std::string full = "v=-12.50|ok";
  for (std::size_t capacity :
       {std::size_t{0}, std::size_t{1}, full.size(), full.size() + 1, full.size() + 8}) {
    SCOPED_TRACE(capacity);
    char buffer[32];
    std::memset(buffer, kCanary, sizeof buffer);
    char* const out = buffer + 8;
    const std::size_t stored = formatText(out, capacity, "v=%.2f|%s", -12.5, "ok");
    const std::size_t expected = capacity == 0 ? 0 : std::min(full.size(), capacity - 1);
    EXPECT_EQ(stored, expected);
    if (capacity > 0) {
      EXPECT_EQ(std::string(out), full.substr(0, expected));
    }
    for (const char* at = buffer; at < out; ++at) EXPECT_EQ(*at, kCanary);
    for (const char* at = out + (capacity == 0 ? 0 : expected + 1); at < buffer + sizeof buffer;
         ++at) {
      EXPECT_EQ(*at, kCanary) << "at " << (at - out);
    }
  }
}

// No format is an empty text in any capacity, answered 0; a capacity of 0 is not written.
TEST(FormatTest, NullFormatIsAnEmptyText) {
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
    SCOPED_TRACE(capacity);
    char buffer[24];
    std::memset(buffer, kCanary, sizeof buffer);
    char* const out = buffer + 8;
    EXPECT_EQ(formatText(out, capacity, nullptr), 0u);
    for (std::size_t i = 0; i < sizeof buffer; ++i) {
      const char expected = capacity > 0 && buffer + i == out ? '\0' : kCanary;
      EXPECT_EQ(buffer[i], expected) << "at " << i;
    }
  }
}

// A width far beyond the cut fills the text and stops; later values are not misread.
TEST(FormatTest, HugeFieldsAreCut) {
  char text[16];
  EXPECT_EQ(formatText(text, sizeof text, "%*d", 2000000000, 1), 15u);
  EXPECT_EQ(std::string(text), std::string(15, ' '));
  EXPECT_EQ(formatText(text, sizeof text, "%.2000000000f", 0.5), 15u);
  EXPECT_EQ(std::string(text), "0.5" + std::string(12, '0'));
  EXPECT_EQ(formatText(text, sizeof text, "%*d|%s", -2147483647 - 1, 1, "x"), 15u);
  EXPECT_EQ(std::string(text), "1" + std::string(14, ' '));
}

}  // namespace
