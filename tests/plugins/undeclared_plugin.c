/* A C plug-in that calls a support function whose header it does not include (send.h): the
 * build must stop at the call, not at the link with an undefined reference. */
#include "wyciszak/protocol.h"

uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  return request->code == RQ_START ? sendRequest(RQ_SHOW_NOTICE, 0, 0) : 0;
}
