#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>

#include "wyciszak/host/messenger/scenario_player.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#include "wyciszak/host/tests/host_fixture.h"

namespace {

using host_test::fileWith;

uint32_t WYC_STDCALL silentPlugin(const RequestHeader*) { return 0; }

std::string contentOf(std::FILE* file) {
  std::rewind(file);
  std::string content;
  for (int c = std::getc(file); c != EOF; c = std::getc(file))
    content.push_back(static_cast<char>(c));
  return content;
}

// Lines come out whole and without their end, whatever bytes they hold, up to the bound; a
// longer line is refused at the bound, not read into memory to its end; byte by byte and in
// blocks alike (a block ends inside the long lines).
TEST(LineReader, ReadsLinesUpToTheBound) {
  const std::string atBound(SCENARIO_LINE_LIMIT, 'a');
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    LineReader::Status last;
  };
  const Case cases[] = {
      {"plain", "a\nb c\n", {"a", "b c"}, LineReader::END},
      {"no last line end", "a\n\nb", {"a", "", "b"}, LineReader::END},
      {"carriage return kept for the parser", "a\r\n", {"a\r"}, LineReader::END},
      {"zero byte inside", std::string("a\0b\n", 4), {std::string("a\0b", 3)}, LineReader::END},
      {"exactly the bound", atBound + "\nb\n", {atBound, "b"}, LineReader::END},
      {"one past the bound", "x\n" + atBound + "a\nb\n", {"x"}, LineReader::TOO_LONG},
  };
  for (const LineReader::Reads reads : {LineReader::BY_LINE, LineReader::BY_BLOCK})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (reads == LineReader::BY_BLOCK ? ", in blocks" : ""));
      std::FILE* file = fileWith(c.input);
      LineReader reader(file, reads);
      std::string line;
      for (const std::string& expected : c.lines) {
        ASSERT_EQ(reader.next(line), LineReader::LINE);
        EXPECT_EQ(line, expected);
      }
      EXPECT_EQ(reader.next(line), c.last);
      if (c.last == LineReader::TOO_LONG) {
        EXPECT_EQ(line.size(), SCENARIO_LINE_LIMIT);
        EXPECT_EQ(reader.skipRest(), LineReader::LINE);
        ASSERT_EQ(reader.next(line), LineReader::LINE);
        EXPECT_EQ(line, "b");
      }
      std::fclose(file);
    }
}

// A stream that cannot be read is a failure, never an empty scenario.
TEST(LineReader, ReportsAStreamThatCannotBeRead) {
  EXPECT_EQ(readFailure("standard input", 0), "cannot read standard input: read error");
  EXPECT_EQ(readFailure("x", EISDIR).rfind("cannot read x: ", 0), 0u);
  const char* path = "session_test_write_only.tmp";
#ifdef _WIN32
  // msvcrt ends a read of a stream opened for writing without an error; a stream opened for
  // reading over a descriptor opened for writing only fails the read (EBADF).
  std::FILE* file =
      _fdopen(_open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IWRITE), "rb");
#else
  std::FILE* file = std::fopen(path, "wb");
#endif
  ASSERT_NE(file, nullptr);
  LineReader reader(file);
  std::string line;
  EXPECT_EQ(reader.next(line), LineReader::FAILED);
  LineReader inBlocks(file, LineReader::BY_BLOCK);
  EXPECT_EQ(inBlocks.next(line), LineReader::FAILED);
  std::fclose(file);
  std::remove(path);
}

// Input that arrives in pieces (a console's reads): a line split between reads comes out
// whole, an over-long one is skipped across reads, and a failed read is a failure with its
// reason, not the end of input.
TEST(LineReader, ReadsLinesFromPieces) {
  struct Pieces {
    std::vector<std::string> pieces;
    size_t next = 0;
    int failure = 0;  // after the pieces: 0 for the end of input, else this errno
    size_t into = 0;  // of the piece under way, what was delivered
    // A piece longer than the reader takes comes over several reads.
    static long read(void* context, char* buffer, size_t capacity, int& error) {
      auto& self = *static_cast<Pieces*>(context);
      if (self.next == self.pieces.size()) {
        error = self.failure;
        return self.failure != 0 ? -1 : 0;
      }
      const std::string& piece = self.pieces[self.next];
      const size_t count = piece.copy(buffer, capacity, self.into);
      self.into += count;
      if (self.into == piece.size()) ++self.next, self.into = 0;
      return static_cast<long>(count);
    }
  };
  Pieces source{{"con", "tact a 1 2\r\nmes", "sage a hej\n", std::string(SCENARIO_LINE_LIMIT, 'x'),
                 "yz\nquit"}};
  LineReader reader(&Pieces::read, &source);
  std::string line;
  ASSERT_EQ(reader.next(line), LineReader::LINE);
  EXPECT_EQ(line, "contact a 1 2\r");
  ASSERT_EQ(reader.next(line), LineReader::LINE);
  EXPECT_EQ(line, "message a hej");
  EXPECT_EQ(reader.next(line), LineReader::TOO_LONG);
  EXPECT_EQ(reader.skipRest(), LineReader::LINE);
  ASSERT_EQ(reader.next(line), LineReader::LINE);
  EXPECT_EQ(line, "quit");
  EXPECT_EQ(reader.next(line), LineReader::END);

  Pieces failing{{"a\nb"}, 0, EIO};
  LineReader broken(&Pieces::read, &failing);
  ASSERT_EQ(broken.next(line), LineReader::LINE);
  EXPECT_EQ(broken.next(line), LineReader::FAILED);
  EXPECT_EQ(broken.error(), EIO);
}

