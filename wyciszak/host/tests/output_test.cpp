// The transcript's buffers: what reaches the sink and when, a sink that fails, and the words
// the observer reads of the published one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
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

// The words an observer reads, and what they said while each write was under way.
struct Published {
  uint32_t transcript = 0, capacity = 0;
  volatile uint32_t held = 0, written = 0, atLineStart = 0;
  PublishedOutput::Words words() { return {&transcript, &capacity, &held, &written, &atLineStart}; }
};

// Each buffer over a sink, made alike for the tests both must pass.
struct PlainBuffer {
  PlainBuffer(OutputSink& sink, std::size_t capacity, bool eachLine)
      : buffer(sink, capacity, eachLine) {}
  OutputBuffer buffer;
};
struct PublishedBuffer {
  PublishedBuffer(OutputSink& sink, std::size_t capacity, bool eachLine)
      : storage(capacity), buffer(sink, storage.data(), capacity, eachLine, published.words()) {}
  Published published;
  std::vector<char> storage;
  PublishedOutput buffer;
};

template <typename Made>
class SinkBufferTest : public ::testing::Test {};
struct BufferName {
  template <typename Made>
  static std::string GetName(int) {  // NOLINT(readability-identifier-naming): Google Test's name
    return std::is_same_v<Made, PlainBuffer> ? "OutputBuffer" : "PublishedOutput";
  }
};
using Buffers = ::testing::Types<PlainBuffer, PublishedBuffer>;
TYPED_TEST_SUITE(SinkBufferTest, Buffers, BufferName);

// A full buffer is written as it stands and nothing is lost or doubled; before that nothing is.
TYPED_TEST(SinkBufferTest, WritesWhenFullAndOnFlushByteForByte) {
  RecordingSink sink;
  TypeParam made(sink, 8, false);
  std::ostream out(&made.buffer);
  out << "abc" << 12 << '\n';
  EXPECT_EQ(sink.text, "");
  out << "defghij\n";
  EXPECT_EQ(sink.text, "abc12\nde");
  out.flush();
  EXPECT_EQ(sink.text, "abc12\ndefghij\n");
  EXPECT_FALSE(made.buffer.failed());
}

// Line by line, each line reaches the sink as it ends, however it was put; a line still being
// put stays held until the buffer writes when full again.
TYPED_TEST(SinkBufferTest, LineByLineWritesEachLineAsItEnds) {
  RecordingSink sink;
  TypeParam made(sink, 64, true);
  std::ostream out(&made.buffer);
  out << "one" << ' ' << 1;
  EXPECT_EQ(sink.text, "");
  out << '\n';
  EXPECT_EQ(sink.text, "one 1\n");
  out << "two";
  EXPECT_EQ(sink.text, "one 1\n");
  if constexpr (std::is_same_v<TypeParam, PublishedBuffer>) {
    EXPECT_EQ(made.published.held, 3u);
  }
  made.buffer.lineByLine(false);
  EXPECT_EQ(sink.text, "one 1\ntwo");
}

// A sink that fails is written no more; the failure is kept and the stream sees it.
TYPED_TEST(SinkBufferTest, AFailedWriteIsKeptAndEndsTheWriting) {
  RecordingSink sink(2);
  TypeParam made(sink, 4, false);
  std::ostream out(&made.buffer);
  out << "abcdefghijkl";
  EXPECT_TRUE(made.buffer.failed());
  EXPECT_EQ(made.buffer.failure(), "disk full");
  out.flush();
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(sink.text, "abcd");
  EXPECT_EQ(sink.writes, 2);
}

// The plain buffer, line by line, writes up to the last line end of what was put at once.
TEST(OutputBuffer, LineByLineWritesUpToTheLastLineEnd) {
  RecordingSink sink;
  OutputBuffer buffer(sink, 64, true);
  std::ostream out(&buffer);
  out << "one\ntwo\nthr";
  EXPECT_EQ(sink.text, "one\ntwo\n");
  buffer.lineByLine(false);
  EXPECT_EQ(sink.text, "one\ntwo\nthr");
}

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

}  // namespace
