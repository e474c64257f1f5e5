#include "wyciszak/support/item_fields.h"

#include "wyciszak/support/cells.h"
#include "wyciszak/support/send.h"

namespace {

// Words of the item request that queryItem sends, as the host expects them.
constexpr uint32_t QUERY_HEADER_WORD3 = 18;
constexpr uint32_t QUERY_PARAM1 = 0xFFFFFFFE;

// The item that shows a column for a contact has the column's id with these bits as its id;
// the host finds its parent from a reference under this fixed place.
constexpr uint32_t CONTACT_ITEM_ID_BITS = 0x13000000;
constexpr uint32_t CONTACT_ITEM_PLACE = 71;

ItemRef withoutContact(uint32_t parent, uint32_t id) {
  return ItemRef(parent, id, ITEM_NO_CONTACT);
}

uint32_t sendDefinition(uint32_t code, const ItemDefinition& definition) {
  return sendRequest(code, toWord(&definition), 0);
}

// Out of line, each of the helpers below, which several operations share: a plug-in carries
// one copy of the record's building rather than one in each operation.

// The reference to the item that shows a column for the contact in row: its parent is asked
// of the host and taken as it is answered.
__attribute__((noinline)) ItemRef contactItem(uint32_t row, uint32_t column) {
  const uint32_t id = column | CONTACT_ITEM_ID_BITS;
  ItemRef lookup(CONTACT_ITEM_PLACE, id, ITEM_NO_CONTACT);
  const uint32_t parent = sendRequest(RQ_ITEM_FIND_PARENT, toWord(&lookup), 0);
  return ItemRef(parent, id, static_cast<int32_t>(row));
}

// The host's answer to record A is not used: the sender answers the id it was given.
__attribute__((noinline)) uint32_t sendRecordA(ItemRef ref, uint32_t dataA, uint32_t dataB,
                                               uint32_t dataC, uint32_t dataD) {
  ItemRecordA record;
  initItemRecordA(record, ref, dataA, dataB, dataC, dataD);
  sendRequest(RQ_ITEM_RECORD_A, toWord(&record), 0);
  return ref.id;
}

__attribute__((noinline)) uint32_t sendRecordB(ItemRef ref, uint32_t dataA, uint32_t dataB,
                                               uint32_t dataC, uint32_t dataD) {
  ItemRecordB record;
  initItemRecordB(record, ref, dataA, dataB, dataC, dataD);
  return sendRequest(RQ_ITEM_RECORD_B, toWord(&record), 0);
}

// Sends, with code, a definition of ref's fields in fieldMask; the caller's definition holds
// what the host answers.
__attribute__((noinline)) uint32_t sendFields(ItemDefinition& definition, uint32_t code,
                                              ItemRef ref, uint32_t fieldMask) {
  initItemFieldQuery(definition, ref, fieldMask);
  return sendDefinition(code, definition);
}

// Sends, with code, a definition of ref's status under a mask.
__attribute__((noinline)) uint32_t sendStatusFields(ItemDefinition& definition, uint32_t code,
                                                    ItemRef ref, uint32_t status,
                                                    uint32_t statusMask) {
  initItemStatusFields(definition, ref, status, statusMask);
  return sendDefinition(code, definition);
}

// Sends, with code, a definition of ref's text: the text, or the buffer and its size.
__attribute__((noinline)) uint32_t sendTextFields(uint32_t code, ItemRef ref, const char* text,
                                                  uint32_t textSize) {
  ItemDefinition definition;
  initItemTextFields(definition, ref, text, textSize);
  return sendDefinition(code, definition);
}

// An ItemRecordA or ItemRecordB with its size and every other byte 0.
template <typename Record>
Record& blankRecord(Record& record) {
  record = Record();
  record.size = sizeof(Record);
  return record;
}

// Writes ref's three words and the four data words into a blank ItemRecordA or ItemRecordB.
template <typename Record>
Record& addressRecord(Record& record, ItemRef ref, uint32_t dataA, uint32_t dataB, uint32_t dataC,
                      uint32_t dataD) {
  record.id = ref.id;
  record.parent = ref.parent;
  record.contact = ref.contact;
  record.dataA = dataA;
  record.dataB = dataB;
  record.dataC = dataC;
  record.dataD = dataD;
  return record;
}

}  // namespace

ItemDefinition& initItemFieldQuery(ItemDefinition& definition, ItemRef ref, uint32_t fieldMask) {
  initBlankItemDefinition(definition);
  definition.ref = ref;
  definition.fieldMask = fieldMask;
  return definition;
}

ItemDefinition& initItemStatusFields(ItemDefinition& definition, ItemRef ref, uint32_t status,
                                     uint32_t statusMask) {
  initItemFieldQuery(definition, ref, ITEM_FIELD_STATUS);
  definition.status = status;
  definition.statusMask = statusMask;
  return definition;
}

ItemDefinition& initItemTextFields(ItemDefinition& definition, ItemRef ref, const char* text,
                                   uint32_t textSize) {
  initItemFieldQuery(definition, ref, ITEM_FIELD_TEXT);
  definition.text = text;
  definition.textSize = textSize;
  return definition;
}

