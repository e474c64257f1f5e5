// A DLL that the source map's tests read, built with the toolchain's own compiler in several
// ways (DWARF 5, DWARF 4, stripped with its debug information beside it). Its functions are
// exported by name, so that a test finds their offsets in the export table; the line markers
// name the lines a test expects.
namespace fixture {

int twice(int value) {  // line: twice
  return value * 2;
}

}  // namespace fixture

extern "C" __declspec(dllexport) int fixtureStore(int* target, int value) {  // line: store begins
  const int stored = fixture::twice(value);                                  // line: call
  *target = stored;                                                          // line: write
  return stored;
}  // line: store ends

namespace {
int hidden(int value) { return value - 1; }  // line: hidden
}  // namespace

extern "C" __declspec(dllexport) int fixtureHidden(int value) { return hidden(value); }
