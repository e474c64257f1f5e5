#include "wyciszak/host/pe/loaded_image_windows.h"

#include "wyciszak/protocol/callconv.h"

const IMAGE_NT_HEADERS32* ntHeadersOf(HMODULE module) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

void imageOf(HMODULE module, uint32_t& begin, uint32_t& end) {
  begin = toWord(module);
  end = begin + ntHeadersOf(module)->OptionalHeader.SizeOfImage;
}
