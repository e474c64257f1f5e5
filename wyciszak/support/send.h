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

/// Sends a Request (code, header words 0, param1, param2); answers the host's result.
uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2)
    WYC_CXX_SYMBOL("_Z11sendRequestjjj");
/// As sendRequest, with word2 in headerWord2 and word3 in headerWord3.
uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                          uint32_t param2) WYC_CXX_SYMBOL("_Z16sendRequestWordsjjjjj");
/// Sends a Request to a target; target 0 is replaced by the host's default target.
uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2)
    WYC_CXX_SYMBOL("_Z13sendRequestTojjjj");
/// Sends a record the caller built, unchanged.
uint32_t sendRecord(const void* record) WYC_CXX_SYMBOL("_Z10sendRecordPKv");
/// Sends a record the caller built to a target, both unchanged (0 included).
uint32_t sendRecordTo(uint32_t target, const void* record) WYC_CXX_SYMBOL("_Z12sendRecordTojPKv");
/// Sends request 234 with three parameters.
uint32_t sendRequest234(uint32_t param1, uint32_t param2, uint32_t param3)
    WYC_CXX_SYMBOL("_Z14sendRequest234jjj");
/// Sends request 246 with param1 0 and the two given parameters.
uint32_t sendRequest246(uint32_t param2, uint32_t param3) WYC_CXX_SYMBOL("_Z14sendRequest246jj");
/// Lets the host work through what is pending, once.
uint32_t processHostPending(void) WYC_CXX_SYMBOL("_Z18processHostPendingv");