// The check reads the whole scenario and reports every bad line, the nearest command for an
// unknown one; it stops at an over-long line and at a DLL given as the scenario; each line it
// read is copied for the second pass.
TEST(CheckScenario, ReportsEveryBadLineAndCopiesTheLines) {
  struct Case {
    const char* name;
    std::string input;
    Reading outcome;
    const char* errors;
  };
  const Case cases[] = {
      {"good", "contact jan 1 j\n# note\ntree", Reading::DONE, ""},
      {"every bad line", "tre\ncontact jan 1 j\nignore ewa on\nmessage jan hej\nlog on\n",
       Reading::BAD_LINES,
       "s.txt:1: unknown command 'tre'; did you mean 'tree'?\n"
       "s.txt:3: unknown contact 'ewa'\n"
       "s.txt:5: log: expected log on|off <level>\n"},
      {"over-long line ends the check",
       "bogus\n" + std::string(SCENARIO_LINE_LIMIT + 1, 'x') + "\nbogus\n", Reading::BAD_LINES,
       "s.txt:1: unknown command 'bogus'\ns.txt:2: line longer than 65536 bytes\n"},
      {"bare CR line ends, over-long as one line",
       [] {
         std::string lines;
         while (lines.size() <= SCENARIO_LINE_LIMIT) lines += "from 1 x hello\r";
         return lines;
       }(),
       Reading::BAD_LINES,
       "s.txt:1: line longer than 65536 bytes; a CR (\\x0D) without LF inside the line: the "
       "file's lines seem to end in bare CRs (old Mac); save it with LF or CR LF line ends\n"},
      {"a DLL", std::string("MZ\x90\0\3\0\0\0\n", 9), Reading::LOOKS_LIKE_DLL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* file = fileWith(c.input);
    std::FILE* copy = host_test::temporaryFile();
    LineReader reader(file);
    std::ostringstream err;
    EXPECT_EQ(checkScenario(reader, "s.txt", err, copy), c.outcome);
    EXPECT_EQ(err.str(), c.errors);
    if (c.outcome == Reading::DONE) {
      EXPECT_EQ(contentOf(copy), c.input + "\n");
    }
    std::fclose(copy);
    std::fclose(file);
  }
}

// A checked scenario plays to its end, or to quit, or to a line that cannot be played.
TEST(PlayScenario, PlaysToTheEndOrToQuit) {
  struct Case {
    const char* input;
    Reading outcome;
    const char* last;
    bool tablesPlayed;
  };
  const Case cases[] = {
      {"tree\ntables\n", Reading::DONE, "[2] tables", true},
      {"tree\nquit\ntables\n", Reading::DONE, "[2] quit", false},
      {"tree\nnotice on\ntables\n", Reading::BAD_LINES, "[2] notice on", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::ostringstream out;
    std::ostringstream err;
    EmulatedHost host(&silentPlugin, out, err, false);
    std::FILE* file = fileWith(c.input);
    LineReader reader(file);
    EXPECT_EQ(playScenario(reader, host, "s.txt", err), c.outcome);
    const std::string transcript = out.str();
    EXPECT_EQ(transcript.rfind("== scenario\n", 0), 0u);
    EXPECT_NE(transcript.find(c.last), std::string::npos);
    EXPECT_EQ(transcript.find("tables\n  configuration") != std::string::npos, c.tablesPlayed);
    std::fclose(file);
  }
}

// Typed lines are played one by one; a bad one is reported and skipped; quit, the end of
// input and a line of Ctrl+Z or Ctrl+D each end the run, and nothing after them is played.
TEST(PlayInteractively, PlaysEachLineAndSkipsBadOnes) {
  const char* enders[] = {"quit\n", "\x1A\n", "\x04\n", " \x1A \r\n", ""};
  for (const char* ender : enders) {
    SCOPED_TRACE(testing::PrintToString(std::string(ender)));
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream prompt;
    EmulatedHost host(&silentPlugin, out, err, false);
    const std::string after = *ender != '\0' ? "contact ewa 2 e\n" : "";
    std::FILE* file = fileWith(std::string("contact jan 1 j\nbogus\n\ncontact jan 1 j\ntables\n") +
                               ender + after);
    LineReader reader(file);
    EXPECT_EQ(playInteractively(reader, host, out, err, prompt), Reading::DONE);
    const std::string transcript = out.str();
    EXPECT_NE(transcript.find("[1] contact jan 1 j\n"), std::string::npos);
    EXPECT_NE(transcript.find("[5] tables\n"), std::string::npos);
    EXPECT_EQ(transcript.find("ewa"), std::string::npos);
    EXPECT_EQ(err.str(),
              "<stdin>:2: unknown command 'bogus'\n"
              "<stdin>:4: contact 'jan' is defined already, on line 1\n");
    EXPECT_EQ(prompt.str().find("wyciszak> "), 0u);
    std::fclose(file);
  }
}

// An over-long typed line is reported and skipped; the lines after it keep their numbers.
TEST(PlayInteractively, SkipsAnOverLongLine) {
  std::ostringstream out;
  std::ostringstream err;
  std::ostringstream prompt;
  EmulatedHost host(&silentPlugin, out, err, false);
  std::FILE* file = fileWith(std::string(SCENARIO_LINE_LIMIT + 5, 'x') + "\ntree\n");
  LineReader reader(file);
  EXPECT_EQ(playInteractively(reader, host, out, err, prompt), Reading::DONE);
  EXPECT_EQ(err.str(), "<stdin>:1: line longer than 65536 bytes\n");
  EXPECT_NE(out.str().find("[2] tree\n"), std::string::npos);
  std::fclose(file);
}

}  // namespace
