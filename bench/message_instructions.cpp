// Delivers request 20100 on one of the filter's paths a given number of times, to the plug-in
// or to the floor (bench/message_floor.h), against a host that only answers. Both sides read
// the same message with its texts in the same places. Run under callgrind by
// scripts/instructions.sh, which counts what IMessageProc or floorMessageProc executes per
// message: a figure that is the same on every run, unlike a time.
//
//   message_instructions <side> <path> <messages>   side: plugin or floor; path: 0 empty
//                                                    sender, 1 not ignored, 2 ignored without
//                                                    notice, 3 ignored with notice
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message_floor.h"
#include "wyciszak/plugin/msgs.h"
#include "wyciszak/testing/programmed_host.h"

namespace {

// The texts sit in the same buffers whichever side reads them: the cost of memchr depends on
// where a text starts.
char gSender[] = "jan.kowalski";
char gEmpty[] = "";
char gBody[] = "Hej, co slychac? Spotkamy sie jutro o dziesiatej przy rynku.";

}  // namespace

int main(int argc, char** argv) {
  using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);
  const bool floor = argc == 4 && std::strcmp(argv[1], "floor") == 0;
  if (argc != 4 || (!floor && std::strcmp(argv[1], "plugin") != 0)) {
    std::fprintf(stderr, "usage: message_instructions plugin|floor <path 0-3> <messages>\n");
    return 1;
  }
  const int path = std::atoi(argv[2]);
  const long messages = std::atol(argv[3]);
  static ProgrammedHost host;
  host.contactRow = 17;
  host.contactCell = path >= PATH_IGNORED_QUIET ? 1 : 0;
  host.configCell = path == PATH_IGNORED_NOTICE ? 1 : 0;
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.network = 3;
  message.sender = path == PATH_EMPTY_SENDER ? gEmpty : gSender;
  message.body = gBody;
  // Called through a pointer, as the host calls the export.
  MessageProc volatile proc = floor ? &floorMessageProc : &IMessageProc;
  Request request;
  proc(&initRequest(request, RQ_START, toWord(&host.api), 0).header);
  initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  uint32_t answers = 0;
  for (long i = 0; i < messages; ++i) answers += proc(&request.header);
  std::printf("%u\n", answers);
  return 0;
}
