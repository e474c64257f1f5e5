// What one arriving message costs on Windows (under Wine here): the built Wyciszak.dll, loaded
// and called through its export as the host does, next to the floor (bench/message_floor.h)
// compiled into this program, both against a host that only answers and over the same message
// and texts. Plug-in and floor take turns, batch by batch, so that a change in the machine's
// load falls on both; each side's figure is the median of its batches. Run by scripts/bench.sh.
//
//   message_wine_bench [dll [batches [messages per batch]]]
//   (no dll, or "": the Wyciszak.dll beside this program)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "message_floor.h"
#include "wyciszak/testing/programmed_host.h"

namespace {

using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);

char gSender[] = "jan.kowalski";
char gEmpty[] = "";
char gBody[] = "Hej, co slychac? Spotkamy sie jutro o dziesiatej przy rynku.";

std::string besideThisProgram(const char* name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1) + name;
}

/// One side on one path: its host, the message and the request that carries it.
struct Side {
  ProgrammedHost host;
  ChatMessage message;
  Request request;
  MessageProc proc;

  Side(int path, MessageProc entry) : proc(entry) {
    host.contactRow = 17;
    host.contactCell = path >= PATH_IGNORED_QUIET ? 1 : 0;
    host.configCell = path == PATH_IGNORED_NOTICE ? 1 : 0;
    message.type = MESSAGE_CHAT;
    message.network = 3;
    message.sender = path == PATH_EMPTY_SENDER ? gEmpty : gSender;
    message.body = gBody;
    proc(&initRequest(request, RQ_START, toWord(&host.api), 0).header);
    initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  }

  /// Nanoseconds per message over one batch.
  double batch(long messages) {
    // Through a volatile pointer, so that the floor is not inlined into the loop.
    MessageProc volatile call = proc;
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (long i = 0; i < messages; ++i) {
      message.flags = 0;
      call(&request.header);
    }
    QueryPerformanceCounter(&stop);
    return 1e9 * static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart) / static_cast<double>(messages);
  }
};

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dll =
      argc > 1 && argv[1][0] != '\0' ? argv[1] : besideThisProgram("Wyciszak.dll");
  const int batches = argc > 2 ? std::atoi(argv[2]) : 21;
  const long messages = argc > 3 ? std::atol(argv[3]) : 200000;
  HMODULE module = LoadLibraryA(dll.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", dll.c_str(), GetLastError());
    return 1;
  }
  const MessageProc plugin = reinterpret_cast<MessageProc>(
      reinterpret_cast<void*>(GetProcAddress(module, "_IMessageProc@4")));
  if (plugin == nullptr || batches < 1 || messages < 1) {
    std::fprintf(stderr, "usage: message_wine_bench [dll [batches [messages]]]\n");
    return 1;
  }
  std::printf("%s, %d batches of %ld messages, median ns per message:\n", dll.c_str(), batches,
              messages);
  std::printf("  %-24s %8s %8s %8s\n", "path", "plug-in", "floor", "ratio");
  for (int path = 0; path < MESSAGE_PATHS; ++path) {
    Side pluginSide(path, plugin);
    Side floorSide(path, &floorMessageProc);
    std::vector<double> pluginTimes, floorTimes;
    pluginSide.batch(messages);  // warm-up
    floorSide.batch(messages);
    for (int i = 0; i < batches; ++i) {
      pluginTimes.push_back(pluginSide.batch(messages));
      floorTimes.push_back(floorSide.batch(messages));
    }
    const double pluginTime = median(pluginTimes);
    const double floorTime = median(floorTimes);
    std::printf("  %-24s %8.2f %8.2f %8.2f\n", messagePathName(path), pluginTime, floorTime,
                pluginTime / floorTime);
  }
  FreeLibrary(module);
  return 0;
}
