/*
 * Stream buffers that gather bytes and hand them to a sink in larger pieces: when the buffer is
 * full, at line ends in line mode, and on sync or destruction. The first failed write is
 * remembered and stops all later ones. One buffer owns its memory and, outside line mode, lets the
 * stream fill it directly; the other fills storage its caller gives and publishes its address and
 * counts through shared words as it goes.
 */
#include "wyciszak/host/text/output_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

SinkStreamBuffer::int_type SinkStreamBuffer::overflow(int_type c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

void SinkStreamBuffer::send(const char* bytes, std::size_t count) {
  if (failed_ || sink_.write(bytes, count)) return;
  // The first error is the one kept. Later bytes are dropped while xsputn still reports them as
  // taken, so the failure shows in sync's -1.
  failed_ = true;
  failure_ = sink_.error();
}

OutputBuffer::OutputBuffer(OutputSink& sink, std::size_t capacity, bool eachLine)
    : SinkStreamBuffer(sink),
      buffer_(std::max<std::size_t>(capacity, 1), '\0'),
      eachLine_(eachLine) {
  // Line by line, every byte comes through xsputn, which sees where each line ends.
  char* begin = &buffer_[0];
  setp(begin, eachLine ? begin : begin + buffer_.size());
}

OutputBuffer::~OutputBuffer() { sync(); }

void OutputBuffer::writeOut(const char* bytes, std::size_t count) {
  if (count != 0) send(bytes, count);
}

// Writes the held bytes before end and keeps the rest at the buffer's start.
void OutputBuffer::flushUpTo(std::size_t end) {
  writeOut(buffer_.data(), end);
  std::memmove(&buffer_[0], buffer_.data() + end, held_ - end);
  held_ -= end;
}

std::size_t OutputBuffer::held() {
  if (!eachLine_) {
    // Outside line mode the stream advances pptr itself, so held_ is stale until read back here.
    // The pointer returns to the start for release() to advance by the new count; a second held()
    // before release() would read zero.
    held_ = static_cast<std::size_t>(pptr() - pbase());
    setp(pbase(), epptr());
  }
  return held_;
}

void OutputBuffer::release() {
  if (!eachLine_) pbump(static_cast<int>(held_));
}

std::size_t OutputBuffer::lineEnd() const {
  std::size_t end = held_;
  while (end > 0 && buffer_[end - 1] != '\n') --end;
  return end;
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
  held();
  auto left = static_cast<std::size_t>(count);
  while (left > 0) {
    if (held_ == buffer_.size()) flushUpTo(held_);
    const std::size_t part = std::min(buffer_.size() - held_, left);
    std::memcpy(&buffer_[held_], text, part);
    held_ += part;
    text += part;
    left -= part;
  }
  // Whole lines go and the rest waits: with "ab\ncd" held, lineEnd() is 3, so "ab\n" is sent and
  // "cd" moves to the front.
  if (eachLine_) flushUpTo(lineEnd());
  release();
  return count;
}

int OutputBuffer::sync() {
  held();
  flushUpTo(held_);
  release();
  return failed() ? -1 : 0;
}

void OutputBuffer::lineByLine(bool eachLine) {
  // Emptied under the old mode, since eachLine_ decides whether held() takes the count from pptr
  // or from held_.
  sync();
  eachLine_ = eachLine;
  char* begin = &buffer_[0];
  setp(begin, eachLine ? begin : begin + buffer_.size());
}

PublishedOutput::PublishedOutput(OutputSink& sink, char* storage, std::size_t capacity,
                                 bool eachLine, Words words)
    : SinkStreamBuffer(sink),
      buffer_(storage),
      capacity_(capacity),
      eachLine_(eachLine),
      words_(words) {
  *words_.transcript = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer_));
  *words_.capacity = static_cast<uint32_t>(capacity_);
  *words_.held = 0;
  *words_.atLineStart = 1;
  // Without a put area even single characters come through overflow to xsputn, so the published
  // count covers them too.
  setp(nullptr, nullptr);
}

PublishedOutput::~PublishedOutput() { sync(); }

// Written out, then no longer held, then counted as written: stopped between any two steps, the
// words never claim a byte twice or lose one the pipe does not have.
void PublishedOutput::writeOut() {
  if (held_ == 0) return;
  const std::size_t count = held_;
  send(buffer_, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *words_.atLineStart = buffer_[count - 1] == '\n' ? 1 : 0;
  held_ = 0;
  *words_.held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *words_.written = *words_.written + static_cast<uint32_t>(count);
}

std::streamsize PublishedOutput::xsputn(const char* text, std::streamsize count) {
  auto left = static_cast<std::size_t>(count);
  while (left > 0) {
    if (held_ == capacity_) writeOut();
    const std::size_t part = std::min(capacity_ - held_, left);
    std::memcpy(&buffer_[held_], text, part);
    held_ += part;
    // The bytes must be in place before the published count covers them; the fence keeps the
    // compiler from swapping the two.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *words_.held = static_cast<uint32_t>(held_);
    text += part;
    left -= part;
  }
  // Only the last byte of a piece is looked at: "ab\ncd" stays held whole until a later piece ends
  // in a newline, the buffer fills or sync runs.
  if (eachLine_ && held_ > 0 && buffer_[held_ - 1] == '\n') writeOut();
  return count;
}

int PublishedOutput::sync() {
  writeOut();
  return failed() ? -1 : 0;
}

void PublishedOutput::lineByLine(bool eachLine) {
  sync();
  eachLine_ = eachLine;
}
