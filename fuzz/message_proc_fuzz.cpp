// IMessageProc on arbitrary sequences of requests, each checked against a model of the
// dispatch, the message filter and the settings requests: the exact answer, every host call
// with its position, arguments, records and texts, the notice byte for byte, and that of a
// message only flags changes, to 64, when it is suppressed. The hosts answer rows, cells,
// sends and setStatus as the input chooses and can leave a cell unfilled. Requests, messages
// and texts lie in heap blocks of exactly their size, so that a read past one is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "fuzz_host.h"
#include "message_model.h"
#include "placed_text.h"
#include "wyciszak/plugin/msgs.h"
#include "wyciszak/support/host_link.h"

namespace {

// Words that sit on the rules' edges: the mark's 1, the option's sign, a low byte of 1.
uint32_t pickWord(FuzzedDataProvider& input) {
  const uint32_t picks[] = {0,          1,          2,          5,     64,   0xFFFFFFFF,
                            0x80000000, 0x80000001, 0x7FFFFFFF, 0x101, 0x100};
  return input.ConsumeBool() ? input.PickValueInArray(picks) : input.ConsumeIntegral<uint32_t>();
}

HostAnswers pickAnswers(FuzzedDataProvider& input) {
  HostAnswers answers;
  for (uint32_t& send : answers.sends) send = pickWord(input);
  answers.status = input.ConsumeIntegral<uint32_t>();
  answers.cellResult = input.ConsumeIntegral<uint32_t>();
  answers.foundColumn = input.ConsumeIntegral<uint32_t>();
  const int cells = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < cells; ++i) {
    HostCell cell;
    const uint32_t tables[] = {rules::TABLE_CONTACTS, rules::TABLE_CONFIG,
                               input.ConsumeIntegral<uint8_t>()};
    cell.table = input.PickValueInArray(tables);
    // Rows the host hands out for a contact lookup, and any other.
    const uint32_t rows[] = {answers.sends[0], answers.sends[1], 0, pickWord(input)};
    cell.row = input.PickValueInArray(rows);
    const uint32_t columns[] = {rules::COL_IGNORE, rules::COL_SHOW_NOTICE, pickWord(input)};
    cell.column = input.PickValueInArray(columns);
    cell.filled = input.ConsumeIntegralInRange(0, 7) != 0;
    cell.value = pickWord(input);
    cell.extra = input.ConsumeIntegral<uint32_t>();
    answers.cells.push_back(cell);
  }
  return answers;
}

std::string consumeText(FuzzedDataProvider& input, size_t longest) {
  return input.ConsumeRandomLengthString(longest).c_str();
}

/// An arriving message in heap blocks of exactly its size, with what the model reads of it.
struct PlacedMessage {
  ChatMessage* record = nullptr;
  char* texts[4] = {};
  std::string contents[4];  ///< sender, extraText1, body, extraText2
  uint8_t original[sizeof(ChatMessage)];
  ModelMessage model;

  explicit PlacedMessage(FuzzedDataProvider& input) {
    contents[0] = consumeText(input, 300);
    contents[1] = consumeText(input, 8);
    contents[2] = consumeText(input, 400);
    contents[3] = consumeText(input, 8);
    for (int i = 0; i < 4; ++i) texts[i] = placeText(contents[i]);
    ChatMessage message;
    message.extraWord1 = input.ConsumeIntegral<uint32_t>();
    message.network = pickWord(input);
    const uint32_t types[] = {MESSAGE_CHAT, MESSAGE_CHAT, 2, 0, pickWord(input)};
    message.type = input.PickValueInArray(types);
    message.sender = texts[0];
    message.extraText1 = texts[1];
    message.body = texts[2];
    message.extraText2 = texts[3];
    message.flags = pickWord(input);
    message.itemRef = ItemRef(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegral<uint32_t>(),
                              input.ConsumeIntegral<int32_t>());
    message.extraWord2 = input.ConsumeIntegral<uint32_t>();
    message.extraValue64 = input.ConsumeIntegral<uint64_t>();
    record = static_cast<ChatMessage*>(std::malloc(sizeof(ChatMessage)));
    std::memcpy(static_cast<void*>(record), &message, sizeof message);
    std::memcpy(original, &message, sizeof message);

    model.network = message.network;
    model.type = message.type;
    model.flags = message.flags;
    model.senderAddress = toWord(texts[0]);
    model.sender = contents[0];
    model.body = contents[2];
  }
  ~PlacedMessage() {
    std::free(record);
    for (char* text : texts) std::free(text);
  }
  PlacedMessage(const PlacedMessage&) = delete;
  PlacedMessage& operator=(const PlacedMessage&) = delete;

  /// Checks that only flags changed, to 64 when suppressed, and that no text changed.
  void checkAfter(bool suppressed) const {
    uint8_t expected[sizeof(ChatMessage)];
    std::memcpy(expected, original, sizeof expected);
    if (suppressed) {
      const uint32_t flags = MESSAGE_SUPPRESSED;
      std::memcpy(expected + offsetof(ChatMessage, flags), &flags, sizeof flags);
    }
    CHECK(std::memcmp(record, expected, sizeof expected) == 0);
    for (int i = 0; i < 4; ++i) {
      CHECK(std::memcmp(texts[i], contents[i].c_str(), contents[i].size() + 1) == 0);
    }
  }
};

