/// @file
/// The request records exchanged with the host, and the request codes of both directions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/callconv.h"

// Requests from the host to the plug-in.
constexpr uint32_t RQ_START =
    20001;  ///< param1 is the host's HostApi, to store in gHostApi; answer 1
constexpr uint32_t RQ_STOP = 20002;  ///< the host stops the plug-in; answer 1
constexpr uint32_t RQ_QUERY_20020 =
    20020;  ///< a query the host contract leaves unexplained; answered 2
constexpr uint32_t RQ_MESSAGE_ARRIVED = 20100;  ///< param1 is a ChatMessage; answer 2 to hide it
constexpr uint32_t RQ_DEFINE_COLUMNS = 21001;   ///< define the plug-in's columns now; answer 1
constexpr uint32_t RQ_BUILD_INTERFACE =
    22000;                                  ///< add the plug-in's groups and items now; answer 1
constexpr uint32_t RQ_IDENT_30010 = 30010;  ///< identification; Wyciszak answers 136
constexpr uint32_t RQ_IDENT_30011 = 30011;  ///< identification; Wyciszak answers 656
constexpr uint32_t RQ_VERSION = 30012;      ///< the version, as the address of a static text
constexpr uint32_t RQ_IDENT_30013 = 30013;  ///< identification; Wyciszak answers the text "EX3"
constexpr uint32_t RQ_IDENT_30016 = 30016;  ///< identification; Wyciszak answers the text "msgs"
constexpr uint32_t RQ_IDENT_30017 = 30017;  ///< identification; Wyciszak answers 0

// Requests from the plug-in to the host.
constexpr uint32_t RQ_LOG = 1;  ///< a log line: param1 the text, param2 the level
constexpr uint32_t RQ_FIND_CONTACT =
    200;                          ///< param1 network, param2 sender text; answers the contact row
constexpr uint32_t RQ_234 = 234;  ///< a RequestEx of three parameters the host interprets
constexpr uint32_t RQ_246 = 246;  ///< a RequestEx, param1 0, two parameters the host interprets
constexpr uint32_t RQ_DEFINE_COLUMN = 1102;  ///< the ColumnDefinition itself: defines a column
constexpr uint32_t RQ_ADD_ITEM =
    10101;  ///< param1 an ItemDefinition or ItemDefinitionEx: adds an item
constexpr uint32_t RQ_ITEM_REQUEST =
    10103;  ///< param1 an ItemRequest; the answer lands in its param2
constexpr uint32_t RQ_ITEM_GET_VALUE = 10106;  ///< param1 an ItemDefinition; answers the value text
constexpr uint32_t RQ_ITEM_GET_FIELDS =
    10107;  ///< param1 an ItemDefinition; the host fills its masked fields
constexpr uint32_t RQ_ITEM_SET_FIELDS =
    10108;  ///< param1 an ItemDefinition; the host changes its masked fields
constexpr uint32_t RQ_ITEM_SET_VALUE =
    10110;  ///< param1 an ItemDefinition; sets the value the item shows
constexpr uint32_t RQ_ITEM_SEND_REF = 10117;  ///< param1 a bare ItemRef
constexpr uint32_t RQ_ITEM_FIND_PARENT =
    10118;  ///< param1 a bare ItemRef; answers the parent for a contact
constexpr uint32_t RQ_ITEM_RECORD_A = 10130;  ///< param1 an ItemRecordA
constexpr uint32_t RQ_ITEM_RECORD_B = 10132;  ///< param1 an ItemRecordB
constexpr uint32_t RQ_SHOW_NOTICE = 10204;    ///< param1 the text of a notice the host shows

#pragma pack(push, 1)

/// The head of every request record: its own length, the code and four header words.
struct RequestHeader {
  uint16_t size;         ///< the record's whole length in bytes
  uint32_t code;         ///< the request code
  uint32_t headerWord1;  ///< 0 in every record the plug-in builds
  uint32_t headerWord2;  ///< 0 unless the sender gives a value
  uint32_t headerWord3;  ///< 0 unless the sender gives a value
  uint32_t headerWord4;  ///< 0 in every record the plug-in builds
};

/// A request with two parameter words.
struct Request {
  RequestHeader header;  ///< size 30, the code, the header words
  uint32_t param1;       ///< first parameter: an integer or an address
  uint32_t param2;       ///< second parameter
};

/// A request with three parameter words.
struct RequestEx {
  Request request;  ///< size 34, the code, the header words, param1 and param2
  uint32_t param3;  ///< third parameter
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
