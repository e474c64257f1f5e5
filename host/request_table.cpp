/*
 * Describes the protocol's records as constant tables of fields and answers lookups over them.
 * requestInfo maps a code to its row, whose field list can then be walked: readField fetches a
 * value from a raw record, isAddress tells whether that value points to something, and pointedSize
 * gives the length of what lies there unless it is a text. The offsets come from offsetof, so they
 * follow the record declarations by themselves. A lookup cannot fail, since a code without a row
 * gets a default one.
 */
#include "host/request_table.h"

#include "host/byte_loads.h"
#include "protocol/cell_records.h"
#include "protocol/item_records.h"
#include "protocol/requests.h"

// The reference is nested in the definition, so a member's offset from the record's start is this
// one plus its own inside ItemRef.
constexpr uint16_t kRefAt = offsetof(ItemDefinition, ref);

const Field HEADER_FIELDS[6] = {
    {"size", offsetof(RequestHeader, size), Shown::U16},
    {"code", offsetof(RequestHeader, code), Shown::U32},
    {"headerWord1", offsetof(RequestHeader, headerWord1), Shown::U32},
    {"headerWord2", offsetof(RequestHeader, headerWord2), Shown::U32},
    {"headerWord3", offsetof(RequestHeader, headerWord3), Shown::U32},
    {"headerWord4", offsetof(RequestHeader, headerWord4), Shown::U32},
};
// The nested reference's members stand flat among the others. Entries 6 (fieldMask) and 10 (text)
// are copied by index further down, so adding or moving an entry before them means changing those
// indexes too.
const Field ITEM_DEFINITION_FIELDS[17] = {
    {"size", offsetof(ItemDefinition, size), Shown::U16},
    {"id", kRefAt + offsetof(ItemRef, id), Shown::U32},
    {"parent", kRefAt + offsetof(ItemRef, parent), Shown::U32},
    {"contact", kRefAt + offsetof(ItemRef, contact), Shown::I32},
    {"extraA", offsetof(ItemDefinition, extraA), Shown::I32},
    {"extraB", offsetof(ItemDefinition, extraB), Shown::U32},
    {"fieldMask", offsetof(ItemDefinition, fieldMask), Shown::HEX32},
    {"status", offsetof(ItemDefinition, status), Shown::HEX32},
    {"statusMask", offsetof(ItemDefinition, statusMask), Shown::HEX32},
    {"extraC", offsetof(ItemDefinition, extraC), Shown::U32},
    {"text", offsetof(ItemDefinition, text), Shown::TEXT},
    {"textSize", offsetof(ItemDefinition, textSize), Shown::U32},
    {"extraD", offsetof(ItemDefinition, extraD), Shown::U32},
    {"param", offsetof(ItemDefinition, param), Shown::U32},
    {"extraE", offsetof(ItemDefinition, extraE), Shown::U32},
    {"extraF", offsetof(ItemDefinition, extraF), Shown::U16},
    {"extraG", offsetof(ItemDefinition, extraG), Shown::U16},
};
const Field ITEM_DEFINITION_EX_FIELDS[2] = {
    {"extraH", offsetof(ItemDefinitionEx, extraH), Shown::U16},
    {"extraI", offsetof(ItemDefinitionEx, extraI), Shown::U16},
};
const Field ITEM_TEXT_FIELD = ITEM_DEFINITION_FIELDS[10];
const Field ITEM_FIELD_MASK_FIELD = ITEM_DEFINITION_FIELDS[6];
const Field PARAM3_FIELD = {"param3", offsetof(RequestEx, param3), Shown::U32};

