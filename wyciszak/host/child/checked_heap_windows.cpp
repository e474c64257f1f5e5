#include "wyciszak/host/child/checked_heap_windows.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "wyciszak/host/child/checked_heap.h"
#include "wyciszak/host/child/heap_report_windows.h"
#include "wyciszak/host/child/import_routes_windows.h"
#include "wyciszak/host/pe/call_site.h"
#include "wyciszak/host/pe/loaded_image_windows.h"
#include "wyciszak/host/pe/source_map_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/fault_report.h"
#include "wyciszak/protocol/callconv.h"

namespace {

// Pages of the host's own, which no heap of Windows' or the runtime's hands out. Guarded runs
// are carved from large reservations, each followed by a page left reserved, which faults when
// touched; a run given back is decommitted and kept for a run of its size.
class PrivatePages : public PageSource {
 public:
  void* takePages(std::size_t bytes) override {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  }
  void returnPages(void* pages, std::size_t) override { VirtualFree(pages, 0, MEM_RELEASE); }
  bool guards() const override { return true; }
  void* takeGuarded(std::size_t bytes) override {
    std::vector<uint32_t>& spare = spare_[bytes];
    uint32_t start = 0;
    if (!spare.empty()) {
      start = spare.back();
      spare.pop_back();
    } else {
      const std::size_t slot = bytes + kPageBytes;
      if (arenaLeft_ < slot) {
        const std::size_t reserved = slot > kArenaBytes ? slot : kArenaBytes;
        void* arena = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
        if (arena == nullptr) return nullptr;
        arena_ = toWord(arena);
        arenaLeft_ = reserved;
      }
      start = arena_;
      arena_ += static_cast<uint32_t>(slot);
      arenaLeft_ -= slot;
    }
    if (VirtualAlloc(fromWord<void>(start), bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      spare.push_back(start);
      return nullptr;
    }
    return fromWord<void>(start);
  }
  void returnGuarded(void* pages, std::size_t bytes) override {
    VirtualFree(pages, bytes, MEM_DECOMMIT);
    spare_[bytes].push_back(toWord(pages));
  }

 private:
  static constexpr std::size_t kArenaBytes = 16u << 20;
  uint32_t arena_ = 0;
  std::size_t arenaLeft_ = 0;
  std::map<std::size_t, std::vector<uint32_t>> spare_;
};

// The functions the plug-in's imports resolved to, for the blocks it got before its imports
// were routed (in its DllMain) and for the heaps of its own.
struct Resolved {
  void*(__cdecl* realloc)(void*, std::size_t);
  void(__cdecl* free)(void*);
  std::size_t(__cdecl* msize)(void*);
  HANDLE crtHeap;  // the runtime's heap, or null when msvcrt.dll does not tell it
  LPVOID(WINAPI* heapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
  BOOL(WINAPI* heapFree)(HANDLE, DWORD, LPVOID);
  SIZE_T(WINAPI* heapSize)(HANDLE, DWORD, LPCVOID);
  LPVOID(WINAPI* heapAlloc)(HANDLE, DWORD, SIZE_T);
};

CheckedHeap* gHeap = nullptr;
CRITICAL_SECTION gHeapLock;
Resolved gResolved;
HANDLE gProcessHeap = nullptr;
volatile LONG gLiveBlocks = 0;  // read by the sweep without the lock
// The plug-in as its sites are named, also once it is unloaded.
std::string gPluginName;
uint32_t gImageBegin = 0;
uint32_t gImageEnd = 0;
std::string gWords;  // the one report of the run

std::string gPluginPath;  // UTF-8, for its source map

// A site of the heap's report: the return address of the plug-in's call, with the function and
// the line of that call where the plug-in carries them.
std::string placeOf(uint32_t address) {
  if (address >= gImageBegin && address < gImageEnd) {
    static const SourceMap source = loadSourceMap(gPluginPath);  // read at the first report
    return faultPlace(gPluginName, gImageBegin, address) +
           sourceSuffix(source.at(address - gImageBegin, true));
  }
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          fromWord<const wchar_t>(address), &module) &&
      GetModuleFileNameW(module, path, MAX_PATH) != 0) {
    return faultPlace(lowerCase(std::string(baseName(fromWide(path)))), toWord(module), address);
  }
  return faultPlace(std::string(), 0, address);
}

// The heap's lock, held for a scope.
class Locked {
 public:
  Locked() { EnterCriticalSection(&gHeapLock); }
  ~Locked() {
    gLiveBlocks = static_cast<LONG>(gHeap->liveBlocks());
    LeaveCriticalSection(&gHeapLock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

[[noreturn]] void misused(const HeapProblem& problem) {
  gWords = describeHeapProblem(problem, &placeOf);
  reportHeapFault(EXIT_HEAP_MISUSE, gWords);
}

// With the lock held: the problem, when there is one, ends the run once the lock is left.
void endIf(const HeapProblem& problem) {
  if (!problem) return;
  LeaveCriticalSection(&gHeapLock);
  misused(problem);
}

// Whether a block lies in the checked heap; when it does not, and a heap of Windows' holds
// it, the plug-in got it before its heap was checked (or from a heap of its own).
bool checked(const void* block, HANDLE otherwise) {
  {
    Locked locked;
    if (gHeap->owns(block)) return true;
  }
  return otherwise == nullptr || HeapValidate(otherwise, 0, block) == FALSE;
}

void* allocate(std::size_t size, bool zeroed, uint32_t site) {
  Locked locked;
  return gHeap->allocate(size, site, zeroed);
}

void release(void* block, const char* call, uint32_t site) {
  Locked locked;
  endIf(gHeap->release(block, call, site));
}

void* resize(void* block, std::size_t size, const char* call, uint32_t site, DWORD flags) {
  Locked locked;
  std::size_t before = 0;
  endIf(gHeap->sizeOf(block, call, site, before));
  void* resized = nullptr;
  endIf(gHeap->resize(block, size, call, site, resized, (flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0));
  if (resized != nullptr && (flags & HEAP_ZERO_MEMORY) != 0 && size > before) {
    std::memset(static_cast<char*>(resized) + before, 0, size - before);
  }
  return resized;
}

std::size_t sizeOf(const void* block, const char* call, uint32_t site) {
  Locked locked;
  std::size_t size = 0;
  endIf(gHeap->sizeOf(block, call, site, size));
  return size;
}

// The plug-in's call site: where the hook returns to.
#define WYC_CALLER toWord(__builtin_return_address(0))

void* __cdecl checkedMalloc(std::size_t size) { return allocate(size, false, WYC_CALLER); }

void* __cdecl checkedCalloc(std::size_t count, std::size_t size) {
  const uint32_t site = WYC_CALLER;
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return allocate(count * size, true, site);
}

void* __cdecl checkedRealloc(void* block, std::size_t size) {
  const uint32_t site = WYC_CALLER;
  if (block == nullptr) return allocate(size, false, site);
  if (!checked(block, gResolved.crtHeap)) return gResolved.realloc(block, size);
  if (size == 0) {
    release(block, "realloc", site);
    return nullptr;
  }
  return resize(block, size, "realloc", site, 0);
}

void __cdecl checkedFree(void* block) {
  const uint32_t site = WYC_CALLER;
  if (block == nullptr) return;
  if (!checked(block, gResolved.crtHeap)) return gResolved.free(block);
  release(block, "free", site);
}

std::size_t __cdecl checkedMsize(void* block) {
  const uint32_t site = WYC_CALLER;
  if (!checked(block, gResolved.crtHeap)) return gResolved.msize(block);
  return sizeOf(block, "_msize", site);
}

char* __cdecl checkedStrdup(const char* text) {
  const uint32_t site = WYC_CALLER;
  if (text == nullptr) return nullptr;
  const std::size_t bytes = std::strlen(text) + 1;
  void* copy = allocate(bytes, false, site);
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return static_cast<char*>(copy);
}

wchar_t* __cdecl checkedWcsdup(const wchar_t* text) {
  const uint32_t site = WYC_CALLER;
  if (text == nullptr) return nullptr;
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  void* copy = allocate(bytes, false, site);
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return static_cast<wchar_t*>(copy);
}

// The Heap* calls on the process heap are checked; on a heap of the plug-in's own they go to
// Windows, unless the block is one of the checked heap's.
LPVOID WINAPI checkedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  const uint32_t site = WYC_CALLER;
  if (heap != gProcessHeap) return gResolved.heapAlloc(heap, flags, size);
  return allocate(size, (flags & HEAP_ZERO_MEMORY) != 0, site);
}

LPVOID WINAPI checkedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  const uint32_t site = WYC_CALLER;
  if (block == nullptr || !checked(block, heap)) {
    return gResolved.heapReAlloc(heap, flags, block, size);
  }
  return resize(block, size, "HeapReAlloc", site, flags);
}

BOOL WINAPI checkedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  const uint32_t site = WYC_CALLER;
  if (block == nullptr) return TRUE;
  if (!checked(block, heap)) return gResolved.heapFree(heap, flags, block);
  release(block, "HeapFree", site);
  return TRUE;
}

SIZE_T WINAPI checkedHeapSize(HANDLE heap, DWORD flags, LPCVOID block) {
  const uint32_t site = WYC_CALLER;
  if (!checked(block, heap)) return gResolved.heapSize(heap, flags, block);
  return sizeOf(block, "HeapSize", site);
}

// A write into the guard page after a block, where it is made: named with the block, and with
// the plug-in's call that led there when it was made outside the plug-in (in memset, say).
LONG WINAPI onGuardPage(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2 ||
      record.ExceptionInformation[0] != 1 /* a write */) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const uint32_t at = toWord(record.ExceptionAddress);
  HeapProblem problem;
  {
    Locked locked;
    problem = gHeap->pastGuard(record.ExceptionInformation[1], at);
  }
  if (!problem) return EXCEPTION_CONTINUE_SEARCH;
  gWords = describeHeapProblem(problem, &placeOf);
  if (at < gImageBegin || at >= gImageEnd) {
    const uint32_t esp = pointers->ContextRecord->Esp;
    uint32_t stackBase;  // NT_TIB::StackBase of this thread
    asm("movl %%fs:4, %0" : "=r"(stackBase));
    if (stackBase > esp && gImageEnd > gImageBegin) {
      const uint32_t top = stackBase - esp > 64 * 1024 ? esp + 64 * 1024 : stackBase;
      const std::vector<uint32_t> words(fromWord<const uint32_t>(esp & ~3u),
                                        fromWord<const uint32_t>(top & ~3u));
      const std::vector<uint8_t> image(fromWord<const uint8_t>(gImageBegin),
                                       fromWord<const uint8_t>(gImageEnd));
      const uint32_t site = pluginCallSite(words, image, gImageBegin);
      if (site != 0) gWords += ", called at " + placeOf(site);
    }
  }
  reportHeapFault(EXIT_HEAP_MISUSE, gWords);
}

template <typename Function>
void resolve(Function& function, HMODULE dll, const char* name) {
  function = reinterpret_cast<Function>(exportedBy(dll, name));
}

// Every heap function of Windows' and the runtime's that the plug-in's calls are routed from,
// with the host's that takes its place; GetProcAddress among them, so that a lookup finds the
// host's function as an import does.
ImportRoute gRoutes[20];
std::size_t gRouteCount = 0;
FARPROC(WINAPI* gGetProcAddress)(HMODULE, LPCSTR) = nullptr;

FARPROC WINAPI checkedGetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC found = gGetProcAddress(module, name);
  for (std::size_t index = 0; index < gRouteCount && found != nullptr; ++index) {
    if (reinterpret_cast<void*>(found) == gRoutes[index].original) {
      return reinterpret_cast<FARPROC>(gRoutes[index].hook);
    }
  }
  return found;
}

