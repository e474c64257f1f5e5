// A number in hexadecimal as the reports and messages show a word, a place or a code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// 0x and at least digits upper-case hexadecimal digits, zeros in front: hexWord(0x2A0, 4) is
/// "0x02A0", hexWord(0x12345, 4) "0x12345".
inline std::string hexWord(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*lX", digits, static_cast<unsigned long>(value));
  return text;
}
