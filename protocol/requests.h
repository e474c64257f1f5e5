// The request records exchanged with the host, and the request codes of both directions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/callconv.h"

// Requests from the host to the plug-in.
constexpr uint32_t RQ_START = 20001;
constexpr uint32_t RQ_STOP = 20002;
constexpr uint32_t RQ_QUERY_20020 = 20020;
constexpr uint32_t RQ_MESSAGE_ARRIVED = 20100;
constexpr uint32_t RQ_DEFINE_COLUMNS = 21001;
constexpr uint32_t RQ_BUILD_INTERFACE = 22000;
constexpr uint32_t RQ_IDENT_30010 = 30010;
constexpr uint32_t RQ_IDENT_30011 = 30011;
constexpr uint32_t RQ_VERSION = 30012;
constexpr uint32_t RQ_IDENT_30013 = 30013;
constexpr uint32_t RQ_IDENT_30016 = 30016;
constexpr uint32_t RQ_IDENT_30017 = 30017;

// Requests from the plug-in to the host.
constexpr uint32_t RQ_LOG = 1;
constexpr uint32_t RQ_FIND_CONTACT = 200;
constexpr uint32_t RQ_234 = 234;
constexpr uint32_t RQ_246 = 246;
constexpr uint32_t RQ_DEFINE_COLUMN = 1102;
constexpr uint32_t RQ_ADD_ITEM = 10101;
constexpr uint32_t RQ_ITEM_REQUEST = 10103;
constexpr uint32_t RQ_ITEM_GET_VALUE = 10106;
constexpr uint32_t RQ_ITEM_GET_FIELDS = 10107;
constexpr uint32_t RQ_ITEM_SET_FIELDS = 10108;
constexpr uint32_t RQ_ITEM_SET_VALUE = 10110;
constexpr uint32_t RQ_ITEM_SEND_REF = 10117;
constexpr uint32_t RQ_ITEM_FIND_PARENT = 10118;
constexpr uint32_t RQ_ITEM_RECORD_A = 10130;
constexpr uint32_t RQ_ITEM_RECORD_B = 10132;
constexpr uint32_t RQ_SHOW_NOTICE = 10204;

#pragma pack(push, 1)

/// The head of every request record: its own length, the code and four header words.
struct RequestHeader {
  uint16_t size;
  uint32_t code;
  uint32_t headerWord1;
  uint32_t headerWord2;
  uint32_t headerWord3;
  uint32_t headerWord4;
};

/// A request with two parameter words.
struct Request {
  RequestHeader header;
  uint32_t param1;
  uint32_t param2;
};

/// A request with three parameter words.
struct RequestEx {
  Request request;
  uint32_t param3;
};

#pragma pack(pop)

static_assert(sizeof(RequestHeader) == 22);
static_assert(offsetof(RequestHeader, size) == 0);
static_assert(offsetof(RequestHeader, code) == 2);
static_assert(offsetof(RequestHeader, headerWord1) == 6);
static_assert(offsetof(RequestHeader, headerWord2) == 10);
static_assert(offsetof(RequestHeader, headerWord3) == 14);
static_assert(offsetof(RequestHeader, headerWord4) == 18);

static_assert(sizeof(Request) == 30);
static_assert(offsetof(Request, header) == 0);
static_assert(offsetof(Request, param1) == 22);
static_assert(offsetof(Request, param2) == 26);

static_assert(sizeof(RequestEx) == 34);
static_assert(offsetof(RequestEx, request) == 0);
static_assert(offsetof(RequestEx, param3) == 30);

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
