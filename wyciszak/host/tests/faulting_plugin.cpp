// A plug-in that misbehaves on purpose: it answers a number where the version text is due,
// and writes through a null pointer when a message arrives.
#include "wyciszak/protocol/host_api.h"

namespace {

uint32_t* volatile gNowhere = nullptr;

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  const uint32_t code = request->code;
  switch (code) {
    case RQ_VERSION:
      return 5;
    case RQ_START:
      return 1;
    case RQ_MESSAGE_ARRIVED:
      *gNowhere = 1;  // the fault
      return 0;
    default:
      return 0;
  }
}
