// Counts the heap allocations made while a counter is alive: every malloc, new and strdup,
// through AddressSanitizer's allocation hooks. Only the linux32 build runs under ASan;
// elsewhere available() is false and tests that need the count skip.
#pragma once

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  /// Allocations since this counter was made.
  int count() const;
  /// Whether allocations can be counted in this build.
  static bool available();
};
