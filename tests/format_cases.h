// The log formatter's cases, written once for every place that runs them: the unit tests (which
// also hold each row against the C library's printf on Linux) and the format test plug-in,
// which formats each row inside a DLL built as plug-ins are.
//
// WYC_FORMAT_CASES(ROW, OWN) expands to one ROW(expected, format, values...) per case that
// prints what glibc's printf prints, and one OWN(expected, format, values...) per case that
// the formatter defines itself (support/format.h). The texts are what the host receives: cut
// to 254 characters. Some rows are formats that a compiler warns about on purpose: format
// warnings are off for the rest of a unit that includes this.
#pragma once

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

#define WYC_TEN_ZEROS "0000000000"
#define WYC_FIFTY_ZEROS WYC_TEN_ZEROS WYC_TEN_ZEROS WYC_TEN_ZEROS WYC_TEN_ZEROS WYC_TEN_ZEROS
#define WYC_TEN_SPACES "          "
#define WYC_FIFTY_SPACES WYC_TEN_SPACES WYC_TEN_SPACES WYC_TEN_SPACES WYC_TEN_SPACES WYC_TEN_SPACES
// 250 characters: five fifties.
#define WYC_ZEROS_250 \
  WYC_FIFTY_ZEROS WYC_FIFTY_ZEROS WYC_FIFTY_ZEROS WYC_FIFTY_ZEROS WYC_FIFTY_ZEROS
#define WYC_SPACES_250 \
  WYC_FIFTY_SPACES WYC_FIFTY_SPACES WYC_FIFTY_SPACES WYC_FIFTY_SPACES WYC_FIFTY_SPACES
#define WYC_TEN_XS "xxxxxxxxxx"
#define WYC_FIFTY_XS WYC_TEN_XS WYC_TEN_XS WYC_TEN_XS WYC_TEN_XS WYC_TEN_XS
#define WYC_XS_250 WYC_FIFTY_XS WYC_FIFTY_XS WYC_FIFTY_XS WYC_FIFTY_XS WYC_FIFTY_XS
// 300 characters, terminated: longer than the cut.
#define WYC_XS_300 WYC_XS_250 WYC_FIFTY_XS

/// 300 characters with no terminator: a block of a message that a conversion may read only as
/// far as it prints. Each unit holds its own copy (not an inline variable, which the sanitizer
/// leaves unguarded), so that under AddressSanitizer a read past it is reported.
struct UnterminatedText {
  char text[300];
  constexpr UnterminatedText() : text() {
    for (char& c : text) c = 'x';
  }
};
constexpr UnterminatedText kUnterminated{};

