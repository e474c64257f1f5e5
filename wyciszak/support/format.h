/// @file
/// Formatting a printf-style text into a bounded buffer, by the library's own code: nothing of
/// a C runtime, no locale, no lock and no state, so that it works the same in any plug-in DLL,
/// on any thread, and gives the same text on every target. The text is the one glibc's printf
/// gives in the C locale. It is what a plug-in uses in place of the C library's `snprintf`,
/// `sprintf` and `vsnprintf`, which a plug-in's build refuses; writeLog (support/log.h) formats
/// with it too.
///
///     char line[64];
///     formatText(line, sizeof line, "%s wrote %u messages", sender, count);
///
/// Known: the conversions `d i u o x X c s p f F e E g G` and `%%`; the flags `- + space # 0`
/// (and `'`, accepted and ignored: no grouping, as in the C locale); widths and precisions as
/// numbers or `*`; the length modifiers `hh h l ll j z t` (and `q`, `L` as `ll` for integers;
/// `L` for floating point takes a long double and prints it as the nearest double).
/// Floating-point values are printed exactly: every digit of a double's value is correct, ties
/// round to even, NaN and infinity print as `nan` and `inf` (`NAN` and `INF` for `F E G`), a
/// null `%s` as `(null)` and a null `%p` as `(nil)`.
///
/// A `%s` text is read no further than it is printed: up to the precision, and never past the
/// cut unless a width reaches past it (how much padding goes before the text depends on its
/// length, which is then read up to the width). A text need not be terminated within what is
/// read.
///
/// No format (a null pointer) is an empty text: nothing but the terminator is stored and the
/// answer is 0; `writeLog(nullptr)` and `writeLogAt(level, nullptr)` send the host an empty log
/// line. A null out stores nothing and answers 0.
///
/// Not known, and defined so that no value lands in the wrong conversion and nothing crashes:
/// - `%n` stores nothing; its pointer is taken and ignored.
/// - `%a %A`, `%lc %C` and `%ls %S` print as written (`"%a"`, `"%ls"`) and take their value.
/// - any other conversion character prints as written from its `%` on and takes no value, as
///   glibc does (`"%y"` prints `%y`); a format that ends inside a conversion prints it as
///   written.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "wyciszak/protocol/callconv.h"

/// Formats format with args into out: at most capacity - 1 characters and a terminator (nothing
/// for capacity 0); answers the number of characters stored. A longer text is cut. The form
/// for a function of the plug-in's own that takes `...` and hands on its va_list.
std::size_t formatTextV(char* out, std::size_t capacity, const char* format, va_list args);
/// formatTextV with the values given in the call: formats format into out, at most capacity - 1
/// characters and a terminator, and answers the number of characters stored; a longer text is
/// cut. The compiler checks the values against the format, as for printf.
std::size_t formatText(char* out, std::size_t capacity, const char* format, ...)
    WYC_LOG_FORMAT(3, 4);
