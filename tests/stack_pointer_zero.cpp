// A test program that faults after Google Test's verdict that its tests passed, in the one way
// that looks like Wine's own crash: it sets its stack pointer to 0, so that Wine cannot deliver
// the fault to it and the process dies of SIGSEGV. It faults before its end, and is linked
// with the end mark every Windows test program writes, which it never reaches.
#include <cstdio>

int main() {
  std::puts("[  PASSED  ] 1 test.");
  std::fflush(stdout);
  __asm__ volatile("xorl %%esp, %%esp\n\tpushl $0" ::: "memory");
  return 0;
}