// A request in a heap block of exactly its size (at least the six bytes of size and code).
std::vector<uint8_t> requestBytes(uint32_t code, uint16_t size, uint32_t param1, uint32_t param2,
                                  uint8_t fill) {
  std::vector<uint8_t> bytes(std::max<size_t>(size, 6), fill);
  std::memcpy(bytes.data(), &size, sizeof size);
  std::memcpy(bytes.data() + 2, &code, sizeof code);
  if (size >= sizeof(Request)) {
    std::memcpy(bytes.data() + offsetof(Request, param1), &param1, sizeof param1);
    std::memcpy(bytes.data() + offsetof(Request, param2), &param2, sizeof param2);
  }
  return bytes;
}

// Delivers a request from a heap block of exactly its bytes; the plug-in must not change it.
uint32_t deliverPlaced(const std::vector<uint8_t>& bytes) {
  void* placed = std::malloc(bytes.size());
  std::memcpy(placed, bytes.data(), bytes.size());
  const uint32_t answer = IMessageProc(static_cast<const RequestHeader*>(placed));
  CHECK(std::memcmp(placed, bytes.data(), bytes.size()) == 0);
  std::free(placed);
  return answer;
}

void reportCalls(const char* title, const std::vector<HostCall>& calls) {
  std::fprintf(stderr, "%s: %zu calls\n", title, calls.size());
  for (const HostCall& call : calls) std::fprintf(stderr, "  %s\n", describe(call).c_str());
}

void checkOutcome(uint32_t code, uint32_t answer, const Expected& expected,
                  const FuzzHostState& state) {
  if (state.calls != expected.calls) {
    std::fprintf(stderr, "request %u: host calls differ\n", code);
    reportCalls("expected", expected.calls);
    reportCalls("made", state.calls);
    std::abort();
  }
  if (expected.text == nullptr) {
    if (answer != expected.answer) {
      std::fprintf(stderr, "request %u: answer %u, expected %u\n", code, answer, expected.answer);
      std::abort();
    }
    return;
  }
  // A text answer is a static text: the same address on every call.
  static std::map<uint32_t, uint32_t> firstAddress;
  CHECK(answer != 0 && std::strcmp(fromWord<const char>(answer), expected.text) == 0);
  CHECK(firstAddress.emplace(code, answer).first->second == answer);
}

uint32_t pickCode(FuzzedDataProvider& input) {
  const uint32_t codes[] = {RQ_MESSAGE_ARRIVED,
                            RQ_MESSAGE_ARRIVED,
                            RQ_MESSAGE_ARRIVED,
                            RQ_START,
                            RQ_STOP,
                            20020,
                            RQ_DEFINE_COLUMNS,
                            RQ_BUILD_INTERFACE,
                            30010,
                            30011,
                            30012,
                            30013,
                            30014,
                            30015,
                            30016,
                            30017};
  return input.ConsumeIntegralInRange(0, 7) != 0 ? input.PickValueInArray(codes)
                                                 : input.ConsumeIntegral<uint32_t>();
}

uint16_t pickSize(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 5:
      return sizeof(RequestEx);
    case 6:
      return input.ConsumeIntegralInRange<uint16_t>(sizeof(RequestHeader), 29);
    case 7:
      return input.ConsumeIntegralInRange<uint16_t>(0, 80);
    default:
      return sizeof(Request);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  FuzzHostState state;
  state.answers = pickAnswers(input);
  state.calls.reserve(8);
  FuzzHost hosts[2] = {{0, state}, {1, state}};
  MessageModel model(state.answers);
  gHostApi = nullptr;

  // Most runs begin started, as the host starts the plug-in before anything else.
  bool startFirst = input.ConsumeIntegralInRange(0, 9) != 0;
  for (int i = 0; i < 12 && (startFirst || input.remaining_bytes() > 0); ++i) {
    ModelRequest request;
    request.code = startFirst ? RQ_START : pickCode(input);
    request.size = startFirst ? sizeof(Request) : pickSize(input);
    uint32_t param1 = input.ConsumeIntegral<uint32_t>();
    const uint32_t param2 = input.ConsumeIntegral<uint32_t>();
    const uint8_t fill = input.ConsumeIntegral<uint8_t>();
    startFirst = false;

    std::unique_ptr<PlacedMessage> message;
    if (request.code == RQ_START) {
      const int objects[] = {0, 1, -1};
      request.startHost = input.PickValueInArray(objects);
      param1 = request.startHost < 0 ? 0 : toWord(&hosts[request.startHost].api);
    } else if (request.code == RQ_MESSAGE_ARRIVED) {
      message = std::make_unique<PlacedMessage>(input);
      request.message = &message->model;
      param1 = toWord(message->record);
    }

    state.beginRequest(message != nullptr ? message->record : nullptr);
    const Expected expected = model.deliver(request);
    const uint32_t answer =
        deliverPlaced(requestBytes(request.code, request.size, param1, param2, fill));
    checkOutcome(request.code, answer, expected, state);
    if (message != nullptr) message->checkAfter(expected.suppressed);
  }
  gHostApi = nullptr;
  return 0;
}
