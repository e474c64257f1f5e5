#include "wyciszak/host/messenger/scenario_player.h"

#include <cerrno>
#include <cstring>

#include "wyciszak/host/messenger/operation_scope.h"

namespace {

constexpr char kPrompt[] = "wyciszak> ";
constexpr std::string_view kProgramStart = "MZ";

// A line typed to end the input: Ctrl+Z (consoles) or Ctrl+D (terminals), blanks around it.
bool endsInput(const std::string& line) {
  size_t start = 0;
  size_t end = line.size();
  while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) {
    --end;
  }
  return end == start + 1 && (line[start] == '\x1A' || line[start] == '\x04');
}

// The next byte of a file, without taking the file's lock for each: a scenario is read by one
// thread only.
int nextByte(std::FILE* file) {
#ifdef _WIN32
  return _getc_nolock(file);
#else
  return getc_unlocked(file);
#endif
}

// start: what was read of the line.
ScenarioError tooLong(unsigned line, std::string_view start) {
  ScenarioError error;
  error.line = line;
  error.what = "line longer than " + std::to_string(SCENARIO_LINE_LIMIT) + " bytes";
  error.what += lineEndHint(start);
  return error;
}

}  // namespace

int LineReader::get() {
  if (file_ != nullptr && !blocks_) {
    const int c = nextByte(file_);
    if (c == EOF && std::ferror(file_)) {
      error_ = errno;
      failed_ = true;
    }
    return c;
  }
  if (at_ == buffer_.size() && !refill()) return EOF;
  return static_cast<uint8_t>(buffer_[at_++]);
}

bool LineReader::refill() {
  constexpr size_t kChunk = 4096;
  constexpr size_t kFileChunk = 64 * 1024;
  buffer_.resize(file_ != nullptr ? kFileChunk : kChunk);
  at_ = 0;
  long count;
  if (file_ != nullptr) {
    count = static_cast<long>(std::fread(buffer_.data(), 1, buffer_.size(), file_));
    if (count == 0 && std::ferror(file_)) {
      error_ = errno;
      count = -1;
    }
  } else {
    count = read_(context_, buffer_.data(), buffer_.size(), error_);
  }
  buffer_.resize(count > 0 ? static_cast<size_t>(count) : 0);
  if (count < 0) failed_ = true;
  return count > 0;
}

LineReader::Status LineReader::nextFromBlocks(std::string& line) {
  bool any = false;
  for (;;) {
    if (at_ == buffer_.size() && !refill()) return failed_ ? FAILED : any ? LINE : END;
    any = true;
    const char* start = buffer_.data() + at_;
    const size_t available = buffer_.size() - at_;
    const auto* end = static_cast<const char*>(std::memchr(start, '\n', available));
    const size_t count = end != nullptr ? static_cast<size_t>(end - start) : available;
    const size_t room = SCENARIO_LINE_LIMIT - line.size();
    if (count > room) {
      line.append(start, room);
      at_ += room;
      return TOO_LONG;
    }
    line.append(start, count);
    at_ += count;
    if (end != nullptr) {
      ++at_;
      return LINE;
    }
  }
}

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  errno = 0;
  if (file_ == nullptr || blocks_) return nextFromBlocks(line);
  // The bytes gather in a block, which joins the line when full and at the line's end.
  char block[256];
  std::size_t held = 0;
  bool any = false;
  Status status;
  for (;;) {
    const int c = get();
    if (c == EOF) {
      status = failed_ ? FAILED : any ? LINE : END;
      break;
    }
    any = true;
    if (c == '\n') {
      status = LINE;
      break;
    }
    if (line.size() + held == SCENARIO_LINE_LIMIT) {
      status = TOO_LONG;
      break;
    }
    block[held++] = static_cast<char>(c);
    if (held == sizeof block) {
      line.append(block, held);
      held = 0;
    }
  }
  line.append(block, held);
  return status;
}

LineReader::Status LineReader::skipRest() {
  errno = 0;
  for (;;) {
    const int c = get();
    if (c == '\n') return LINE;
    if (c == EOF) return failed_ ? FAILED : END;
  }
}

