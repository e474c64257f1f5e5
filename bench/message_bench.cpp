// What one arriving message costs: IMessageProc with request 20100 on each path, against a
// host that only answers, next to the floor (bench/message_floor.h) that makes the same
// decisions and host calls in one plain function over the same message. Heap allocations per
// message are counted as well.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "message_floor.h"
#include "ratio_reporter.h"
#include "wyciszak/plugin/msgs.h"
#include "wyciszak/testing/programmed_host.h"

// Every malloc and operator new of the code linked into this program passes here
// (-Wl,--wrap, see CMakeLists.txt).
extern "C" void* __real_malloc(size_t size);
static long gAllocations = 0;
extern "C" void* __wrap_malloc(size_t size) {
  ++gAllocations;
  return __real_malloc(size);
}
void* operator new(size_t size) {
  ++gAllocations;
  if (void* block = __real_malloc(size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);

struct Setup {
  ProgrammedHost host;
  ChatMessage message;
  Request request;
  const std::string sender = "jan.kowalski";
  const std::string body = "Hej, co slychac? Spotkamy sie jutro o dziesiatej przy rynku.";

  Setup(int path, MessageProc proc) {
    message.type = MESSAGE_CHAT;
    message.network = 3;
    message.sender = path == PATH_EMPTY_SENDER ? "" : sender.c_str();
    message.body = body.c_str();
    host.contactRow = 17;
    host.contactCell = path == PATH_NOT_IGNORED ? 0 : 1;
    host.configCell = path == PATH_IGNORED_NOTICE ? 1 : 0;
    initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0);
    Request start;
    initRequest(start, RQ_START, toWord(&host.api), 0);
    proc(&start.header);
  }
};

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs_per_msg"] = benchmark::Counter(static_cast<double>(gAllocations - before) /
                                                        static_cast<double>(state.iterations()));
}

void measure(benchmark::State& state, int path, MessageProc proc) {
  Setup s(path, proc);
  // Through a volatile pointer, so that neither side is inlined into the loop.
  MessageProc volatile call = proc;
  const long before = gAllocations;
  for (auto _ : state) {
    s.message.flags = 0;
    benchmark::DoNotOptimize(call(&s.request.header));
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}

void plugin(benchmark::State& state, int path) { measure(state, path, &IMessageProc); }

void floor(benchmark::State& state, int path) { measure(state, path, &floorMessageProc); }

std::string benchmarkName(int path, const char* side) {
  return std::string("message/") + messagePathName(path) + "/" + side;
}

void registerAll() {
  for (int path = 0; path < MESSAGE_PATHS; ++path) {
    benchmark::RegisterBenchmark(benchmarkName(path, "plugin").c_str(), plugin, path);
    benchmark::RegisterBenchmark(benchmarkName(path, "floor").c_str(), floor, path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  std::vector<RatioPair> pairs;
  for (int path = 0; path < MESSAGE_PATHS; ++path) {
    pairs.push_back(
        {messagePathName(path), benchmarkName(path, "plugin"), benchmarkName(path, "floor")});
  }
  RatioReporter reporter("plug-in time / floor time per path", pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
