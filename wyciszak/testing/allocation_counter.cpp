/*
 * Counts allocations with a process-wide hook that adds to one shared total while at least one
 * counter is alive. Each new counter sets that total back to 0, also for counters already alive.
 */
#include "wyciszak/testing/allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define WYC_COUNT_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WYC_COUNT_ALLOCATIONS 1
#endif
#endif

namespace {
std::atomic<int> gAllocations{0};
std::atomic<int> gCounters{0};
}  // namespace

#ifdef WYC_COUNT_ALLOCATIONS
extern "C" int __sanitizer_install_malloc_and_free_hooks(  // NOLINT(readability-identifier-naming):
                                                           // the runtime names it
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));

namespace {
void onMalloc(const volatile void*, std::size_t) {
  if (gCounters.load(std::memory_order_relaxed) > 0) gAllocations.fetch_add(1);
}
// The hooks are installed as a pair, so frees get one that does nothing.
void onFree(const volatile void*) {}
// Installed during static initialization; a result of 0 means the hooks were refused, and
// available() then answers false.
const bool kHooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
}  // namespace

bool AllocationCounter::available() { return kHooked; }
#else
bool AllocationCounter::available() { return false; }
#endif

AllocationCounter::AllocationCounter() {
  gAllocations = 0;
  ++gCounters;
}

AllocationCounter::~AllocationCounter() { --gCounters; }

int AllocationCounter::count() const { return gAllocations.load(); }
