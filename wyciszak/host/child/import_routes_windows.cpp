/*
 * Rewrites a loaded module's import address table in place. Slots are matched by the address they
 * hold, not by the imported name, so the loader must have filled them first.
 */
#include "wyciszak/host/child/import_routes_windows.h"

#include <cstdint>

#include "wyciszak/host/pe/loaded_image_windows.h"
#include "wyciszak/host/system/system_windows.h"

unsigned routeImports(HMODULE module, const ImportRoute* routes, std::size_t count) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  const IMAGE_DATA_DIRECTORY imports =
      headersOf(module).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return 0;
  unsigned routed = 0;
  for (auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    for (auto* slot = reinterpret_cast<void**>(base + entry->FirstThunk); *slot != nullptr;
         ++slot) {
      for (std::size_t index = 0; index < count; ++index) {
        const ImportRoute& route = routes[index];
        if (route.original == nullptr || *slot != route.original) continue;
        DWORD protection;
        // The table may lie in read-only pages, so the slot is made writable just for the store;
        // one that cannot be is neither changed nor counted.
        if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) continue;
        *slot = route.hook;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
        ++routed;
        // Stops at the first match, or a later route could match the hook just stored.
        break;
      }
    }
  }
  return routed;
}

void* exportedBy(HMODULE dll, const char* name) { return exported<void*>(dll, name); }