void addRoute(void* original, void* hook) {
  if (original == nullptr) return;
  for (std::size_t index = 0; index < gRouteCount; ++index) {
    if (gRoutes[index].original == original) return;  // a forwarded export seen again
  }
  gRoutes[gRouteCount++] = {original, hook};
}

// The routes, once: msvcrt's functions, kernel32's Heap* (forwarded to ntdll's Rtl*Heap under
// Wine and Windows alike) and ntdll's own, which take the same arguments.
void makeRoutes(HMODULE kernel, HMODULE crt) {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto hook = [](auto function) { return reinterpret_cast<void*>(function); };
  addRoute(exportedBy(crt, "malloc"), hook(&checkedMalloc));
  addRoute(exportedBy(crt, "calloc"), hook(&checkedCalloc));
  addRoute(exportedBy(crt, "realloc"), hook(&checkedRealloc));
  addRoute(exportedBy(crt, "free"), hook(&checkedFree));
  addRoute(exportedBy(crt, "_msize"), hook(&checkedMsize));
  addRoute(exportedBy(crt, "_strdup"), hook(&checkedStrdup));
  addRoute(exportedBy(crt, "strdup"), hook(&checkedStrdup));
  addRoute(exportedBy(crt, "_wcsdup"), hook(&checkedWcsdup));
  addRoute(exportedBy(kernel, "HeapAlloc"), hook(&checkedHeapAlloc));
  addRoute(exportedBy(kernel, "HeapReAlloc"), hook(&checkedHeapReAlloc));
  addRoute(exportedBy(kernel, "HeapFree"), hook(&checkedHeapFree));
  addRoute(exportedBy(kernel, "HeapSize"), hook(&checkedHeapSize));
  addRoute(exportedBy(ntdll, "RtlAllocateHeap"), hook(&checkedHeapAlloc));
  addRoute(exportedBy(ntdll, "RtlReAllocateHeap"), hook(&checkedHeapReAlloc));
  addRoute(exportedBy(ntdll, "RtlFreeHeap"), hook(&checkedHeapFree));
  addRoute(exportedBy(ntdll, "RtlSizeHeap"), hook(&checkedHeapSize));
  resolve(gGetProcAddress, kernel, "GetProcAddress");
  addRoute(reinterpret_cast<void*>(gGetProcAddress), hook(&checkedGetProcAddress));
}

}  // namespace

