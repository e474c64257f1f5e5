// The transcript's way out: a buffer in front of a sink that writes bytes (a file, a pipe, a
// console), flushed when full, on flush and at exit, and after each line where lines must be
// seen as they come. A sink that fails once is written no more; the failure is kept for the
// exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>

/// Where the buffered bytes go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  /// Writes all of the bytes; false when that failed, with the reason in error().
  virtual bool write(const char* bytes, std::size_t count) = 0;
  /// Why the last write failed.
  virtual std::string error() const = 0;
};

/// What the stream buffers over a sink share: the writes that fail kept, and a byte put past the
/// put area handed to xsputn.
class SinkStreamBuffer : public std::streambuf {
 public:
  /// True once a write has failed.
  bool failed() const { return failed_; }
  /// The reason of the first failed write.
  const std::string& failure() const { return failure_; }

 protected:
  explicit SinkStreamBuffer(OutputSink& sink) : sink_(sink) {}
  int_type overflow(int_type c) override;
  /// Writes count bytes to the sink, unless a write failed before; a failure is kept.
  void send(const char* bytes, std::size_t count);

 private:
  OutputSink& sink_;
  bool failed_ = false;
  std::string failure_;
};

/// A stream buffer that keeps nothing written to it.
class DiscardBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

/// A stream buffer over a sink.
class OutputBuffer : public SinkStreamBuffer {
 public:
  /// A buffer of capacity bytes in front of sink; with eachLine, each whole line is written
  /// as soon as it ends.
  OutputBuffer(OutputSink& sink, std::size_t capacity, bool eachLine);
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  /// Switches to writing each line as soon as it ends, or back to writing when full.
  void lineByLine(bool eachLine);

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void writeOut(const char* bytes, std::size_t count);
  void flushUpTo(std::size_t end);
  std::size_t held();
  void release();
  std::size_t lineEnd() const;

  std::string buffer_;
  std::size_t held_ = 0;  // bytes held; in the put area's part while a write is under way
  bool eachLine_;
};

/// The transcript of the plug-in's process: a buffer its observer can read when the process
/// stops, however it stops. Where the bytes lie, how many are held and how many were written out
/// before them are kept in the words given, each set only once what it counts is in place.
/// Every byte comes through xsputn, so the count held is always the buffer's.
class PublishedOutput : public SinkStreamBuffer {
 public:
  /// The words the observer reads.
  struct Words {
    volatile uint32_t* transcript;
    volatile uint32_t* capacity;
    volatile uint32_t* held;
    volatile uint32_t* written;
    volatile uint32_t* atLineStart;
  };
  /// A buffer of the capacity bytes at storage (which stays the caller's) in front of sink,
  /// published in words; with eachLine, written out whenever what came last ends a line.
  PublishedOutput(OutputSink& sink, char* storage, std::size_t capacity, bool eachLine,
                  Words words);
  ~PublishedOutput() override;
  PublishedOutput(const PublishedOutput&) = delete;
  PublishedOutput& operator=(const PublishedOutput&) = delete;

  void lineByLine(bool eachLine);

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void writeOut();

  char* buffer_;
  std::size_t capacity_;
  std::size_t held_ = 0;
  bool eachLine_;
  Words words_;
};
