/*
 * Turns text of outside origin into printable UTF-8 by two routes. Windows-1250 text goes through
 * cp1250ToUtf8 or appendQuoted, which copy a run of plain bytes in one append and then treat the
 * single byte that stopped it; bytes from 0x80 up end in appendUpper. UTF-8 text goes through
 * echo, which takes one character at a time and stops at ECHO_LIMIT. Nothing is kept between
 * calls.
 */
#include "wyciszak/host/text/text_escape.h"

#include "wyciszak/host/text/cp1250.h"
#include "wyciszak/host/text/wide_text.h"

namespace {

// Whether a byte stands for itself in a quoted text: printable ASCII but the backslash and
// the quote.
bool plainInQuotes(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"';
}

// One byte of 0x80 or above as UTF-8, or as \xHH where the code page leaves it undefined.
void appendUpper(std::string& out, uint8_t byte) {
  const uint32_t character = cp1250ToUnicode(byte);
  // Zero can mark an undefined byte because both callers pass only bytes from 0x80 up, so a real
  // NUL never arrives here.
  if (character == 0) {
    appendHexEscape(out, byte);
  } else {
    appendUtf8(out, character);
  }
}

}  // namespace

std::string hexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

std::string cp1250ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t plain = at;
    while (plain < text.size() && static_cast<uint8_t>(text[plain]) < 0x80) ++plain;
    out.append(text.data() + at, plain - at);
    // The run reached the end, so no stopping byte is left to read.
    if (plain == text.size()) break;
    appendUpper(out, static_cast<uint8_t>(text[plain]));
    at = plain + 1;
  }
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

void appendQuoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t plain = at;
    while (plain < text.size() && plainInQuotes(static_cast<uint8_t>(text[plain]))) ++plain;
    out.append(text.data() + at, plain - at);
    if (plain == text.size()) break;
    const auto byte = static_cast<uint8_t>(text[plain]);
    at = plain + 1;
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // What gets here is a control character without a short escape, 0x7F, or a byte from 0x80
        // up, since the plain run and the cases above took the rest.
        if (byte < 0x20 || byte == 0x7F) {
          appendHexEscape(out, byte);
        } else {
          appendUpper(out, byte);
        }
    }
  }
  out += '"';
}

std::string quoteText(const char* text) { return text != nullptr ? quote(text) : "null"; }

std::string echo(std::string_view text) {
  std::string out;
  size_t characters = 0;
  for (size_t at = 0; at < text.size();) {
    // Tested only while bytes remain, so a text of exactly 40 characters comes back whole. The
    // length given is in bytes of the whole text: 41 two-byte letters end in "... (82 bytes)".
    if (characters == ECHO_LIMIT) {
      return out + "... (" + std::to_string(text.size()) + " bytes)";
    }
    ++characters;
    const size_t start = at;
    uint32_t character = 0;
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (!decodeUtf8(text, at, character) || (character < 0x20 && character != '\t') ||
               (character >= 0x7F && character < 0xA0)) {
      // One byte at a time, so that a malformed sequence shows each of its bytes.
      at = start + 1;
      // Each escaped byte counts as one character towards the limit.
      appendHexEscape(out, byte);
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

std::string echoWord(std::string_view text) { return "'" + echo(text) + "'"; }
