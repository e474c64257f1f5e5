// Linked into each Windows test program: a last line once the program's own code has run to its
// end, its handlers at exit included. Under parallel load Wine itself now and then dies of a
// segmentation fault after that, on its way out of the process; a test whose output ends with
// this line and that then died so is the one kind scripts/test.sh runs again (a program that
// faults itself, however it faults, never reaches this line).
#include <cstdio>
#include <cstdlib>

namespace {

void markTheEnd() {
  // scripts/wine-reruns.sh matches these words.
  std::fputs("[ AT END   ] the program ran to its end\n", stdout);
  std::fflush(stdout);
}

// The first constructor to run: its handler is registered before any other, so it runs last.
__attribute__((constructor(101))) void registerTheEndMark() { std::atexit(markTheEnd); }

}  // namespace
