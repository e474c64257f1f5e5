// The transcript's buffer: what reaches the sink and when, whole lines before a report, and a
// sink that fails.
#include "host/output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Keeps what is written; fails every write from the given one on (counted from 1).
class RecordingSink : public OutputSink {
 public:
  explicit RecordingSink(int failFrom = 0) : failFrom_(failFrom) {}
  bool write(const char* bytes, std::size_t count) override {
    ++writes;
    if (failFrom_ != 0 && writes >= failFrom_) return false;
    text.append(bytes, count);
    return true;
  }
  std::string error() const override { return "disk full"; }

  std::string text;
  int writes = 0;

 private:
  int failFrom_;
};

// A full buffer is written as it stands and nothing is lost or doubled; before that nothing is.
TEST(OutputBuffer, WritesWhenFullAndOnFlushByteForByte) {
  RecordingSink sink;
  OutputBuffer buffer(sink, 8, false);
  std::ostream out(&buffer);
  out << "abc" << 12 << '\n';
  EXPECT_EQ(sink.text, "");
  out << "defghij\n";
  EXPECT_EQ(sink.text, "abc12\nde");
  out.flush();
  EXPECT_EQ(sink.text, "abc12\ndefghij\n");
  EXPECT_FALSE(buffer.failed());
}

// Line by line, each line reaches the sink as it ends, however it was put.
TEST(OutputBuffer, LineByLineWritesEachLineAsItEnds) {
  RecordingSink sink;
  OutputBuffer buffer(sink, 64, true);
  std::ostream out(&buffer);
  out << "one" << ' ' << 1;
  EXPECT_EQ(sink.text, "");
  out << '\n';
  EXPECT_EQ(sink.text, "one 1\n");
  out << "two\nthr";
  EXPECT_EQ(sink.text, "one 1\ntwo\n");
  buffer.lineByLine(false);
  EXPECT_EQ(sink.text, "one 1\ntwo\nthr");
}

// Before a report: the whole lines go out, an unfinished one is dropped, and a line that a full
// buffer cut off is ended, so that the report starts a line of its own.
TEST(OutputBuffer, WholeLinesBeforeAReport) {
  struct Case {
    std::size_t capacity;
    const char* written;
    const char* before;
  };
  const Case cases[] = {
      {64, "one\ntw", "one\n"},         // the half-written line is dropped
      {64, "one\n", "one\n"},           // nothing to drop
      {4, "abcdef", "abcd\n"},          // the cut line is ended
      {4, "ab\ncdefg", "ab\nc\n"},      // cut again after a whole line
      {4, "abcdefgh\n", "abcdefgh\n"},  // the cut line's end was held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    RecordingSink sink;
    OutputBuffer buffer(sink, c.capacity, false);
    std::ostream out(&buffer);
    out << c.written;
    buffer.flushWholeLines();
    out << "report\n";
    out.flush();
    EXPECT_EQ(sink.text, std::string(c.before) + "report\n");
  }
}

// A sink that fails is written no more; the failure is kept and the stream sees it.
TEST(OutputBuffer, AFailedWriteIsKeptAndEndsTheWriting) {
  RecordingSink sink(2);
  OutputBuffer buffer(sink, 4, false);
  std::ostream out(&buffer);
  out << "abcdefghijkl";
  EXPECT_TRUE(buffer.failed());
  EXPECT_EQ(buffer.failure(), "disk full");
  out.flush();
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(sink.text, "abcd");
  EXPECT_EQ(sink.writes, 2);
}

}  // namespace