ItemRequest& initItemRequest(ItemRequest& request, ItemRef ref, uint32_t headerWord3,
                             uint32_t param1, uint32_t param2) {
  request.size = offsetof(ItemRequest, param1);
  request.ref = ref;
  request.headerWord3 = headerWord3;
  request.headerWord4 = 0;
  request.param1 = param1;
  request.param2 = param2;
  // The length goes in last, as in every request: a finished record carries its whole length.
  request.size = sizeof(ItemRequest);
  return request;
}

ItemRecordA& initBlankItemRecordA(ItemRecordA& record) { return blankRecord(record); }

ItemRecordA& initItemRecordA(ItemRecordA& record, ItemRef ref, uint32_t dataA, uint32_t dataB,
                             uint32_t dataC, uint32_t dataD) {
  return addressRecord(initBlankItemRecordA(record), ref, dataA, dataB, dataC, dataD);
}

ItemRecordB& initBlankItemRecordB(ItemRecordB& record) { return blankRecord(record); }

ItemRecordB& initItemRecordB(ItemRecordB& record, ItemRef ref, uint32_t dataA, uint32_t dataB,
                             uint32_t dataC, uint32_t dataD) {
  return addressRecord(initBlankItemRecordB(record), ref, dataA, dataB, dataC, dataD);
}

uint32_t getItemExtraA(uint32_t parent, uint32_t id) {
  ItemDefinition definition;
  sendFields(definition, RQ_ITEM_GET_FIELDS, withoutContact(parent, id), ITEM_FIELD_EXTRA_A);
  return definition.extraA;
}

uint32_t getItemStatus(ItemRef ref) {
  ItemDefinition definition;
  sendStatusFields(definition, RQ_ITEM_GET_FIELDS, ref, 0, ITEM_STATUS_ALL_BITS);
  return definition.status;
}

uint32_t getItemExtraB(ItemRef ref) {
  ItemDefinition definition;
  sendFields(definition, RQ_ITEM_GET_FIELDS, ref, ITEM_FIELD_EXTRA_B);
  return definition.extraB;
}

uint32_t setItemStatus(ItemRef ref, uint32_t status, uint32_t statusMask) {
  ItemDefinition definition;
  return sendStatusFields(definition, RQ_ITEM_SET_FIELDS, ref, status, statusMask);
}

uint32_t setItemStatus(uint32_t parent, uint32_t id, uint32_t status, uint32_t statusMask) {
  return setItemStatus(withoutContact(parent, id), status, statusMask);
}

uint32_t setItemText(ItemRef ref, const char* text) {
  return sendTextFields(RQ_ITEM_SET_FIELDS, ref, text, 0);
}

uint32_t setItemText(uint32_t parent, uint32_t id, const char* text) {
  return setItemText(withoutContact(parent, id), text);
}

uint32_t setItemValue(ItemRef ref, const char* text) {
  return sendTextFields(RQ_ITEM_SET_VALUE, ref, text, 0);
}

const char* getItemValue(ItemRef ref, char* buffer, uint32_t size) {
  return fromWord<const char>(sendTextFields(RQ_ITEM_GET_VALUE, ref, buffer, size));
}

uint32_t getItemFields(ItemDefinition* definition) {
  return sendRequest(RQ_ITEM_GET_FIELDS, toWord(definition), 0);
}

uint32_t setItemFields(const ItemDefinition* definition) {
  return sendRequest(RQ_ITEM_SET_FIELDS, toWord(definition), 0);
}

uint32_t sendItemRequest(ItemRequest* request) {
  return sendRequest(RQ_ITEM_REQUEST, toWord(request), 0);
}

uint32_t queryItem(ItemRef ref) {
  ItemRequest request;
  initItemRequest(request, ref, QUERY_HEADER_WORD3, QUERY_PARAM1, 0);
  sendItemRequest(&request);
  return request.param2;
}

uint32_t sendItemRef(ItemRef ref) { return sendRequest(RQ_ITEM_SEND_REF, toWord(&ref), 0); }

uint32_t sendItemRecordA(uint32_t parent, uint32_t id, int32_t contact) {
  return sendRecordA(ItemRef(parent, id, contact), 0, 0, 0, 0);
}

// Unlike a reference, record A's contact is 0 when no contact is given.
uint32_t sendItemRecordA(uint32_t parent, uint32_t id, uint32_t dataB, uint32_t dataC,
                         uint32_t dataA) {
  return sendRecordA(ItemRef(parent, id, 0), dataA, dataB, dataC, 0);
}

uint32_t sendItemRecordA(uint32_t parent, uint32_t id, uint32_t dataD, uint32_t dataA) {
  return sendRecordA(ItemRef(parent, id, 0), dataA, 0, 0, dataD);
}

uint32_t sendItemRecordB(ItemRef ref, uint32_t dataB, uint32_t dataC, uint32_t dataA) {
  return sendRecordB(ref, dataA, dataB, dataC, 0);
}

uint32_t sendItemRecordB(ItemRef ref, uint32_t dataD) { return sendRecordB(ref, 0, 0, 0, dataD); }

uint32_t setContactValue(bool toItem, uint32_t row, uint32_t column, const char* text) {
  if (!toItem) return setContactText(row, column, text);
  return setItemValue(contactItem(row, column), text);
}

const char* getContactValue(bool toItem, uint32_t row, uint32_t column) {
  if (!toItem) return getContactText(row, column, nullptr, 0);
  return getItemValue(contactItem(row, column), nullptr, 0);
}
