/// @file
/// Sending requests to the host. Each operation exists as a support operation on a HostApi
/// (protocol/host_api.h) and, below, as a free function through gHostApi; a few exist only
/// here.
#pragma once

#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/host_link.h"

#ifdef __cplusplus
namespace inlined {

/// HostApi::sendRequest in line; the out-of-line forms are made of it.
inline uint32_t sendRequest(HostApi* api, uint32_t code, uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, param1, param2);
  return api->operations->send(api, &request);
}

/// The free sendRequest in line, for a path where a call costs as much as the work.
inline uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2) {
  return sendRequest(gHostApi, code, param1, param2);
}

}  // namespace inlined
#endif

/// Sends the host a Request: code, the four header words 0, param1 and param2 (an integer or
/// the address of a text or record, as the code wants), through gHostApi's `send`; answers the
/// host's result unchanged. For any request the library has no function of its own for:
///
///     const uint32_t row = sendRequest(RQ_FIND_CONTACT, message.network, toWord(message.sender));
///     sendRequest(RQ_SHOW_NOTICE, toWord("A message was hidden"), 0);
///
/// What each code carries and what comes back: the page "Request codes and records". A text or
/// record it points to needs to live only until the call returns. Call it only after the
/// start (RQ_START) has stored gHostApi.
uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2)
    WYC_CXX_SYMBOL("_Z11sendRequestjjj");
/// As sendRequest, with word2 in headerWord2 and word3 in headerWord3 (0 in sendRequest): for
/// a request whose header words carry values of their own. Answers the host's result.
uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                          uint32_t param2) WYC_CXX_SYMBOL("_Z16sendRequestWordsjjjjj");
/// Sends a Request (code, param1, param2) to a target through the host's `sendTo`; target 0 is
/// replaced by the host's default target (its `defaultTarget`). Answers the host's result; what
/// a target is, the host contract leaves open.
uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2)
    WYC_CXX_SYMBOL("_Z13sendRequestTojjjj");
/// Sends a record the caller built (any request record, its size first) through `send`, as it
/// is: nothing of it is filled in or changed. Answers the host's result. For a record of a
/// shape the other functions do not build.
uint32_t sendRecord(const void* record) WYC_CXX_SYMBOL("_Z10sendRecordPKv");
/// Sends a record the caller built to a target through `sendTo`, both as they are: target 0 is
/// passed as 0, not replaced by the default target. Answers the host's result.
uint32_t sendRecordTo(uint32_t target, const void* record) WYC_CXX_SYMBOL("_Z12sendRecordTojPKv");
/// Sends request 234 (RQ_234) as a RequestEx with the three parameters; answers the host's
/// result. What the host does with it and what the parameters mean the host contract leaves
/// open.
uint32_t sendRequest234(uint32_t param1, uint32_t param2, uint32_t param3)
    WYC_CXX_SYMBOL("_Z14sendRequest234jjj");
/// Sends request 246 (RQ_246) as a RequestEx with param1 0 and the two given parameters as
/// param2 and param3; answers the host's result, which the host contract leaves unexplained.
uint32_t sendRequest246(uint32_t param2, uint32_t param3) WYC_CXX_SYMBOL("_Z14sendRequest246jj");
/// Lets the host work through what is pending, once (its `processPending`), as a long wait
/// does between its slices; answers the host's result, which carries nothing to rely on. May be
/// called any number of times.
uint32_t processHostPending(void) WYC_CXX_SYMBOL("_Z18processHostPendingv");
