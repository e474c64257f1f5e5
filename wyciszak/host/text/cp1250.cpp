/*
 * Converts between UTF-8 and Windows-1250 with one table for the upper 128 bytes, ASCII standing
 * for itself. Going to Unicode indexes the table; going back searches it. A whole text is taken in
 * order, ASCII runs copied at once and other characters decoded, checked and looked up one by one.
 * The first character that cannot be converted ends the work with its reason, which can then be
 * put into words for a message.
 */
#include "wyciszak/host/text/cp1250.h"

#include <cstdio>

#include "wyciszak/host/text/wide_text.h"

namespace {

// Unicode of the bytes 0x80 to 0xFF; 0 where the code page defines no character.
const uint16_t kUpperHalf[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The Windows-1250 byte of a character, or -1.
int cp1250Byte(uint32_t character) {
  // Settling ASCII first also keeps U+0000 away from the table, where a 0 marks an undefined byte
  // and would match. U+0105, for one, is found at index 0x39 and gives 0xB9.
  if (character < 0x80) return static_cast<int>(character);
  for (int index = 0; index < 128; ++index) {
    if (kUpperHalf[index] == character) return 0x80 + index;
  }
  return -1;
}

}  // namespace

bool decodeUtf8(std::string_view text, size_t& at, uint32_t& character) {
  size_t next = at;
  if (!decodeUtf8Sequence(text, next, character)) return false;
  // Surrogates are refused here, apart from the sequence decoder's own checks; at moves only on
  // success, so after a failure it still points at the bad sequence.
  if (character >= 0xD800 && character <= 0xDFFF) return false;
  at = next;
  return true;
}

uint32_t cp1250ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

Utf8Problem utf8ToCp1250(std::string_view text, std::string& out) {
  out.clear();
  // A character takes at least one byte in UTF-8 and exactly one in Windows-1250, so this room is
  // enough.
  out.reserve(text.size());
  Utf8Problem problem;
  for (size_t at = 0; at < text.size();) {
    // A run of printable ASCII, the bulk of any scenario, is the same bytes in both.
    size_t plain = at;
    while (plain < text.size() && static_cast<uint8_t>(text[plain] - 1) < 0x7F) ++plain;
    // Subtracting one wraps a zero byte to 0xFF, so the run takes 0x01 to 0x7F and a NUL is left
    // for its own refusal below.
    if (plain != at) {
      out.append(text.data() + at, plain - at);
      at = plain;
      continue;
    }
    uint32_t character;
    if (!decodeUtf8(text, at, character)) {
      problem.kind = Utf8Problem::INVALID_UTF8;
      return problem;
    }
    if (character == 0) {
      problem.kind = Utf8Problem::NUL_CHARACTER;
      return problem;
    }
    const int byte = cp1250Byte(character);
    if (byte < 0) {
      problem.kind = Utf8Problem::NOT_IN_CP1250;
      problem.character = character;
      return problem;
    }
    out += static_cast<char>(byte);
  }
  return problem;
}

std::string describe(const Utf8Problem& problem) {
  switch (problem.kind) {
    case Utf8Problem::NONE:
      return "ok";
    case Utf8Problem::INVALID_UTF8:
      return "not valid UTF-8";
    case Utf8Problem::NUL_CHARACTER:
      return "a NUL character, which would cut the text";
    case Utf8Problem::NOT_IN_CP1250:
      break;
  }
  char code[16];
  // At least four hex digits, more when needed: U+015B, but U+1F422.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.character));
  std::string text = "'";
  appendUtf8(text, problem.character);
  return text + "' (" + code + ") is not in Windows-1250";
}
