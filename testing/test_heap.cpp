#include "testing/test_heap.h"

#include <cstdlib>

#include "protocol/heap.h"

namespace {
int gCountdown = -1;
int gAllocations = 0;
int gReleases = 0;
}  // namespace

namespace test_heap {

void failAfter(int allowed) { gCountdown = allowed; }
int allocations() { return gAllocations; }
int releases() { return gReleases; }
void reset() { gCountdown = -1, gAllocations = 0, gReleases = 0; }

}  // namespace test_heap

void* heapAllocate(std::size_t size) {
  if (gCountdown == 0) {
    gCountdown = -1;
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
