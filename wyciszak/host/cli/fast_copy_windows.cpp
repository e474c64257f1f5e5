// The host's own memcpy, which its code and the C++ library linked into it call in place of the
// C runtime's. The host copies text in short pieces everywhere (a transcript line is gathered
// from several, and the transcript's buffer takes each line), and Wine's msvcrt copies each
// through a general routine several times slower than the processor's string move; the host
// spent a fifth of a message line's time in it.
#include <cstddef>

extern "C" void* memcpy(void* destination, const void* source, std::size_t count) {
  void* const start = destination;
  // The direction flag is clear at every call, as the calling convention has it.
  asm volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
  return start;
}
