#include "wyciszak/host/messenger/edge_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstddef>

uint8_t* unreadablePage() {
  constexpr std::size_t kPage = 4096;
  static uint8_t* edge = nullptr;
  if (edge != nullptr) return edge;
#ifdef _WIN32
  auto* pages = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD was = 0;
  if (pages == nullptr || !VirtualProtect(pages + kPage, kPage, PAGE_NOACCESS, &was)) {
    return nullptr;
  }
#else
  void* mapped =
      mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* pages = static_cast<uint8_t*>(mapped);
  if (mprotect(pages + kPage, kPage, PROT_NONE) != 0) return nullptr;
#endif
  edge = pages + kPage;
  return edge;
}
