#include "wyciszak/host/pe/loaded_image_windows.h"

#include <cstring>

#include "wyciszak/protocol/callconv.h"

bool readImageHeaders(const ReadMemory& read, uint32_t base, IMAGE_NT_HEADERS32& headers) {
  IMAGE_DOS_HEADER dos{};
  return read(base, &dos, sizeof dos) &&
         read(base + static_cast<uint32_t>(dos.e_lfanew), &headers, sizeof headers);
}

IMAGE_NT_HEADERS32 headersOf(HMODULE module) {
  IMAGE_NT_HEADERS32 headers{};
  readImageHeaders(
      [](uint32_t address, void* into, std::size_t size) {
        std::memcpy(into, fromWord<const void>(address), size);
        return true;
      },
      toWord(module), headers);
  return headers;
}

void imageOf(HMODULE module, uint32_t& begin, uint32_t& end) {
  begin = toWord(module);
  end = begin + headersOf(module).OptionalHeader.SizeOfImage;
}
