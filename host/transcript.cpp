#include "host/transcript.h"

#include <cstdio>
#include <cstring>

#include "host/cp1250.h"
#include "protocol/callconv.h"

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    switch (c) {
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
        if (byte < 0x20 || byte == 0x7F) {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += cp1250ToUtf8(std::string_view(&c, 1));
        }
    }
  }
  return out + "\"";
}

std::string quoteText(const char* text) {
  return text != nullptr ? quote(text) : "null";
}

std::size_t widthOf(Shown shown) {
  switch (shown) {
    case Shown::U8:
      return 1;
    case Shown::U16:
      return 2;
    default:
      return 4;
  }
}

uint32_t readField(const void* record, const Field& field) {
  uint32_t value = 0;  // little-endian: the low bytes first
  std::memcpy(&value, static_cast<const uint8_t*>(record) + field.offset, widthOf(field.shown));
  return value;
}

std::string showField(const void* record, const Field& field) {
  const uint32_t value = readField(record, field);
  char number[16];
  switch (field.shown) {
    case Shown::I32:
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(value)));
      return number;
    case Shown::HEX32:
      std::snprintf(number, sizeof number, "0x%lX", static_cast<unsigned long>(value));
      return number;
    case Shown::TEXT:
      return quoteText(fromWord<const char>(value));
    default:
      return std::to_string(value);
  }
}
