#include "plugin/msgs.h"

#include "plugin/filter.h"
#include "plugin/settings.h"
#include "plugin/version.h"
#include "support/host_link.h"

namespace {

const char kVersion[] = WYC_VERSION_TEXT;
const char kAnswer30013[] = "EX3";
const char kAnswer30016[] = "msgs";

// The parameters of a request that carries them; null for one shorter than a Request.
const Request* withParameters(const RequestHeader* request) {
  return request->size >= sizeof(Request) ? reinterpret_cast<const Request*>(request) : nullptr;
}

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) noexcept {
  const uint32_t code = request->code;
  // The one request that comes with every message is tested first.
  if (code == RQ_MESSAGE_ARRIVED) {
    const Request* arrived = withParameters(request);
    if (arrived == nullptr || gHostApi == nullptr) return 0;
    return filterMessage(*fromWord<ChatMessage>(arrived->param1));
  }
  switch (code) {
    case RQ_IDENT_30010:
      return 136;
    case RQ_IDENT_30011:
      return 656;
    case RQ_VERSION:
      return toWord(kVersion);
    case RQ_IDENT_30013:
      return toWord(kAnswer30013);
    case RQ_IDENT_30016:
      return toWord(kAnswer30016);
    case RQ_IDENT_30017:
      return 0;
    case RQ_START: {
      const Request* start = withParameters(request);
      if (start == nullptr) return 0;
      gHostApi = fromWord<HostApi>(start->param1);
      return 1;
    }
    case RQ_STOP:
      return 1;
    case RQ_QUERY_20020:
      return 2;
    // The feature's requests call the host, which is never done through a null interface.
    case RQ_DEFINE_COLUMNS:
      return gHostApi != nullptr ? defineColumns() : 0;
    case RQ_BUILD_INTERFACE:
      return gHostApi != nullptr ? buildInterface() : 0;
    default:
      return notHandled();
  }
}
