// Delivers request 20100 on one of the filter's paths a given number of times, against a host
// that only answers. Run under callgrind by scripts/instructions.sh, which counts what
// IMessageProc executes per message: a figure that is the same on every run, unlike a time.
//
//   message_instructions <path> <messages>    path: 0 empty sender, 1 not ignored,
//                                              2 ignored without notice, 3 ignored with notice
#include <cstdio>
#include <cstdlib>

#include "plugin/msgs.h"
#include "testing/programmed_host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: message_instructions <path 0-3> <messages>\n");
    return 1;
  }
  const int path = std::atoi(argv[1]);
  const long messages = std::atol(argv[2]);
  static ProgrammedHost host;
  host.contactRow = 17;
  host.contactCell = path >= 2 ? 1 : 0;
  host.configCell = path == 3 ? 1 : 0;
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.network = 3;
  message.sender = path == 0 ? "" : "jan.kowalski";
  message.body = "Hej, co slychac? Spotkamy sie jutro o dziesiatej przy rynku.";
  Request request;
  IMessageProc(&initRequest(request, RQ_START, toWord(&host.api), 0).header);
  initRequest(request, RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  // Called through a pointer, as the host calls the export.
  uint32_t(WYC_STDCALL* volatile proc)(const RequestHeader*) = &IMessageProc;
  uint32_t answers = 0;
  for (long i = 0; i < messages; ++i) answers += proc(&request.header);
  std::printf("%u\n", answers);
  return 0;
}
