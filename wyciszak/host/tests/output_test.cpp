// The transcript's buffers: what reaches the sink and when, a sink that fails, and the words
// the observer reads of the published one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "wyciszak/host/text/output_buffer.h"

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

namespace {

// The words an observer reads, and what they said while each write was under way.
struct Published {
  uint32_t transcript = 0, capacity = 0;
  volatile uint32_t held = 0, written = 0, atLineStart = 0;
  PublishedOutput::Words words() { return {&transcript, &capacity, &held, &written, &atLineStart}; }
};

class WatchingSink : public OutputSink {
 public:
  explicit WatchingSink(Published& published) : published_(published) {}
  bool write(const char* bytes, std::size_t count) override {
    during.push_back({published_.held, published_.written});
    text.append(bytes, count);
    return true;
  }
  std::string error() const override { return ""; }

  std::string text;
  std::vector<std::pair<uint32_t, uint32_t>> during;  // held, written

 private:
  Published& published_;
};

// The words always describe the buffer: held counts its bytes, written what went out before
// them, and while a write is under way its bytes are still held and not yet counted written.
TEST(PublishedOutput, TheWordsDescribeTheBufferAtEveryStep) {
  Published published;
  WatchingSink sink(published);
  char storage[8];
  PublishedOutput buffer(sink, storage, sizeof storage, false, published.words());
  std::ostream out(&buffer);
  EXPECT_EQ(published.capacity, 8u);
  out << "abc" << '\n' << "de";
  EXPECT_EQ(published.held, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(published.transcript)),
                        published.held),
            "abc\nde");
  out << "fghij\n";
  EXPECT_EQ(sink.text, "abc\ndefg");
  EXPECT_EQ(published.written, 8u);
  EXPECT_EQ(published.held, 4u);
  EXPECT_EQ(published.atLineStart, 0u);
  out.flush();
  EXPECT_EQ(sink.text, "abc\ndefghij\n");
  EXPECT_EQ(published.written, 12u);
  EXPECT_EQ(published.held, 0u);
  EXPECT_EQ(published.atLineStart, 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> during = {{8, 0}, {4, 8}};
  EXPECT_EQ(sink.during, during);
}

// Line by line, what ends a line goes out; a line still being put stays held.
TEST(PublishedOutput, LineByLineWritesWhatEndsALine) {
  Published published;
  WatchingSink sink(published);
  char storage[64];
  PublishedOutput buffer(sink, storage, sizeof storage, true, published.words());
  std::ostream out(&buffer);
  out << "one " << 1;
  EXPECT_EQ(sink.text, "");
  out << '\n';
  EXPECT_EQ(sink.text, "one 1\n");
  out << "two";
  EXPECT_EQ(published.held, 3u);
}

}  // namespace
