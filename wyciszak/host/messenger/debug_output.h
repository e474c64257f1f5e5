// What the plug-in writes past the host's operations (debug output, its standard output and
// error), shown in the transcript as lines of their own kind among the host's:
// `  debug output "<text>"`, `  standard output "<text>"`. A flood is cut: at most
// kShownDebugLines of a kind are shown from one end of a call into the plug-in to the next,
// each at most kDebugLineLimit bytes of its text, and the rest is counted in one line as the
// call ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class JournalWriter;

constexpr unsigned kShownDebugLines = 100;
constexpr std::size_t kDebugLineLimit = 200;

/// One kind of the plug-in's own output, written to a transcript.
class PluginOutputLines {
 public:
  /// kind names the lines: "debug output", "standard output", ...
  PluginOutputLines(std::ostream& out, const char* kind) : out_(out), kind_(kind) {}
  /// Passes each text on to journal as output of kind kOutputKinds[kind] instead, where the
  /// judge shows it (host/messenger/journal.h).
  void setJournal(JournalWriter* journal, unsigned kind) {
    journal_ = journal, journalKind_ = kind;
  }
  /// One text the plug-in wrote (Windows-1250); a line end at its end is the line's own.
  void add(std::string_view text);
  /// Bytes of a stream the plug-in wrote: each whole line added, the rest kept for the next.
  void addBytes(std::string_view bytes);
  /// What the stream held after its last line end, added as a line of its own.
  void flushPartial();
  /// A call into the plug-in ended: the lines not shown since the last end, counted.
  void callEnded();

 private:
  std::ostream& out_;
  const char* kind_;
  JournalWriter* journal_ = nullptr;
  unsigned journalKind_ = 0;
  bool journaled_ = false;  // a text passed on since the last call's end
  std::string partial_;
  unsigned shown_ = 0;
  uint32_t hidden_ = 0;
};