void checkPluginHeap(HMODULE module) {
  // The plug-in's first call finds the last error as the load left it, not a lookup's here.
  const DWORD error = GetLastError();
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const HMODULE crt = GetModuleHandleA("msvcrt.dll");
  if (gHeap == nullptr) {
    InitializeCriticalSection(&gHeapLock);
    gHeap = new CheckedHeap(*new PrivatePages);
    gProcessHeap = GetProcessHeap();
    resolve(gResolved.realloc, crt, "realloc");
    resolve(gResolved.free, crt, "free");
    resolve(gResolved.msize, crt, "_msize");
    HANDLE(__cdecl * crtHeap)() = nullptr;
    resolve(crtHeap, crt, "_get_heap_handle");
    gResolved.crtHeap = crtHeap != nullptr ? crtHeap() : nullptr;
    resolve(gResolved.heapAlloc, kernel, "HeapAlloc");
    resolve(gResolved.heapReAlloc, kernel, "HeapReAlloc");
    resolve(gResolved.heapFree, kernel, "HeapFree");
    resolve(gResolved.heapSize, kernel, "HeapSize");
    makeRoutes(kernel, crt);
    AddVectoredExceptionHandler(1, &onGuardPage);
  }
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(module, path, MAX_PATH);
  gPluginName = std::string(baseName(fromWide(path)));
  gPluginPath = fromWide(path);
  imageOf(module, gImageBegin, gImageEnd);
  routeImports(module, gRoutes, gRouteCount);
  SetLastError(error);
}

