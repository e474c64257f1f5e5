// The judge's copy of the messenger on a journal of arbitrary bytes, as a plug-in that writes
// into the host's pipes or memory in its process can make it: the replay never reads or writes
// outside what it was given, ends at the journal's end or says why the journal is not the
// host's own, and every line it writes is one of its own making, whole.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "check.h"
#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/replica.h"

namespace {

// Every kind of command whose lines the journal drives.
const char kScenario[] =
    "contact jan 1 jan\n"
    "ignore jan on\n"
    "message jan hej\n"
    "from 1 obcy kind=2 x\n"
    "request 30012\n"
    "short 20100 6\n"
    "allocations\n"
    "resources\n"
    "reload\n"
    "restart\n"
    "tree\n"
    "tables\n";

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  static size_t read(void* context, char* buffer, size_t capacity) {
    auto& source = *static_cast<Source*>(context);
    // Small pieces, so that frames are cut at every place.
    const size_t count = std::min({capacity, source.size - source.at, size_t{13}});
    std::memcpy(buffer, source.data + source.at, count);
    source.at += count;
    return count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source source{data, size};
  JournalReader journal(&Source::read, &source);
  std::FILE* file = fmemopen(const_cast<char*>(kScenario), sizeof kScenario - 1, "rb");
  CHECK(file != nullptr);
  LineReader scenario(file);
  std::ostringstream out;
  std::ostringstream err;
  ReplicaRun run;
  run.label = "s.txt";
  run.pluginPath = "p.dll";
  const ReplicaOutcome outcome = playReplica(journal, scenario, out, err, run);
  std::fclose(file);
  CHECK(!(outcome.complete && !outcome.broken.empty()));
  const std::string transcript = out.str();
  CHECK(transcript.empty() || transcript.back() == '\n');
  // No line speaks as the host's report does: the plug-in's texts are shown inside its lines.
  for (size_t start = 0; start < transcript.size(); start = transcript.find('\n', start) + 1) {
    const std::string_view line = std::string_view(transcript).substr(start);
    CHECK(line.rfind("wyciszak-host", 0) != 0 && line.rfind("plug-in fault", 0) != 0);
  }
  // The plug-in's texts are quoted where the host shows them: no control byte but the line end.
  for (const char c : transcript) {
    CHECK(c == '\n' || static_cast<uint8_t>(c) >= 0x20);
    CHECK(c != '\x7F');
  }
  return 0;
}
