/// @file
/// What a host side knows of each request code and record, made from the two lists
/// protocol/requests.def (one row a code: its name, its record, how the emulated host answers
/// it, whether the plug-in's answer is a text) and protocol/records.def (each record's fields).
/// A request record is decoded once per call into a RequestView, which the emulated host's
/// answers, its trace and the test and fuzz hosts all read; copyPointed copies what its fields
/// point to. Host-side code only: a plug-in never links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/requests.h"

/// What one field of a record is, and so how it is shown and what it points to.
enum class Shown : uint8_t {
  U8,
  U16,
  U32,
  I32,
  HEX32,
  TEXT,             ///< the address of a text passed in
  ITEM_DEFINITION,  ///< the address of an item definition passed in, with its text
  ITEM_BUFFER,      ///< the address of an item definition the host fills in
  ITEM_REF,         ///< the address of an ItemRef
  ITEM_REQUEST,     ///< the address of an ItemRequest
  ITEM_RECORD_A,    ///< the address of an ItemRecordA
  ITEM_RECORD_B,    ///< the address of an ItemRecordB
};

/// One field of a record: its name, where it lies and what it is.
struct Field {
  const char* name;
  uint16_t offset;
  Shown shown;
};

/// The records of records.def, by their names there.
enum class RecordId : uint8_t {
#define WYC_RECORD(NAME, shown, leastSize) NAME,
#define WYC_FIELD(name, offset, SHOWN)
#define WYC_END(NAME)
#include "wyciszak/protocol/records.def"
};

/// One record of records.def: how it is named, the least length read, its fields.
struct RecordInfo {
  const char* shown;  ///< what the trace calls it
  uint16_t leastSize;
  const Field* fields;
  uint8_t fieldCount;

  const Field* begin() const { return fields; }
  const Field* end() const { return fields + fieldCount; }
};

/// A record's row.
const RecordInfo& recordInfo(RecordId id);

/// The number of bytes a field occupies.
std::size_t widthOf(Shown shown);
/// True for a field holding the address of something the host reads.
bool isAddress(Shown shown);
/// Reads a field of a record in memory; the record may lie at any alignment.
uint32_t readField(const void* record, const Field& field);
/// The record an address field other than TEXT points to; null for numbers and texts.
const RecordInfo* pointedRecord(Shown shown);
/// The length of the record at target that an address field other than TEXT points to: fixed
/// for an ItemRef and an ItemRequest, else the size the record begins with.
std::size_t pointedSize(Shown shown, const void* target);

/// How the emulated host answers a request the plug-in sends it.
enum class HostAnswer : uint8_t {
  NONE,  ///< not a request the host answers: the plug-in does
  LOG,
  FIND_CONTACT,
  DEFINE_COLUMN,
  ADD_ITEM,
  SHOW_NOTICE,
  GET_ITEM_VALUE,
  GET_ITEM_FIELDS,
  SET_ITEM_FIELDS,
  SET_ITEM_VALUE,
  FIND_ITEM_PARENT,
  SCENARIO,  ///< its meaning lies in the messenger: answered as the scenario says
};

/// One request code as requests.def gives it.
struct RequestInfo {
  uint32_t code;
  const char* constant;  ///< the constant's name in requests.h
  const char* name;      ///< shown after the code; empty for codes without a name
  RecordId record;       ///< the request record's shape
  uint16_t leastSize;    ///< the shortest record the host reads for it
  const Field* fields;   ///< the fields after the header, shown and read once leastSize is met
  uint8_t fieldCount;
  HostAnswer answer;
  bool textAnswer;  ///< the plug-in answers the address of a text
};

/// The row of a code; codes the host does not know get one with two plain numbers.
const RequestInfo& requestInfo(uint32_t code);
/// Every row of requests.def, in its order.
struct RequestRows {
  const RequestInfo* first;
  std::size_t count;
  const RequestInfo* begin() const { return first; }
  const RequestInfo* end() const { return first + count; }
};
RequestRows requestRows();

/// A request record as a host reads it, decoded once per call: the header, the parameters,
/// and the record or text a parameter points to, copied out of the plug-in's memory. Each
/// part is read only where the record is long enough for it; the rest stays zero.
struct RequestView {
  const uint8_t* bytes = nullptr;     ///< the record as the plug-in passed it; null for none
  uint16_t size = 0;                  ///< its own length
  uint32_t code = 0;                  ///< 0 when it is too short for a header
  const RequestInfo* info = nullptr;  ///< the code's row
  bool complete = false;              ///< at least as long as the row's least size
  RequestHeader header{};             ///< when the record holds a whole header
  uint32_t param1 = 0;                ///< of a complete 30-byte request
  uint32_t param2 = 0;
  bool hasParam3 = false;  ///< a complete request of 34 bytes or more
  uint32_t param3 = 0;
  const char* text = nullptr;  ///< the text a TEXT parameter points to

  /// The record a parameter points to: its kind (U32 for none), its place in the plug-in's
  /// memory (for the answers that fill it) and its length; copied into the member of its kind.
  Shown pointedShown = Shown::U32;
  uint8_t* pointed = nullptr;
  std::size_t pointedSize = 0;
  ItemDefinitionEx item{};  ///< ITEM_DEFINITION, ITEM_BUFFER: as far as its size goes
  ItemRef ref;              ///< ITEM_REF
  ItemRequest itemRequest{};
  ItemRecordA recordA{};
  ItemRecordB recordB{};
  ColumnDefinition column{};  ///< request 1102 itself

  /// An item definition was pointed to, of at least its shorter form's length.
  bool hasItem() const {
    return (pointedShown == Shown::ITEM_DEFINITION || pointedShown == Shown::ITEM_BUFFER) &&
           pointedSize >= sizeof(ItemDefinition);
  }
  /// The parameter that points to a record was null (or the record is not complete).
  bool pointsNowhere() const { return pointed == nullptr; }
};

/// Decodes the record at record (null allowed).
RequestView decodeRequest(const void* record);

/// What the fields of a decoded request point to, copied while the call runs (the plug-in's
/// records and texts live on its stack): the record a parameter points to, the texts a TEXT
/// parameter and that record carry in (an item definition's text only when its fieldMask
/// says it carries one, never a buffer to be filled), and where the addresses followed lie.
struct PointedCopy {
  std::vector<uint8_t> record;     ///< the pointed record's bytes, as long as it says
  std::vector<std::string> texts;  ///< in the order of the fields
  /// One address followed: its offset in the request (inRecord false) or in the copied record,
  /// what the field is, and the text copied from it (an index of texts), or -1.
  struct Address {
    uint16_t offset;
    uint32_t value;
    bool inRecord;
    Shown shown;
    int text;
  };
  std::vector<Address> addresses;
};

/// The one walker over what a request's fields point to: visit is called with each address
/// followed, in the fields' order, and the text it carries in (null for none: a record, or a
/// buffer to be filled); its text index counts those texts.
using PointedVisit = void (*)(void* context, const PointedCopy::Address& address, const char* text);
void walkPointed(const RequestView& view, PointedVisit visit, void* context);
/// What walkPointed finds, copied.
PointedCopy copyPointed(const RequestView& view);
