// IMessageProc on arbitrary requests: any size and code, and for a message request a chat
// message built from the input, with the host answering rows and cells the input chooses.
// It must never crash, write nothing of the message but its flags, and call the host at
// most four times per message.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "plugin/msgs.h"
#include "support/host_link.h"
#include "testing/programmed_host.h"

namespace {

const uint32_t kCodes[] = {RQ_MESSAGE_ARRIVED, RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE, RQ_STOP,
                           20020, 30010, 30011, 30012, 30013, 30014, 30015, 30016, 30017};


uint32_t interestingCell(FuzzedDataProvider& input) {
  const uint32_t picks[] = {0, 1, 2, 5, 0xFFFFFFFF, 0x80000000};
  return input.ConsumeBool() ? input.PickValueInArray(picks) : input.ConsumeIntegral<uint32_t>();
}

void deliverMessage(FuzzedDataProvider& input, ProgrammedHost& host, uint16_t size) {
  const std::string sender = input.ConsumeRandomLengthString(1000);
  const std::string body = input.ConsumeRandomLengthString(5000);
  const std::string extra1 = input.ConsumeRandomLengthString(16);
  const std::string extra2 = input.ConsumeRandomLengthString(16);
  // The texts as the plug-in sees them: up to their first zero byte.
  const std::string senderBefore = sender.c_str();
  const std::string bodyBefore = body.c_str();

  ChatMessage message;
  message.extraWord1 = input.ConsumeIntegral<uint32_t>();
  message.network = input.ConsumeIntegral<uint32_t>();
  message.type = input.ConsumeBool() ? MESSAGE_CHAT : input.ConsumeIntegral<uint32_t>();
  message.sender = sender.c_str();
  message.extraText1 = extra1.c_str();
  message.body = body.c_str();
  message.extraText2 = extra2.c_str();
  message.flags = input.ConsumeIntegral<uint32_t>();
  message.itemRef = ItemRef(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegral<uint32_t>(),
                            input.ConsumeIntegral<int32_t>());
  message.extraWord2 = input.ConsumeIntegral<uint32_t>();
  message.extraValue64 = input.ConsumeIntegral<uint64_t>();
  host.contactRow = input.ConsumeIntegral<uint32_t>();
  host.contactCell = interestingCell(input);
  host.configCell = interestingCell(input);

  // The message sits in a heap block of its own size, so a stray write beyond it is caught.
  auto* placed = static_cast<ChatMessage*>(std::malloc(sizeof(ChatMessage)));
  std::memcpy(static_cast<void*>(placed), &message, sizeof message);

  Request request;
  initRequest(request, RQ_MESSAGE_ARRIVED, toWord(placed), 0);
  request.header.size = size;
  host.calls = 0;
  host.notices = 0;
  const uint32_t answer = IMessageProc(&request.header);

  check(answer == 0 || answer == 2);
  check(host.calls <= 4);
  const uint32_t flags = placed->flags;
  check(answer == 2 ? flags == MESSAGE_SUPPRESSED : flags == message.flags);
  // The notice is the whole text " cos wysyla!\n" joins, cut to its 199 characters.
  const size_t noticeLength = std::min<size_t>(senderBefore.size() + 13 + bodyBefore.size(), 199);
  check(host.notices == 0 || host.noticeLength == noticeLength);
  placed->flags = message.flags;
  check(std::memcmp(placed, &message, sizeof message) == 0);
  check(std::string(placed->sender) == senderBefore && std::string(placed->body) == bodyBefore);
  std::free(placed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  ProgrammedHost host;
  gHostApi = nullptr;
  if (input.ConsumeProbability<float>() < 0.9f) {
    Request start;
    initRequest(start, RQ_START, toWord(&host.api), 0);
    check(IMessageProc(&start.header) == 1);
  }
  for (int i = 0; i < 8 && input.remaining_bytes() > 0; ++i) {
    uint32_t code = input.ConsumeBool() ? input.PickValueInArray(kCodes)
                                        : input.ConsumeIntegral<uint32_t>();
    // A start carries the host's object; any other value in it is not a host.
    if (code == RQ_START) code = RQ_STOP;
    const uint16_t recordSize = input.ConsumeIntegralInRange<uint16_t>(0, 64);
    if (code == RQ_MESSAGE_ARRIVED) {
      deliverMessage(input, host, recordSize);
      continue;
    }
    // Physically a whole request; its size field says what the input chose.
    std::vector<uint8_t> bytes(std::max<size_t>(recordSize, sizeof(Request)));
    Request request;
    initRequest(request, code, input.ConsumeIntegral<uint32_t>(),
                input.ConsumeIntegral<uint32_t>());
    request.header.size = recordSize;
    std::memcpy(bytes.data(), &request, sizeof request);
    IMessageProc(reinterpret_cast<const RequestHeader*>(bytes.data()));
  }
  gHostApi = nullptr;
  return 0;
}
