/*
 * Fills request records in storage the caller owns and returns the same record; each longer form
 * builds on the shorter one and then replaces the length that one left.
 */
#include "protocol/requests.h"

RequestHeader& initHeader(RequestHeader& header, uint32_t code) {
  return initHeader(header, code, 0, 0);
}

RequestHeader& initHeader(RequestHeader& header, uint32_t code, uint32_t word2, uint32_t word3) {
  header.size = sizeof(RequestHeader);
  header.code = code;
  header.headerWord1 = 0;
  header.headerWord2 = word2;
  header.headerWord3 = word3;
  header.headerWord4 = 0;
  return header;
}

Request& initRequest(Request& request, uint32_t code, uint32_t param1, uint32_t param2) {
  return initRequest(request, code, 0, 0, param1, param2);
}

Request& initRequest(Request& request, uint32_t code, uint32_t word2, uint32_t word3,
                     uint32_t param1, uint32_t param2) {
  initHeader(request.header, code, word2, word3);
  request.param1 = param1;
  request.param2 = param2;
  // The length goes in last: a finished record always carries its whole length.
  request.header.size = sizeof(Request);
  return request;
}

RequestEx& initRequestEx(RequestEx& request, uint32_t code, uint32_t param1, uint32_t param2,
                         uint32_t param3) {
  initRequest(request.request, code, param1, param2);
  request.param3 = param3;
  // initRequest has left 30 here. Without this store decodeRequest would take the record for one
  // without a third parameter, since it reads param3 only from 34 bytes up.
  request.request.header.size = sizeof(RequestEx);
  return request;
}
