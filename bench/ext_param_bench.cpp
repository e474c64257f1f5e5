// Reading and writing a parameter near the end of long texts, next to a floor measured on the
// same text in the same run: one memchr over it, and one strstr for the parameter's key.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "wyciszak/support/ext_param.h"

namespace {

constexpr char kName[] = "target";
constexpr char kValue[] = "42";

// The two shapes of text: ordinary content with a few parameters behind it, or nothing but
// parameters whose names share all but the last character with the one sought, so that every
// separator starts a comparison that fails late.
enum Shape { PROSE, NEAR_MISSES };

const char* shapeName(int64_t shape) { return shape == PROSE ? "prose" : "near misses"; }

/// A text of exactly size characters whose parameter kName stands near its end.
std::string makeText(std::size_t size, int64_t shape) {
  const std::string end =
      std::string(1, EXT_PARAM_SEPARATOR) + kName + "=" + kValue + EXT_PARAM_SEPARATOR + "last=1";
  const std::string unit = shape == PROSE ? std::string("Lorem ipsum dolor sit amet, consectetur. ")
                                          : std::string(1, EXT_PARAM_SEPARATOR) + "targex=v";
  std::string text;
  text.reserve(size);
  while (text.size() + unit.size() + end.size() <= size) text += unit;
  text.append(size - end.size() - text.size(), 'x');
  return text + end;
}

/// The text in a buffer with room for one more parameter behind it.
std::vector<char> makeBuffer(const std::string& text) {
  std::vector<char> buffer(text.size() + 64, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  return buffer;
}

void setUp(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetLabel(shapeName(state.range(1)));
}

void BM_Floor_memchr(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(text.data(), '\0', text.size()));
  }
  setUp(state, text.size());
}

void BM_Floor_strstr(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  const std::string key = std::string(1, EXT_PARAM_SEPARATOR) + kName + "=";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strstr(text.c_str(), key.c_str()));
  }
  setUp(state, text.size());
}

void BM_getExtParam(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  char out[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(getExtParam(text.c_str(), kName, out, sizeof out));
    benchmark::ClobberMemory();
  }
  setUp(state, text.size());
}

// Into a separate buffer: the whole text is copied each time.
void BM_setExtParam(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  std::vector<char> out(text.size() + 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        setExtParam(text.c_str(), kName, kValue, out.data(), static_cast<uint32_t>(out.size())));
    benchmark::ClobberMemory();
  }
  setUp(state, text.size());
}

// In place. Only the first run moves the part behind the parameter over it; from then on the
// parameter stands last, so each run finds it there, cuts it off and writes it again.
void BM_setExtParam_inPlace(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  std::vector<char> buffer = makeBuffer(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(setExtParam(buffer.data(), kName, kValue, buffer.data(),
                                         static_cast<uint32_t>(buffer.size())));
    benchmark::ClobberMemory();
  }
  setUp(state, text.size());
}

void BM_getExtParamStr(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(getExtParamStr(text, kName));
  }
  setUp(state, text.size());
}

void BM_setExtParamStr(benchmark::State& state) {
  const std::string text = makeText(state.range(0), state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(setExtParamStr(text, kName, kValue));
  }
  setUp(state, text.size());
}

// Sizes 1 KiB, 64 KiB and 1 MiB, each in both shapes.
void sizesAndShapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "shape"});
  b->ArgsProduct({{1 << 10, 1 << 16, 1 << 20}, {PROSE, NEAR_MISSES}});
}

BENCHMARK(BM_Floor_memchr)->Apply(sizesAndShapes);
BENCHMARK(BM_Floor_strstr)->Apply(sizesAndShapes);
BENCHMARK(BM_getExtParam)->Apply(sizesAndShapes);
BENCHMARK(BM_setExtParam)->Apply(sizesAndShapes);
BENCHMARK(BM_setExtParam_inPlace)->Apply(sizesAndShapes);
BENCHMARK(BM_getExtParamStr)->Apply(sizesAndShapes);
BENCHMARK(BM_setExtParamStr)->Apply(sizesAndShapes);

}  // namespace

BENCHMARK_MAIN();