void sweepPluginHeap() {
  if (gLiveBlocks == 0) return;
  Locked locked;
  HeapProblem problem = gHeap->sweep();
  endIf(problem);
}

void checkPluginHeapUnloaded() {
  if (gHeap == nullptr) return;
  HeapLeaks leaks;
  {
    Locked locked;
    HeapProblem problem = gHeap->sweep();
    if (!problem) problem = gHeap->sweepFreed();
    problem.atUnload = true;
    endIf(problem);
    leaks = gHeap->leaks();
  }
  if (leaks.blocks == 0) return;
  gWords = describeLeaks(leaks, &placeOf);
  reportHeapFault(EXIT_HEAP_LEAK, gWords);
}

uint64_t pluginHeapAllocations() {
  if (gHeap == nullptr) return 0;
  Locked locked;
  return gHeap->allocations();
}

void failPluginHeapAllocation(uint64_t number) {
  if (gHeap == nullptr) return;
  Locked locked;
  gHeap->failAllocation(number);
}

void pluginHeapHeld(uint32_t& blocks, uint64_t& bytes) {
  blocks = 0;
  bytes = 0;
  if (gHeap == nullptr) return;
  Locked locked;
  const HeapLeaks held = gHeap->leaks();
  blocks = held.blocks;
  bytes = held.bytes;
}
