/// @file
/// The request records exchanged with the host, and the request codes of both directions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"

/// The request codes of both directions, one constant a code (RQ_START, RQ_LOG, ...), each
/// described where it is listed: protocol/requests.def, from which the host's request table
/// is made too.
#define WYC_REQUEST(NAME, code, shown, RECORD, ANSWER, TEXT) WYC_CONSTANT(uint32_t, NAME, code);
#include "wyciszak/protocol/requests.def"

#pragma pack(push, 1)

WYC_C_TYPE(RequestHeader);
/// The head of every request record: its own length, the code and four header words.
struct RequestHeader {
  uint16_t size;         ///< the record's whole length in bytes
  uint32_t code;         ///< the request code
  uint32_t headerWord1;  ///< 0 in every record the plug-in builds
  uint32_t headerWord2;  ///< 0 unless the sender gives a value
  uint32_t headerWord3;  ///< 0 unless the sender gives a value
  uint32_t headerWord4;  ///< 0 in every record the plug-in builds
};

WYC_C_TYPE(Request);
/// A request with two parameter words.
struct Request {
  RequestHeader header;  ///< size 30, the code, the header words
  uint32_t param1;       ///< first parameter: an integer or an address
  uint32_t param2;       ///< second parameter
};

WYC_C_TYPE(RequestEx);
/// A request with three parameter words.
struct RequestEx {
  Request request;  ///< size 34, the code, the header words, param1 and param2
  uint32_t param3;  ///< third parameter
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(RequestHeader) == 22);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, size) == 0);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, code) == 2);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, headerWord1) == 6);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, headerWord2) == 10);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, headerWord3) == 14);
WYC_LAYOUT_CHECK(offsetof(RequestHeader, headerWord4) == 18);

WYC_LAYOUT_CHECK(sizeof(Request) == 30);
WYC_LAYOUT_CHECK(offsetof(Request, header) == 0);
WYC_LAYOUT_CHECK(offsetof(Request, param1) == 22);
WYC_LAYOUT_CHECK(offsetof(Request, param2) == 26);

WYC_LAYOUT_CHECK(sizeof(RequestEx) == 34);
WYC_LAYOUT_CHECK(offsetof(RequestEx, request) == 0);
WYC_LAYOUT_CHECK(offsetof(RequestEx, param3) == 30);

#ifdef __cplusplus

// The initialisers are in line: every send builds a record, and a call to fill 30 bytes would
// cost more than the stores themselves.

/// Header, full form: as the short form, with headerWord2 and headerWord3 given.
inline RequestHeader& initHeader(RequestHeader& header, uint32_t code, uint32_t word2,
                                 uint32_t word3) {
  header.size = sizeof(RequestHeader);
  header.code = code;
  header.headerWord1 = 0;
  header.headerWord2 = word2;
  header.headerWord3 = word3;
  header.headerWord4 = 0;
  return header;
}

/// Header, short form: size 22, the code, all four header words 0.
inline RequestHeader& initHeader(RequestHeader& header, uint32_t code) {
  return initHeader(header, code, 0, 0);
}

/// Request, full form: the full header, both parameters, then size 30.
inline Request& initRequest(Request& request, uint32_t code, uint32_t word2, uint32_t word3,
                            uint32_t param1, uint32_t param2) {
  initHeader(request.header, code, word2, word3);
  request.param1 = param1;
  request.param2 = param2;
  // The length goes in last: a finished record always carries its whole length.
  request.header.size = sizeof(Request);
  return request;
}

/// Request, short form: the short header, both parameters, then size 30.
inline Request& initRequest(Request& request, uint32_t code, uint32_t param1, uint32_t param2) {
  return initRequest(request, code, 0, 0, param1, param2);
}

/// RequestEx: the short header, three parameters, then size 34.
inline RequestEx& initRequestEx(RequestEx& request, uint32_t code, uint32_t param1, uint32_t param2,
                                uint32_t param3) {
  initRequest(request.request, code, param1, param2);
  request.param3 = param3;
  request.request.header.size = sizeof(RequestEx);
  return request;
}

#endif  // __cplusplus
