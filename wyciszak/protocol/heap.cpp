/*
 * Forwards to malloc and free, so blocks must not mix with new or delete.
 */
#include "wyciszak/protocol/heap.h"

#include <cstdlib>

void* heapAllocate(std::size_t size) { return std::malloc(size); }

void heapRelease(void* block) { std::free(block); }
