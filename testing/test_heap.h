// The tests' heap behind heapAllocate/heapRelease: counts blocks and fails on command.
#pragma once

namespace test_heap {

/// Makes the allocation after the next `allowed` ones fail (0: the very next); -1 never.
void failAfter(int allowed);
/// Allocations and releases of non-null blocks since the last reset.
int allocations();
int releases();
/// Clears the counts and the failure countdown.
void reset();

}  // namespace test_heap