namespace {

constexpr uint16_t kP1 = offsetof(Request, param1);
constexpr uint16_t kP2 = offsetof(Request, param2);

// The records' fields after the header, by what their parameters are.
constexpr Field kNumbers[] = {{"param1", kP1, Shown::U32}, {"param2", kP2, Shown::U32}};
constexpr Field kTextAndNumber[] = {{"param1", kP1, Shown::TEXT}, {"param2", kP2, Shown::U32}};
constexpr Field kNumberAndText[] = {{"param1", kP1, Shown::U32}, {"param2", kP2, Shown::TEXT}};
constexpr Field kItemIn[] = {{"param1", kP1, Shown::ITEM_DEFINITION}, {"param2", kP2, Shown::U32}};
constexpr Field kItemOut[] = {{"param1", kP1, Shown::ITEM_BUFFER}, {"param2", kP2, Shown::U32}};
constexpr Field kItemRef[] = {{"param1", kP1, Shown::ITEM_REF}, {"param2", kP2, Shown::U32}};
constexpr Field kRequest[] = {{"param1", kP1, Shown::REQUEST}, {"param2", kP2, Shown::U32}};
constexpr Field kSized[] = {{"param1", kP1, Shown::SIZED_RECORD}, {"param2", kP2, Shown::U32}};
// This record has a layout of its own, so its row asks for sizeof(ColumnDefinition) as the least
// size: once that is met, each field listed here lies inside the record.
constexpr Field kColumn[] = {
    {"table", offsetof(ColumnDefinition, table), Shown::U8},
    {"columnId", offsetof(ColumnDefinition, columnId), Shown::U32},
    {"attr1", offsetof(ColumnDefinition, attr1), Shown::U32},
    {"attr2", offsetof(ColumnDefinition, attr2), Shown::U32},
    {"attr3", offsetof(ColumnDefinition, attr3), Shown::U32},
};

constexpr uint16_t kRequestSize = sizeof(Request);

// A row, its field count taken from the list.
template <std::size_t N>
constexpr RequestInfo row(uint32_t code, const char* name, uint16_t leastSize,
                          const Field (&fields)[N], HostAnswer answer, bool textAnswer) {
  // N is deduced from the array, so the count cannot disagree with the list. The row keeps a
  // pointer to the list, which therefore needs static storage, and the count must fit 8 bits: at
  // most 255 fields.
  return {code, name, leastSize, fields, static_cast<uint8_t>(N), answer, textAnswer};
}

// Searched from the front by code, so the first row wins and a second row with the same code would
// not be found.
const RequestInfo kRequests[] = {
    // From the host to the plug-in.
    row(RQ_START, "start", kRequestSize, kNumbers, HostAnswer::NONE, false),
    row(RQ_STOP, "stop", kRequestSize, kNumbers, HostAnswer::NONE, false),
    row(RQ_DEFINE_COLUMNS, "define columns", kRequestSize, kNumbers, HostAnswer::NONE, false),
    row(RQ_BUILD_INTERFACE, "build interface", kRequestSize, kNumbers, HostAnswer::NONE, false),
    row(RQ_VERSION, "version", kRequestSize, kNumbers, HostAnswer::NONE, true),
    row(RQ_IDENT_30013, "", kRequestSize, kNumbers, HostAnswer::NONE, true),
    row(RQ_IDENT_30016, "", kRequestSize, kNumbers, HostAnswer::NONE, true),
    // From the plug-in to the host.
    row(RQ_LOG, "(log)", kRequestSize, kTextAndNumber, HostAnswer::LOG, false),
    row(RQ_FIND_CONTACT, "(find contact)", kRequestSize, kNumberAndText, HostAnswer::FIND_CONTACT,
        false),
    row(RQ_DEFINE_COLUMN, "(define column)", sizeof(ColumnDefinition), kColumn,
        HostAnswer::DEFINE_COLUMN, false),
    row(RQ_ADD_ITEM, "(add item)", kRequestSize, kItemIn, HostAnswer::ADD_ITEM, false),
    row(RQ_ITEM_REQUEST, "(item request)", kRequestSize, kRequest, HostAnswer::NONE, false),
    row(RQ_ITEM_GET_VALUE, "(get item value)", kRequestSize, kItemOut, HostAnswer::NONE, false),
    row(RQ_ITEM_GET_FIELDS, "(get item fields)", kRequestSize, kItemOut, HostAnswer::NONE, false),
    row(RQ_ITEM_SET_FIELDS, "(set item fields)", kRequestSize, kItemIn, HostAnswer::NONE, false),
    row(RQ_ITEM_SET_VALUE, "(set item value)", kRequestSize, kItemIn, HostAnswer::NONE, false),
    row(RQ_ITEM_SEND_REF, "(item reference)", kRequestSize, kItemRef, HostAnswer::NONE, false),
    row(RQ_ITEM_FIND_PARENT, "(item parent)", kRequestSize, kItemRef, HostAnswer::NONE, false),
    row(RQ_ITEM_RECORD_A, "(item record A)", kRequestSize, kSized, HostAnswer::NONE, false),
    row(RQ_ITEM_RECORD_B, "(item record B)", kRequestSize, kSized, HostAnswer::NONE, false),
    row(RQ_SHOW_NOTICE, "(show notice)", kRequestSize, kTextAndNumber, HostAnswer::SHOW_NOTICE,
        false),
};

const RequestInfo kUnknown = row(0, "", kRequestSize, kNumbers, HostAnswer::NONE, false);

}  // namespace

const RequestInfo& requestInfo(uint32_t code) {
  for (const RequestInfo& info : kRequests) {
    if (info.code == code) return info;
  }
  return kUnknown;
}

std::size_t widthOf(Shown shown) {
  switch (shown) {
    case Shown::U8:
      return 1;
    case Shown::U16:
      return 2;
    // The address kinds come here together with the 32-bit numbers: an address takes four bytes in
    // the records, as in the 32-bit process that reads them.
    default:
      return 4;
  }
}

bool isAddress(Shown shown) {
  switch (shown) {
    case Shown::U8:
    case Shown::U16:
    case Shown::U32:
    case Shown::I32:
    case Shown::HEX32:
      return false;
    // The plain numbers are listed and the rest counts as an address, so a new number kind in
    // Shown needs a case above.
    default:
      return true;
  }
}

uint32_t readField(const void* record, const Field& field) {
  // Nothing is checked here: the record must hold at least offset plus width bytes. The result is
  // the raw bits, so an I32 field holding -1 comes back as 4294967295 and the caller converts it.
  return loadUnsigned(static_cast<const uint8_t*>(record) + field.offset, widthOf(field.shown));
}

std::size_t pointedSize(Shown shown, const void* target) {
  switch (shown) {
    case Shown::ITEM_REF:
      return sizeof(ItemRef);
    case Shown::REQUEST:
      return sizeof(Request);
    default:
      // The record's own first two bytes give its length, so they must be readable before this
      // call. A TEXT target would be misread: the characters AB would give 0x4241, a length of
      // 16961.
      return loadHalf(target);
  }
}
