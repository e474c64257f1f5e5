// A unified diff of two texts line by line, as `diff -u` prints it, for --expect.
#pragma once

#include <string>

/// The unified diff (three lines of context) that turns `expected` into `actual`, under the
/// two labels; empty when the texts are equal.
std::string unifiedDiff(const std::string& expected, const std::string& actual,
                        const std::string& expectedLabel, const std::string& actualLabel);

/// The transcript with each "loaded <path>" line cut to the plug-in's file name: the full path
/// it is loaded from differs between machines and folders, so an expected transcript names
/// the file only.
std::string withPluginNamesOnly(const std::string& transcript);
