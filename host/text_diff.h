// A unified diff of two texts line by line, as `diff -u` prints it, for --expect.
#pragma once

#include <string>

/// The unified diff (three lines of context) that turns `expected` into `actual`, under the
/// two labels; empty when the texts are equal.
std::string unifiedDiff(const std::string& expected, const std::string& actual,
                        const std::string& expectedLabel, const std::string& actualLabel);
