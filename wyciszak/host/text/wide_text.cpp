/*
 * Converts between UTF-16 and UTF-8 in a way that lets unpaired surrogates through. utf16ToUtf8
 * feeds its text as a single piece to Utf16Pieces, whose pending_ holds a high surrogate until the
 * next unit shows whether it is half of a pair. utf8ToUtf16 takes sequences from
 * decodeUtf8Sequence and has appendUtf16 split what needs two units. Pieces must be appended in
 * order and followed by finish, or a high surrogate at the very end is not written.
 */
#include "wyciszak/host/text/wide_text.h"

#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(std::u16string& out, uint32_t character) {
  if (character < 0x10000) {
    out += static_cast<char16_t>(character);
  } else {
    // Twenty bits remain, ten for each half: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    character -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (character >> 10));
    out += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
  }
}

}  // namespace

void appendUtf8(std::string& out, uint32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

bool decodeUtf8Sequence(std::string_view text, size_t& at, uint32_t& character) {
  // The lead byte is read unchecked, so at must be less than text.size().
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    character = lead;
    ++at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, character = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, character = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, character = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (size_t index = 1; index < length; ++index) {
    const auto next = static_cast<uint8_t>(text[at + index]);
    if ((next & 0xC0) != 0x80) return false;
    character = (character << 6) | (next & 0x3F);
  }
  // The minimum for the length refuses overlong forms: C0 80 decodes to 0, below 0x80. After a
  // refusal character may hold a partial value, but at has not moved.
  if (character < minimum || character > 0x10FFFF) return false;
  at += length;
  return true;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  Utf16Pieces pieces;
  pieces.append(text, out);
  pieces.finish(out);
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t character;
    if (decodeUtf8Sequence(text, at, character)) {
      appendUtf16(out, character);
    } else {
      out += kReplacement;
      // A failed decode leaves at in place, so this step keeps the loop moving. A lone E2 82 at
      // the end becomes two replacement characters.
      ++at;
    }
  }
  return out;
}

void Utf16Pieces::append(std::u16string_view piece, std::string& out) {
  for (const char16_t unit : piece) {
    if (pending_ != 0) {
      const uint32_t high = pending_;
      pending_ = 0;
      if (isLowSurrogate(unit)) {
        // For 0xD83D and 0xDE00 this is 0x10000 + 0xF400 + 0x200, or U+1F600.
        appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // The waiting half found no partner and goes out alone; the current unit is then examined
      // afresh, as it may be a high surrogate itself.
      appendUtf8(out, high);
    }
    if (isHighSurrogate(unit)) {
      pending_ = unit;
    } else {
      appendUtf8(out, unit);
    }
  }
}

void Utf16Pieces::finish(std::string& out) {
  if (pending_ != 0) appendUtf8(out, pending_);
  pending_ = 0;
}
