/// @file
/// Item fields and item requests: reading and changing single fields of an item, the value an
/// item shows for one contact, and the further item requests with their records. Free
/// functions through gHostApi; each record lives on the function's stack for one host call.
/// Functions that take parent and id address the item without a contact.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wyciszak/protocol/host_api.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/item_ref.h"
#include "wyciszak/support/items.h"

/// Blank definition addressed to ref that asks for one field without a value (extraA, extraB).
ItemDefinition& initItemFieldQuery(ItemDefinition& definition, ItemRef ref, uint32_t fieldMask);
/// Blank definition addressed to ref that carries status and statusMask.
ItemDefinition& initItemStatusFields(ItemDefinition& definition, ItemRef ref, uint32_t status,
                                     uint32_t statusMask);
/// Blank definition addressed to ref that carries text, and textSize (0 unless a value is read).
ItemDefinition& initItemTextFields(ItemDefinition& definition, ItemRef ref, const char* text,
                                   uint32_t textSize);
/// Item request: ref, headerWord3 and headerWord4 0 at size 22, then both parameters, size 30.
ItemRequest& initItemRequest(ItemRequest& request, ItemRef ref, uint32_t headerWord3,
                             uint32_t param1, uint32_t param2);
/// Blank form: size 36, every other byte 0.
ItemRecordA& initBlankItemRecordA(ItemRecordA& record);
/// The blank form with ref's three words and the data words; dataE stays 0.
ItemRecordA& initItemRecordA(ItemRecordA& record, ItemRef ref, uint32_t dataA, uint32_t dataB,
                             uint32_t dataC, uint32_t dataD);
/// Blank form: size 32, every other byte 0.
ItemRecordB& initBlankItemRecordB(ItemRecordB& record);
/// The blank form with ref's three words and the data words.
ItemRecordB& initItemRecordB(ItemRecordB& record, ItemRef ref, uint32_t dataA, uint32_t dataB,
                             uint32_t dataC, uint32_t dataD);

/// Reads an item's extraA (10107); 0 when the host leaves it alone.
uint32_t getItemExtraA(uint32_t parent, uint32_t id);
/// Reads an item's status, all bits (10107); 0 when the host leaves it alone.
uint32_t getItemStatus(ItemRef ref);
/// Reads an item's extraB (10107); 0 when the host leaves it alone.
uint32_t getItemExtraB(ItemRef ref);
/// Changes the status bits in statusMask (10108); answers the host's result.
uint32_t setItemStatus(ItemRef ref, uint32_t status, uint32_t statusMask);
/// Changes the status bits in statusMask (10108); answers the host's result.
uint32_t setItemStatus(uint32_t parent, uint32_t id, uint32_t status, uint32_t statusMask);
/// Changes an item's text (10108); answers the host's result.
uint32_t setItemText(ItemRef ref, const char* text);
/// Changes an item's text (10108); answers the host's result.
uint32_t setItemText(uint32_t parent, uint32_t id, const char* text);
/// Sets the value the item shows (10110); answers the host's result.
uint32_t setItemValue(ItemRef ref, const char* text);
/// Reads the value the item shows into buffer (10106); answers the address the host gives.
const char* getItemValue(ItemRef ref, char* buffer, uint32_t size);

/// Sends a caller-built definition with 10107; the host fills the fields its fieldMask selects.
uint32_t getItemFields(ItemDefinition* definition);
/// Sends a caller-built definition with 10108; answers the host's result.
uint32_t setItemFields(const ItemDefinition* definition);
/// Sends a caller-built item request with 10103; the host answers in its param2.
uint32_t sendItemRequest(ItemRequest* request);

/// Sends the item request of headerWord3 18 and param1 -2; answers its param2 afterwards.
uint32_t queryItem(ItemRef ref);
/// Sends a copy of ref with 10117; answers the host's result.
uint32_t sendItemRef(ItemRef ref);
/// Sends an ItemRecordA with id, parent and contact (10130); answers id.
uint32_t sendItemRecordA(uint32_t parent, uint32_t id, int32_t contact);
/// Sends an ItemRecordA with id, parent, dataA, dataB and dataC, contact 0 (10130); answers id.
uint32_t sendItemRecordA(uint32_t parent, uint32_t id, uint32_t dataB, uint32_t dataC,
                         uint32_t dataA);
/// Sends an ItemRecordA with id, parent, dataA and dataD, contact 0 (10130); answers id.
uint32_t sendItemRecordA(uint32_t parent, uint32_t id, uint32_t dataD, uint32_t dataA);
/// Sends an ItemRecordB with ref, dataA, dataB and dataC (10132); answers the host's result.
uint32_t sendItemRecordB(ItemRef ref, uint32_t dataB, uint32_t dataC, uint32_t dataA);
/// Sends an ItemRecordB with ref and dataD (10132); answers the host's result.
uint32_t sendItemRecordB(ItemRef ref, uint32_t dataD);

/// Writes a contact's text in a column: into the contact table, or (toItem) as the value of
/// the item that shows the column for that contact. Answers the host's result of the write.
uint32_t setContactValue(bool toItem, uint32_t row, uint32_t column, const char* text);
/// Reads a contact's text in a column, from the contact table or (toItem) from the item that
/// shows it. Answers the address of the text the host gives.
const char* getContactValue(bool toItem, uint32_t row, uint32_t column);
