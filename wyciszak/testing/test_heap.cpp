#include "wyciszak/testing/test_heap.h"

#include <cstdlib>

#include "wyciszak/protocol/heap.h"

namespace {
int gCountdown = -1;
int gAllocations = 0;
int gReleases = 0;
int gFailures = 0;
}  // namespace

namespace test_heap {

void failAfter(int allowed) { gCountdown = allowed; }
int allocations() { return gAllocations; }
int releases() { return gReleases; }
int failures() { return gFailures; }
void reset() { gCountdown = -1, gAllocations = 0, gReleases = 0, gFailures = 0; }

int failEachAllocation(const std::function<void(int failing)>& attempt) {
  for (int failing = 0;; ++failing) {
    reset();
    failAfter(failing);
    attempt(failing);
    const bool fired = gFailures > 0;
    gCountdown = -1;
    if (!fired) return failing;
  }
}

}  // namespace test_heap

void* heapAllocate(std::size_t size) {
  if (gCountdown == 0) {
    gCountdown = -1;
    ++gFailures;
    return nullptr;
  }
  if (gCountdown > 0) --gCountdown;
  void* block = std::malloc(size);
  if (block != nullptr) ++gAllocations;
  return block;
}

void heapRelease(void* block) {
  if (block != nullptr) ++gReleases;
  std::free(block);
}
