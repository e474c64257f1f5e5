// One run of the emulated host over a scenario: reading it line by line with a bounded line
// length, checking it whole before anything is loaded, playing it, or playing each line as it
// is typed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "wyciszak/host/messenger/emulated_host.h"
#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/verdict/exit_status.h"

/// A scenario's lines, one at a time, none longer than SCENARIO_LINE_LIMIT bytes.
class LineReader {
 public:
  /// How a C stream is read: a byte at a time, so that nothing is taken from it past the line
  /// asked for (input typed or piped at the prompt), or in whole blocks (a scenario read
  /// through, which nothing else reads meanwhile).
  enum Reads { BY_LINE, BY_BLOCK };
  /// A reader of file, from where it stands; the file stays the caller's.
  explicit LineReader(std::FILE* file, Reads reads = BY_LINE)
      : file_(file), blocks_(reads == BY_BLOCK) {}
  /// Reads at most capacity bytes into buffer: their count, 0 at the end of input, or -1 with
  /// error set to an errno value.
  using ReadSome = long (*)(void* context, char* buffer, size_t capacity, int& error);
  /// A reader of what read delivers, for input that is no C stream (a console read as UTF-16).
  LineReader(ReadSome read, void* context) : read_(read), context_(context) {}

  enum Status {
    LINE,      ///< line holds the next line, without its line end
    END,       ///< no more lines
    TOO_LONG,  ///< the line goes on past the limit; line holds its start
    FAILED,    ///< reading failed; error() tells why
  };
  /// The next line, or why there is none.
  Status next(std::string& line);
  /// Reads past the rest of a line that was too long.
  Status skipRest();
  /// The reason of the last failure, as errno says it.
  int error() const { return error_; }

 private:
  /// The next byte, or EOF at the end of input and on a failure (failed_ set).
  int get();
  /// Fills buffer_ anew from the input: false at its end and on a failure (failed_ set).
  bool refill();
  /// next, for input read in blocks: each line's bytes found and taken at once.
  Status nextFromBlocks(std::string& line);

  std::FILE* file_ = nullptr;
  bool blocks_ = true;  ///< file_ read in blocks; input through read_ always is
  ReadSome read_ = nullptr;
  void* context_ = nullptr;
  std::vector<char> buffer_;  ///< what read_ delivered, from at_ on not yet taken
  size_t at_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

/// The line a reader's failure is reported with: "cannot read <what>: <reason>".
std::string readFailure(const std::string& what, int error);
/// A bad line as reported: label:line: what, and the nearest command when there is one.
std::string badLine(const std::string& label, const ScenarioError& error);

/// What came of reading a scenario through.
enum class Reading {
  DONE,            ///< every line read (checked, or played up to a quit)
  BAD_LINES,       ///< some line is bad (each reported), or could not be played
  LOOKS_LIKE_DLL,  ///< the input starts as a Windows program or DLL does
  FAILED,          ///< the input could not be read
};

/// The status of a scenario played: 0 when it ran, 2 for a line that could not be played, 1 when
/// its input could not be read.
int playedScenarioStatus(Reading played);

/// Reads a whole scenario and reports every bad line to err. An over-long line is the last
/// line read. Each line read is written to copy, when there is one, for a second pass.
Reading checkScenario(LineReader& in, const std::string& label, std::ostream& err, std::FILE* copy);
/// Plays a checked scenario, after the scenario's heading; stops at quit and at a line that
/// cannot be played, or that has turned bad since the check, reported to err.
Reading playScenario(LineReader& in, EmulatedHost& host, const std::string& label,
                     std::ostream& err);
/// Plays each line as it is read, prompting on prompt before each; a bad line is reported to
/// err and skipped. Ends at quit, at the end of input and at a line of Ctrl+Z or Ctrl+D alone,
/// which is how a console ends input.
Reading playInteractively(LineReader& in, EmulatedHost& host, std::ostream& out, std::ostream& err,
                          std::ostream& prompt);
