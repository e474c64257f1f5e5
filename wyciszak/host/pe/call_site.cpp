#include "wyciszak/host/pe/call_site.h"

#include <cstddef>

namespace {

// Whether the code before a return address is a call instruction: E8 rel32, or FF /2 with
// a register, a register and disp8, or a disp32 operand. at is the return address's offset in
// image.
bool afterCall(const std::vector<uint8_t>& image, size_t at) {
  if (at < 7 || at > image.size()) return false;
  const uint8_t* code = image.data() + at;
  if (code[-5] == 0xE8) return true;
  if (code[-2] == 0xFF && (code[-1] & 0xF8) == 0xD0) return true;
  if (code[-3] == 0xFF && (code[-2] & 0xF8) == 0x50) return true;
  if (code[-6] == 0xFF && (code[-5] == 0x15 || (code[-5] & 0xF8) == 0x90)) return true;
  return code[-7] == 0xFF && code[-6] == 0x14;
}

}  // namespace

uint32_t pluginCallSite(const std::vector<uint32_t>& words, const std::vector<uint8_t>& image,
                        uint32_t imageBegin) {
  for (uint32_t word : words) {
    if (word < imageBegin || word - imageBegin >= image.size()) continue;
    if (afterCall(image, word - imageBegin)) return word;
  }
  return 0;
}
