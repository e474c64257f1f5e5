#include "wyciszak/plugin/msgs.h"

#include "wyciszak/plugin/filter.h"
#include "wyciszak/plugin/settings.h"
#include "wyciszak/plugin/version.h"
#include "wyciszak/support/host_link.h"

namespace {

const char kVersion[] = WYC_VERSION_TEXT;
const char kAnswer30013[] = "EX3";
const char kAnswer30016[] = "msgs";

/// A request answered by a constant, with nothing done: a number, or the address of a text.
struct ConstantAnswer {
  uint32_t code;
  uint32_t number;
  const char* text;
};

const ConstantAnswer kConstantAnswers[] = {
    {RQ_IDENT_30010, 136, nullptr},
    {RQ_IDENT_30011, 656, nullptr},
    {RQ_VERSION, 0, kVersion},
    {RQ_IDENT_30013, 0, kAnswer30013},
    {RQ_IDENT_30016, 0, kAnswer30016},
    {RQ_IDENT_30017, 0, nullptr},
    {RQ_STOP, 1, nullptr},
    {RQ_QUERY_20020, 2, nullptr},
};

// The parameters of a request that carries them; null for one shorter than a Request.
const Request* withParameters(const RequestHeader* request) {
  return request->size >= sizeof(Request) ? reinterpret_cast<const Request*>(request) : nullptr;
}

// Every request but the message's. In the export's convention, as filterMessage is, so that
// the export jumps to either with the request in its place and needs no frame of its own.
__attribute__((noinline)) uint32_t WYC_STDCALL
answerRequest(const RequestHeader* request) noexcept {
  const uint32_t code = request->code;
  for (const ConstantAnswer& answer : kConstantAnswers) {
    if (answer.code == code) return answer.text != nullptr ? toWord(answer.text) : answer.number;
  }
  switch (code) {
    case RQ_START: {
      const Request* start = withParameters(request);
      if (start == nullptr) return 0;
      gHostApi = fromWord<HostApi>(start->param1);
      return 1;
    }
    // The feature's requests call the host, which is never done through a null interface.
    case RQ_DEFINE_COLUMNS:
      return gHostApi != nullptr ? defineColumns() : 0;
    case RQ_BUILD_INTERFACE:
      return gHostApi != nullptr ? buildInterface() : 0;
    default:
      return notHandled();
  }
}

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) noexcept {
  // The one request that comes with every message is tested first.
  if (request->code == RQ_MESSAGE_ARRIVED) {
    const Request* arrived = withParameters(request);
    if (arrived == nullptr || gHostApi == nullptr) return 0;
    return filterMessage(*fromWord<ChatMessage>(arrived->param1));
  }
  return answerRequest(request);
}
