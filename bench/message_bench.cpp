// What one arriving message costs: IMessageProc with request 20100 on each path, against a
// host that only answers, next to a floor that makes the same host calls with the same
// arguments and no plug-in logic. Heap allocations per message are counted as well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "plugin/msgs.h"
#include "plugin/settings.h"
#include "support/cells.h"
#include "testing/programmed_host.h"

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

enum Path { EMPTY_SENDER, NOT_IGNORED, IGNORED_QUIET, IGNORED_NOTICE };

const char* pathName(Path path) {
  switch (path) {
    case EMPTY_SENDER:
      return "empty_sender";
    case NOT_IGNORED:
      return "not_ignored";
    case IGNORED_QUIET:
      return "ignored_without_notice";
    default:
      return "ignored_with_notice";
  }
}

struct Setup {
  ProgrammedHost host;
  ChatMessage message;
  Request request;
  const std::string sender = "jan.kowalski";
  const std::string body = "Hej, co slychac? Spotkamy sie jutro o dziesiatej przy rynku.";

  explicit Setup(Path path) {
    message.type = MESSAGE_CHAT;
    message.network = 3;
    message.sender = path == EMPTY_SENDER ? "" : sender.c_str();
    message.body = body.c_str();
    host.contactRow = 17;
    host.contactCell = path == NOT_IGNORED ? 0 : 1;
    host.configCell = path == IGNORED_NOTICE ? 1 : 0;
    initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0);
    Request start;
    initRequest(start, RQ_START, toWord(&host.api), 0);
    IMessageProc(&start.header);
  }
};

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs_per_msg"] = benchmark::Counter(static_cast<double>(gAllocations - before) /
                                                        static_cast<double>(state.iterations()));
}

// The same host calls with the same arguments, nothing decided: the least any filter costs.
// Like the plug-in, it is called through a pointer, as the host calls the export.
template <Path Taken>
uint32_t WYC_STDCALL floorProc(const RequestHeader* header) {
  const Request& arrived = *reinterpret_cast<const Request*>(header);
  ChatMessage& m = *fromWord<ChatMessage>(arrived.param1);
  if (Taken == EMPTY_SENDER) return 0;
  HostApi* host = gHostApi;
  Request find;
  initRequest(find, RQ_FIND_CONTACT, m.network, toWord(m.sender));
  const uint32_t row = host->operations->send(host, &find);
  CellValue cell;
  initCellValue(cell, CELL_INT);
  host->operations->getCell(host, TABLE_CONTACTS, row, COL_IGNORE, &cell);
  if (Taken == NOT_IGNORED) return 0;
  initCellValue(cell, CELL_INT);
  host->operations->getCell(host, TABLE_CONFIG, 0, COL_SHOW_NOTICE, &cell);
  if (Taken == IGNORED_NOTICE) {
    // The notice composed with plain copies.
    char notice[200];
    const char* sender = m.sender;
    const char* body = m.body;
    const size_t senderLength = std::strlen(sender);
    const size_t bodyLength = std::strlen(body);
    std::memcpy(notice, sender, senderLength);
    std::memcpy(notice + senderLength, " cos wysyla!\n", 13);
    std::memcpy(notice + senderLength + 13, body, bodyLength + 1);
    Request show;
    initRequest(show, RQ_SHOW_NOTICE, toWord(notice), 0);
    host->operations->send(host, &show);
  }
  m.flags = MESSAGE_SUPPRESSED;
  return 2;
}

using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);

void measure(benchmark::State& state, Path path, MessageProc proc) {
  Setup s(path);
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

MessageProc floorFor(Path path) {
  switch (path) {
    case EMPTY_SENDER:
      return &floorProc<EMPTY_SENDER>;
    case NOT_IGNORED:
      return &floorProc<NOT_IGNORED>;
    case IGNORED_QUIET:
      return &floorProc<IGNORED_QUIET>;
    default:
      return &floorProc<IGNORED_NOTICE>;
  }
}

void plugin(benchmark::State& state, Path path) { measure(state, path, &IMessageProc); }

void floor(benchmark::State& state, Path path) { measure(state, path, floorFor(path)); }

void registerAll() {
  for (Path path : {EMPTY_SENDER, NOT_IGNORED, IGNORED_QUIET, IGNORED_NOTICE}) {
    benchmark::RegisterBenchmark((std::string("message/") + pathName(path) + "/plugin").c_str(),
                                 plugin, path);
    benchmark::RegisterBenchmark((std::string("message/") + pathName(path) + "/floor").c_str(),
                                 floor, path);
  }
}

// Prints each path's ratio of plug-in time to floor time after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      times_[name] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nplug-in time / floor time per path:\n");
    for (Path path : {EMPTY_SENDER, NOT_IGNORED, IGNORED_QUIET, IGNORED_NOTICE}) {
      const std::string base = std::string("message/") + pathName(path);
      const double plugin = times_[base + "/plugin"];
      const double floorTime = times_[base + "/floor"];
      if (floorTime > 0) std::printf("  %-24s %.2f\n", pathName(path), plugin / floorTime);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
