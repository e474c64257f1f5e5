/*
 * Turns codes and parameters into records on the stack and hands them to the host through the
 * operations table of a HostApi. The free functions reach the same table through gHostApi, which
 * must be set before they are called. The host's result comes back unchanged, and a record built
 * here is gone once the call returns.
 */
#include "wyciszak/support/send.h"

// The inline form's one copy out of line: the free form calls it.
__attribute__((flatten)) uint32_t HostApi::sendRequest(uint32_t code, uint32_t param1,
                                                       uint32_t param2) {
  return inlined::sendRequest(this, code, param1, param2);
}

uint32_t HostApi::sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                                   uint32_t param2) {
  Request request;
  // The header words go before the parameters. All are uint32_t, so the compiler would not notice
  // a swapped pair.
  initRequest(request, code, word2, word3, param1, param2);
  return operations->send(this, &request);
}

uint32_t HostApi::sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2) {
  // Target 0 costs an extra host call, made before the record is built; any other target skips it.
  if (target == 0) target = operations->defaultTarget(this);
  Request request;
  initRequest(request, code, param1, param2);
  return operations->sendTo(this, target, &request);
}

uint32_t HostApi::sendRecord(const void* record) { return operations->send(this, record); }

uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2) {
  return gHostApi->sendRequest(code, param1, param2);
}

uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                          uint32_t param2) {
  return gHostApi->sendRequestWords(code, word2, word3, param1, param2);
}

uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2) {
  return gHostApi->sendRequestTo(code, target, param1, param2);
}

uint32_t sendRecord(const void* record) { return gHostApi->sendRecord(record); }

uint32_t sendRecordTo(uint32_t target, const void* record) {
  // Calls the table directly, because sendRequestTo would replace a target of 0.
  return gHostApi->operations->sendTo(gHostApi, target, record);
}

uint32_t sendRequest234(uint32_t param1, uint32_t param2, uint32_t param3) {
  RequestEx request;
  initRequestEx(request, RQ_234, param1, param2, param3);
  return gHostApi->sendRecord(&request);
}

uint32_t sendRequest246(uint32_t param2, uint32_t param3) {
  RequestEx request;
  initRequestEx(request, RQ_246, 0, param2, param3);
  return gHostApi->sendRecord(&request);
}

uint32_t processHostPending() { return gHostApi->operations->processPending(gHostApi); }
