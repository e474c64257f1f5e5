// What the host knows of each request code, in one row a code: its name, the least size of its
// record, the record's fields (what each parameter is, for the trace and for copying what it
// points to), how the host answers it and whether the plug-in's answer is a text. The host's
// answering side, the trace, and the test and fuzz hosts all read it.
#pragma once

#include <cstddef>
#include <cstdint>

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
  REQUEST,          ///< the address of a 30-byte request record
  SIZED_RECORD,     ///< the address of a record that starts with its size
};

/// One field of a record: its name, where it lies and what it is.
struct Field {
  const char* name;
  uint16_t offset;
  Shown shown;
};

/// The number of bytes a field occupies.
std::size_t widthOf(Shown shown);
/// True for a field holding the address of something the host reads.
bool isAddress(Shown shown);
/// Reads a field of a record in memory; the record may lie at any alignment.
uint32_t readField(const void* record, const Field& field);
/// The length of the record at target that an address field other than TEXT points to: fixed
/// for an ItemRef and a request, else the size the record begins with.
std::size_t pointedSize(Shown shown, const void* target);

/// How the host answers a request the plug-in sends it.
enum class HostAnswer : uint8_t {
  NONE,  ///< not a request this host answers
  LOG,
  FIND_CONTACT,
  DEFINE_COLUMN,
  ADD_ITEM,
  SHOW_NOTICE,
};

/// One request code as the host knows it.
struct RequestInfo {
  uint32_t code;
  const char* name;     ///< shown after the code; empty for codes without a name
  uint16_t leastSize;   ///< the shortest record the host reads for it
  const Field* fields;  ///< the fields after the header, shown and read once leastSize is met
  uint8_t fieldCount;
  HostAnswer answer;
  bool textAnswer;  ///< the plug-in answers the address of a text
};

/// The row of a code; codes the host does not know get one with two plain numbers.
const RequestInfo& requestInfo(uint32_t code);

/// The fields of the request header, and of the item definition an ITEM_DEFINITION or
/// ITEM_BUFFER field points to (the longer form adds the second list).
extern const Field HEADER_FIELDS[6];
extern const Field ITEM_DEFINITION_FIELDS[17];
extern const Field ITEM_DEFINITION_EX_FIELDS[2];
/// The field of an item definition that holds its text, and the field mask that says so.
extern const Field ITEM_TEXT_FIELD;
extern const Field ITEM_FIELD_MASK_FIELD;
/// The third parameter of a 34-byte request.
extern const Field PARAM3_FIELD;
