// The tests' heap behind heapAllocate/heapRelease: counts blocks and fails on command.
#pragma once

#include <functional>

namespace test_heap {

/// Makes the allocation after the next `allowed` ones fail (0: the very next); -1 never.
void failAfter(int allowed);
/// Allocations and releases of non-null blocks since the last reset.
int allocations();
int releases();
/// Allocations refused on command since the last reset.
int failures();
/// Clears the counts and the failure countdown.
void reset();

/// Runs `attempt` with the first allocation failing, then the second, ..., until a run in
/// which none was refused, so every allocation point is reached; `attempt` gets the index of
/// the failing one and can ask failures() whether it was reached. Returns the points reached.
int failEachAllocation(const std::function<void(int failing)>& attempt);

}  // namespace test_heap
