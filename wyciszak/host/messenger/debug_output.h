// What the plug-in writes as debug output (OutputDebugString), shown in the transcript as lines
// of their own kind, where they came among the host's: `  debug output "<text>"`. A flood is
// cut: at most kShownDebugLines are shown from one end of a call into the plug-in to the next,
// each at most kDebugLineLimit bytes of its text, and the rest is counted in one line as the
// call ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

constexpr unsigned kShownDebugLines = 100;
constexpr std::size_t kDebugLineLimit = 200;

/// The debug output of the plug-in, written to a transcript.
class DebugOutputLines {
 public:
  explicit DebugOutputLines(std::ostream& out) : out_(out) {}
  /// One text the plug-in wrote (Windows-1250); a line end at its end is the line's own.
  void add(std::string_view text);
  /// A call into the plug-in ended: the lines not shown since the last end, counted.
  void callEnded();

 private:
  std::ostream& out_;
  unsigned shown_ = 0;
  uint32_t hidden_ = 0;
};