std::string readFailure(const std::string& what, int error) {
  return "cannot read " + what + ": " + (error != 0 ? std::strerror(error) : "read error");
}

std::string badLine(const std::string& label, const ScenarioError& error) {
  std::string line = label + ':' + std::to_string(error.line) + ": " + error.what;
  if (!error.hint.empty()) line += "; did you mean '" + error.hint + "'?";
  return line;
}

Reading checkScenario(LineReader& in, const std::string& label, std::ostream& err,
                      std::FILE* copy) {
  ScenarioParser parser;
  bool bad = false;
  // One line, command and error for every line, so that their texts keep their room.
  std::string line;
  Command command;
  ScenarioError error;
  for (;;) {
    const LineReader::Status status = in.next(line);
    if (status == LineReader::END) break;
    if (status == LineReader::FAILED) return Reading::FAILED;
    if (parser.line() == 0 && line.compare(0, kProgramStart.size(), kProgramStart) == 0) {
      return Reading::LOOKS_LIKE_DLL;
    }
    if (status == LineReader::TOO_LONG) {
      err << badLine(label, tooLong(parser.line() + 1, line)) << '\n';
      return Reading::BAD_LINES;
    }
    if (copy != nullptr) {
      std::fwrite(line.data(), 1, line.size(), copy);
      std::fputc('\n', copy);
    }
    if (parser.parse(line, command, error) == ScenarioParser::BAD) {
      err << badLine(label, error) << '\n';
      bad = true;
    }
  }
  if (copy != nullptr && std::fflush(copy) != 0) return Reading::FAILED;
  return bad ? Reading::BAD_LINES : Reading::DONE;
}

Reading playScenario(LineReader& in, EmulatedHost& host, const std::string& label,
                     std::ostream& err) {
  ScenarioParser parser;
  host.beginScenario();
  std::string line;
  Command command;
  ScenarioError error;
  for (;;) {
    const LineReader::Status status = in.next(line);
    if (status == LineReader::END) return Reading::DONE;
    if (status == LineReader::FAILED) return Reading::FAILED;
    // The file may have changed since it was checked.
    ScenarioParser::Outcome outcome = ScenarioParser::BAD;
    if (status == LineReader::TOO_LONG) {
      error = tooLong(parser.line() + 1, line);
    } else {
      outcome = parser.parse(line, command, error);
    }
    if (outcome == ScenarioParser::BAD) {
      err << badLine(label, error) << '\n';
      return Reading::BAD_LINES;
    }
    if (outcome == ScenarioParser::NOTHING) continue;
    if (!host.playCommand(command, label)) return Reading::BAD_LINES;
    if (command.kind == Command::QUIT) return Reading::DONE;
  }
}

Reading playInteractively(LineReader& in, EmulatedHost& host, std::ostream& out, std::ostream& err,
                          std::ostream& prompt) {
  const std::string label = "<stdin>";
  ScenarioParser parser;
  host.beginScenario();
  std::string line;
  for (;;) {
    out.flush();
    prompt << kPrompt << std::flush;
    LineReader::Status status;
    {
      const InputWait waiting;
      status = in.next(line);
    }
    if (status == LineReader::TOO_LONG) {
      parser.skipLine();
      err << badLine(label, tooLong(parser.line(), line)) << '\n';
      status = in.skipRest();
      if (status == LineReader::LINE) continue;
    }
    if (status == LineReader::FAILED) return Reading::FAILED;
    if (status == LineReader::END || endsInput(line)) break;
    Command command;
    ScenarioError error;
    const ScenarioParser::Outcome outcome = parser.parse(line, command, error);
    if (outcome == ScenarioParser::BAD) {
      out.flush();
      err << badLine(label, error) << '\n';
      continue;
    }
    if (outcome == ScenarioParser::NOTHING) continue;
    host.playCommand(command, label);
    if (command.kind == Command::QUIT) break;
  }
  prompt << '\n';
  out.flush();
  return Reading::DONE;
}

int playedScenarioStatus(Reading played) {
  switch (played) {
    case Reading::DONE:
      return EXIT_SCENARIO_RAN;
    case Reading::BAD_LINES:
      return EXIT_BAD_SCENARIO;
    default:
      return EXIT_FAILED;
  }
}
