// How the emulated host writes what it sees: texts quoted in UTF-8, records field by field, and
// the trace of the records the plug-in sends.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/protocol/request_table.h"

/// The value of one field as printFields shows it.
std::string showField(const void* record, const Field& field);

/// One line per field: indent, the name, a space, the value.
template <typename Fields>
void printFields(std::ostream& out, const char* indent, const void* record, const Fields& fields) {
  for (const Field& field : fields) {
    out << indent << field.name << ' ' << showField(record, field) << '\n';
  }
}

/// Indents of the transcript: a line under a request, a field of a record, a field of the
/// record a field points to.
constexpr const char* TRANSCRIPT_INDENT = "  ";
constexpr const char* TRANSCRIPT_FIELD_INDENT = "    ";
constexpr const char* TRANSCRIPT_NESTED_INDENT = "      ";

/// One line of the transcript gathered whole and written with one call when the statement ends,
/// for the lines written for every scenario line: a stream's insertions cost more each than
/// copying into one text.
class TranscriptLine {
 public:
  /// A stream that has failed (or was made to fail, to show nothing) gets nothing, not even
  /// formatted.
  explicit TranscriptLine(std::ostream& out) : out_(out), live_(out.good()) {}
  TranscriptLine(const TranscriptLine&) = delete;
  TranscriptLine& operator=(const TranscriptLine&) = delete;
  // Straight into the stream's buffer: the transcript's buffer keeps any failure itself.
  ~TranscriptLine() {
    if (!live_) return;
    if (spilled_.empty()) {
      out_.rdbuf()->sputn(held_, static_cast<std::streamsize>(size_));
    } else {
      spilled_.append(held_, size_);
      out_.rdbuf()->sputn(spilled_.data(), static_cast<std::streamsize>(spilled_.size()));
    }
  }

  TranscriptLine& operator<<(std::string_view text) {
    if (!live_) return *this;
    if (text.size() > sizeof held_ - size_) {
      spilled_.append(held_, size_).append(text);
      size_ = 0;
    } else {
      std::memcpy(held_ + size_, text.data(), text.size());
      size_ += text.size();
    }
    return *this;
  }
  TranscriptLine& operator<<(const char* text) { return *this << std::string_view(text); }
  TranscriptLine& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TranscriptLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
  /// An integer in decimal, as a stream writes it.
  template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
  TranscriptLine& operator<<(Number number) {
    if (!live_) return *this;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<size_t>(end - digits));
  }

 private:
  std::ostream& out_;
  bool live_;
  char held_[256];
  size_t size_ = 0;
  std::string spilled_;  ///< what came before held_, once a line outgrew it
};

/// A record the plug-in sends, decoded once, field by field as the request table has them, as
/// far as its size goes; a record a parameter points to is shown nested, field by field.
void traceRecord(std::ostream& out, const RequestView& view);
/// A getCell or setCell call and its CellValue (null allowed). A text is shown when written;
/// a read's buffer is only said to be there, so that traces do not change with addresses.
void traceCell(std::ostream& out, const char* operation, uint32_t table, uint32_t row,
               uint32_t column, const uint8_t* cell, bool write);
/// The answer of a getCell and what it left in the CellValue.
void traceCellAnswer(std::ostream& out, uint32_t answer, const uint8_t* cell);
