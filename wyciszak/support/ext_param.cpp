#include "wyciszak/support/ext_param.h"

#include <algorithm>
#include <cstring>

#include "wyciszak/support/ext_param_scan.h"

// Position of the first separator, name and "=" in text[0, length), or EXT_PARAM_ABSENT. Each
// comparison stops at its first mismatch, so for a name without a separator it never reads
// past the next separator of the text, and the whole search reads each character a bounded
// number of times. A name that holds a separator costs at most N + 2 per separator.
std::size_t extParamFindKey(const char* text, std::size_t length, const char* name,
                            std::size_t nameLength) {
  const char* const end = text + length;
  for (const char* at = text;
       (at = static_cast<const char*>(std::memchr(at, EXT_PARAM_SEPARATOR, end - at))); ++at) {
    if (static_cast<std::size_t>(end - at) < nameLength + 2) break;  // no room for the key
    const char* candidate = at + 1;
    std::size_t matched = 0;
    while (matched < nameLength && candidate[matched] == name[matched]) ++matched;
    if (matched == nameLength && candidate[matched] == '=') return at - text;
  }
  return EXT_PARAM_ABSENT;
}

// Position of the first separator in text[from, length), or length when there is none.
std::size_t extParamNextSeparator(const char* text, std::size_t length, std::size_t from) {
  const void* next = std::memchr(text + from, EXT_PARAM_SEPARATOR, length - from);
  return next ? static_cast<const char*>(next) - text : length;
}

namespace {

// Puts source[0, head) followed by source[tail, length), terminated, at the start of out, cut
// to what fits below out[cap]. In place the head is already there and the tail moves left
// over what lay between.
void putKept(const char* source, std::size_t head, std::size_t tail, std::size_t length, char* out,
             uint32_t cap) {
  if (cap == 0) return;
  const std::size_t room = cap - 1;
  const std::size_t headShown = std::min(head, room);
  const std::size_t tailShown = std::min(length - tail, room - headShown);
  if (out != source) std::memcpy(out, source, headShown);
  std::memmove(out + headShown, source + tail, tailShown);
  out[headShown + tailShown] = '\0';
}

}  // namespace

bool extParamFits(uint32_t cap, std::size_t textLength, std::size_t nameLength,
                  std::size_t valueLength) {
  // Subtracting from what is left of cap rather than adding up the lengths: the sum of three
  // 32-bit lengths and 3 can wrap, and a wrapped sum would let a huge text pass as fitting.
  if (cap < 3) return false;
  std::size_t room = cap - 3;
  if (textLength > room) return false;
  room -= textLength;
  if (nameLength > room) return false;
  room -= nameLength;
  return valueLength <= room;
}

bool getExtParam(const char* text, const char* name, char* out, uint32_t cap) {
  if (cap == 0) return false;  // no room even for the terminator
  out[0] = '\0';
  if (name[0] == '\0') return false;
  const std::size_t nameLength = std::strlen(name);
  const std::size_t length = std::strlen(text);
  const std::size_t at = extParamFindKey(text, length, name, nameLength);
  if (at == EXT_PARAM_ABSENT) return false;
  const std::size_t start = at + nameLength + 2;
  const std::size_t valueLength = extParamNextSeparator(text, length, start) - start;
  const std::size_t shown = std::min<std::size_t>(valueLength, cap - 1);
  std::memcpy(out, text + start, shown);
  out[shown] = '\0';
  return true;
}

bool setExtParam(const char* source, const char* name, const char* value, char* out, uint32_t cap) {
  if (name[0] == '\0') return false;
  const std::size_t length = std::strlen(source);
  const std::size_t nameLength = std::strlen(name);
  const std::size_t valueLength = std::strlen(value);
  const std::size_t at = extParamFindKey(source, length, name, nameLength);
  if (at == EXT_PARAM_ABSENT && !extParamFits(cap, length, nameLength, valueLength)) return false;

  const std::size_t head = at == EXT_PARAM_ABSENT ? length : at;
  const std::size_t tail =
      at == EXT_PARAM_ABSENT ? length : extParamNextSeparator(source, length, at + 1);
  putKept(source, head, tail, length, out, cap);
  const std::size_t kept = head + (length - tail);
  if (!extParamFits(cap, kept, nameLength, valueLength)) return false;

  char* param = out + kept;
  *param++ = EXT_PARAM_SEPARATOR;
  std::memcpy(param, name, nameLength);
  param += nameLength;
  *param++ = '=';
  std::memcpy(param, value, valueLength + 1);
  return true;
}