// clang-format off
#define WYC_FORMAT_CASES(ROW, OWN)                                                                 \
  /* integers and their conversions */                                                             \
  ROW("-42|17|4000000000", "%d|%i|%u", -42, 17, 4000000000u)                                       \
  ROW("ff|FF|17|0xff|0XFF|021", "%x|%X|%o|%#x|%#X|%#o", 255u, 255u, 15u, 255u, 255u, 17u)          \
  ROW("0|0|", "%#x|%#o|%.0o", 0u, 0u, 0u)                                                          \
  ROW("-2147483648|2147483647|4294967295", "%d|%d|%u", (-2147483647 - 1), 2147483647,              \
      4294967295u)                                                                                 \
  ROW("A|%|txt|%", "%c|%%|%s|%5%", 'A', "txt")                                                     \
  /* flags */                                                                                      \
  ROW("3    |+3| 3|-0003|+0003| 0003", "%-5d|%+d|% d|%05d|%+05d|% 05d", 3, 3, 3, -3, 3, 3)         \
  ROW("5    |5    |+5|5|5", "%0-5d|%-05d|%+ d|%+u|% u", 5, 5, 5, 5u, 5u)                           \
  ROW("010|  010|0x0001f|  0X1F", "%#.3o|%#5o|%#.5x|%#6X", 8u, 8u, 31u, 31u)                       \
  ROW("5|a|   ab|    x", "%#d|%#c|%05s|%05c", 5, 'a', "ab", 'x')                                   \
  ROW("1234567", "%'d", 1234567)                                                                   \
  /* widths and precisions, also from the values */                                                \
  ROW("007|    -007|007     |     007", "%.3d|%8.3d|%-8.3d|%08.3d", 7, -7, 7, 7)                   \
  ROW("||     |0", "%.0d|%.0x|%5.0d|%#.0o", 0, 0u, 0, 0u)                                          \
  ROW("    42|42    |0007|    3.14", "%*d|%-*d|%.*d|%*.*f", 6, 42, 6, 42, 4, 7, 8, 2, 3.14159)     \
  ROW("42    |42|1    |1.500000", "%*d|%.*d|%-*d|%.*f", -6, 42, -1, 42, -5, 1, -1, 1.5)            \
  ROW("abc|        ab|ab        |    a|", "%.3s|%10s|%-10s|%5.1s|%.0s", "abcdef", "ab", "ab",      \
      "abc", "abc")                                                                                \
  /* texts read four characters a round: ending at each place of a round, or cut there */          \
  ROW("|a|abcd|abcde|abcdefg|abcd|abcde|abcdefgh|abc|ab  |",                                       \
      "%s|%s|%s|%s|%s|%.4s|%.5s|%.8s|%-3s|%-4s|", "", "a", "abcd", "abcde", "abcdefg",             \
      "abcdefgh", "abcdefgh", "abcdefghi", "abc", "ab")                                            \
  /* length modifiers */                                                                           \
  ROW("44|44|-56|127|ff", "%hhd|%hhu|%hhd|%hhd|%hhx", 300, 300, 200, -129, 0x1ff)                  \
  ROW("4464|4464|32767|ffff", "%hd|%hu|%hd|%hx", 70000, 70000, -32769, 0x1ffff)                    \
  ROW("-5|5|ffffffff", "%ld|%lu|%lx", -5L, 5UL, 4294967295UL)                                      \
  ROW("-9000000000|18000000000000000000|123456789abc",                                             \
      "%lld|%llu|%llx", -9000000000LL, 18000000000000000000ULL, 0x123456789abcULL)                 \
  ROW("-9223372036854775808|9223372036854775807", "%lld|%lld",                                     \
      (-9223372036854775807LL - 1), 9223372036854775807LL)                                         \
  ROW("7|-7|-8|18446744073709551615|-9|7", "%zu|%zd|%jd|%ju|%td|%tu", sizeof(int[7]) / 4,          \
      static_cast<decltype(sizeof 0)>(-7), static_cast<long long>(-8),                             \
      static_cast<unsigned long long>(-1), static_cast<decltype((char*)0 - (char*)0)>(-9),         \
      static_cast<decltype((char*)0 - (char*)0)>(7))                                               \
  ROW("5|6|7", "%Ld|%Lu|%qd", 5LL, 6ULL, 7LL)                                                      \
  /* pointers and null texts */                                                                    \
  ROW("0x1234|    0x1234|0x1234    |+0x12|0x000012", "%p|%10p|%-10p|%+p|%.6p",                     \
      reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234),                            \
      reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x12),                              \
      reinterpret_cast<void*>(0x12))                                                               \
  ROW("(nil)|   (nil)|(nil)   ", "%p|%8p|%-8p", static_cast<void*>(nullptr),                       \
      static_cast<void*>(nullptr), static_cast<void*>(nullptr))                                    \
  ROW("(null)|    (null)|(null)|", "%s|%10s|%.6s|%.5s", static_cast<const char*>(nullptr),         \
      static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),                        \
      static_cast<const char*>(nullptr))                                                           \
  /* fixed point, with its rounding: ties to even on the exact value */                            \
  ROW("1.500000|1.5|2|1.00", "%f|%.1f|%.0f|%.2f", 1.5, 1.5, 2.5, 1.005)                            \
  ROW("0|2|4|0.2|0.12|0.38|0.62", "%.0f|%.0f|%.0f|%.1f|%.2f|%.2f|%.2f", 0.5, 1.5, 3.5, 0.25,       \
      0.125, 0.375, 0.625)                                                                         \
  ROW("0.1|0.1|2.67|1|0", "%.1f|%.1f|%.2f|%.0f|%.0f", 0.05, 0.15, 2.675, 0.5000000001, 1e-10)      \
  ROW("10.0|0.000000|100000000000000000000.000000", "%.1f|%f|%f", 9.96, 0.0000005, 1e20)           \
  ROW("    3.14|3.14    |+3.14| 3.14|-0003.14|+3.142  |+3.     ",                                  \
      "%8.2f|%-8.2f|%+.2f|% .2f|%08.2f|%-+08.3f|%+-#8.0f", 3.14159, 3.14159, 3.14159, 3.14159,     \
      -3.14159, 3.14159, 3.0)                                                                      \
  ROW("0.10000000000000000555|0.333333333333333", "%.20f|%.15f", 0.1, 1.0 / 3)                     \
  /* the largest double: its 309 digits, cut */                                                    \
  ROW("179769313486231570814527423731704356798070567525844996598917476803157260780028538760"       \
      "589558632766878171540458953514382464234321326889464182768467546703537516986049910576"       \
      "551282076245490090389328944075868508455133942304583236903222948165808559332123348274"       \
      "79", "%f", 1.7976931348623157e308)                                                          \
  /* exponent form */                                                                              \
  ROW("1.234568e+04|1.235e+04|1.230000E-04|5e+10|2e+00|4e+00", "%e|%.3e|%E|%.0e|%.0e|%.0e",        \
      12345.678, 12345.678, 0.000123, 5e10, 2.5, 3.5)                                              \
  ROW("1.000e+01|1.0e+01|1.000000e-300|1.797693e+308|4.940656e-324", "%.3e|%.1e|%e|%e|%e",         \
      9.9996, 9.96, 1e-300, 1.7976931348623157e308, 5e-324)                                        \
  ROW("-001.500000e+00|1.500000e+00   |-1.230e-04|1.500000E-07", "%015e|%-15e|%-+10.3e|%E", -1.5,  \
      1.5, -0.000123, 1.5e-7)                                                                      \
  ROW("3.33333333333333314829616256247390992939472198486328125000e-01", "%.56e", 1.0 / 3)          \
  /* shortest form */                                                                              \
  ROW("0.0001|1e-05|123456|1.23457e+06|1E-10", "%g|%g|%g|%g|%G", 0.0001, 0.00001, 123456.0,        \
      1234567.0, 1e-10)                                                                            \
  ROW("100|3.14|1.00000|0.5|1e+100|100.", "%g|%.3g|%#g|%.0g|%g|%#.3g", 100.0, 3.14159, 1.0,        \
      0.5, 1e100, 100.0)                                                                           \
  ROW("10|99999.9|1e+04|0.000999|1e+02|0.99", "%g|%g|%.3g|%.3g|%.1g|%.2g", 9.9999995, 99999.95,    \
      9995.0, 0.0009995, 95.0, 0.995)                                                              \
  ROW("00000001.5|0001.50000|  +1.2e+04|1e+15|1E+16", "%010g|%#010g|%+ 10.2g|%g|%G", 1.5, 1.5,     \
      12345.0, 1e15, 1e16)                                                                         \
  ROW("0.1428571429|0.10000000000000001|2.22507e-308", "%.10g|%.17g|%g", 1.0 / 7, 0.1,             \
      2.2250738585072014e-308)                                                                     \
  ROW("1.500000|2.500000e+00", "%Lf|%Le", 1.5L, 2.5L)                                              \
  /* zero, negative zero, NaN and infinity */                                                      \
  ROW("0.000000|0.000000e+00|0|0.00000|0|0e+00", "%f|%e|%g|%#g|%.0g|%.0e", 0.0, 0.0, 0.0, 0.0,     \
      0.0, 0.0)                                                                                    \
  ROW("-0.000000|-0.000000e+00|-0|-0", "%f|%e|%g|%.0f", -0.0, -0.0, -0.0, -0.0)                    \
  ROW("nan|NAN|nan|NAN|nan|-NAN", "%f|%F|%e|%E|%g|%G", __builtin_nan(""), __builtin_nan(""),       \
      __builtin_nan(""), __builtin_nan(""), __builtin_nan(""), -__builtin_nan(""))                 \
  ROW("inf|INF|-inf|INF|-inf|-INF", "%f|%F|%e|%E|%g|%G", __builtin_inf(), __builtin_inf(),         \
      -__builtin_inf(), __builtin_inf(), -__builtin_inf(), -__builtin_inf())                       \
  ROW("  inf|inf   |+inf|  inf|      -inf| inf", "%5f|%-6f|%+f|%05f|%010e|% g",                    \
      __builtin_inf(), __builtin_inf(), __builtin_inf(), __builtin_inf(), -__builtin_inf(),        \
      __builtin_inf())                                                                             \
  /* the cut: a text of 254 characters arrives whole, a longer one as its first 254 */             \
  ROW(WYC_SPACES_250 "   x", "%254s", "x")                                                         \
  ROW(WYC_SPACES_250 "    ", "%255s", "x")                                                         \
  ROW("-" WYC_ZEROS_250 "000", "%0255d|", -7)                                                      \
  ROW("0." WYC_ZEROS_250 "00", "%.400f", 1e-300)                                                   \
  ROW("ab" WYC_ZEROS_250 "00", "ab%0*d", 100000, 5)                                                \
  ROW(WYC_XS_250 "xxxx", "%s", WYC_XS_300)                                                         \
  ROW("<" WYC_XS_250 "xxx", "<%.300s>", kUnterminated.text)                                        \
  ROW("  x|" WYC_XS_250, "%3.1s|%.*s", kUnterminated.text, 300, kUnterminated.text)               \
  ROW("xxxxxxxxxx|  xxx|    x", "%.10s|%5.3s|%*.*s", kUnterminated.text, kUnterminated.text, 5, 1, \
      kUnterminated.text)                                                                          \
  /* what the formatter defines itself */                                                          \
  OWN("a%yb|a%5yb|%ls|%lc|%a|%A|%S|%C|-2", "a%yb|a%5yb|%ls|%lc|%a|%A|%S|%C|%d", L"x",              \
      L'x', 1.0, 1.0, L"x", L'x', -2)                                                              \
  OWN("1 |2", "%d %n|%d", 1, static_cast<int*>(nullptr), 2)                                        \
  OWN("end %", "end %")                                                                            \
  OWN("end %-5.2l", "end %-5.2l")                                                                  \
  /* no terminator within the cut: the text is read only as far as it is printed */               \
  OWN(WYC_XS_250 "xxxx", "%s", kUnterminated.text)                                                 \
  OWN("ab" WYC_XS_250 "xx", "ab%s%s", kUnterminated.text, kUnterminated.text)                      \
  OWN(WYC_SPACES_250 "xxxx", "%254.4s", kUnterminated.text)                                        \
  /* no format: an empty line */                                                                   \
  OWN("", static_cast<const char*>(nullptr))
// clang-format on
