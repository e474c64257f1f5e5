/// @file
/// The records that add interface items and read or change their fields, shared by the
/// plug-in and the host side.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/item_ref.h"

/// Fixed places of the host's interface: the settings page that holds plug-in groups, and the
/// contact's page, whose items show and set a contact-table column for one contact.
WYC_CONSTANT(uint32_t, PLACE_SETTINGS, 46);  ///< the settings page, which holds plug-in groups
WYC_CONSTANT(uint32_t, PLACE_CONTACT, 412);  ///< the contact's page

/// An option item: id and status of an item bound to the integer column in its param.
WYC_CONSTANT(uint32_t, ITEM_ID_OPTION, 0x11000000);   ///< id of an option item
WYC_CONSTANT(uint32_t, ITEM_STATUS_OPTION, 0x60000);  ///< status of an option item

/// Status bit of a group.
WYC_CONSTANT(uint32_t, ITEM_STATUS_GROUP, 0x10);
/// extraA of the adding functions that take none.
WYC_CONSTANT(uint32_t, ITEM_EXTRA_A_DEFAULT, 0xFFFFFFFF);
/// statusMask covering every status bit.
WYC_CONSTANT(uint32_t, ITEM_STATUS_ALL_BITS, 0xFFFFFFFF);

/// fieldMask bits whose fields the plug-in fills.
WYC_CONSTANT(uint32_t, ITEM_FIELD_STATUS, 1);      ///< status together with statusMask
WYC_CONSTANT(uint32_t, ITEM_FIELD_TEXT, 64);       ///< text, and textSize when a value is read
WYC_CONSTANT(uint32_t, ITEM_FIELD_EXTRA_A, 256);   ///< extraA
WYC_CONSTANT(uint32_t, ITEM_FIELD_EXTRA_B, 1024);  ///< extraB
/// fieldMask of a definition that adds an item: status, text, extraA and five bits of the
/// host's own (2, 4, 8, 16, 512).
WYC_CONSTANT(uint32_t, ITEM_FIELDS_FULL, 863);

#pragma pack(push, 1)

WYC_C_TYPE(ItemDefinition);
/// An item's description: adds an item (full form) or reads and changes its fields (blank
/// form). The reserved bytes carry nothing the plug-in fixes and are sent as zero.
struct ItemDefinition {
  uint16_t size;          ///< 74, or 78 inside an ItemDefinitionEx
  ItemRef ref;            ///< the item: parent, id, contact
  uint32_t extraA;        ///< passed to the host; ITEM_EXTRA_A_DEFAULT when not given
  uint8_t reserved18[4];  ///< 0
  uint32_t extraB;        ///< read or changed with ITEM_FIELD_EXTRA_B
  uint8_t reserved26[4];  ///< 0
  uint32_t fieldMask;     ///< which fields the host reads or writes (ITEM_FIELD_*)
  uint32_t status;        ///< the item's status bits (ITEM_STATUS_GROUP, ITEM_STATUS_OPTION)
  uint32_t statusMask;    ///< which status bits count
  uint8_t reserved42[4];  ///< 0
  uint32_t extraC;        ///< 0 in every definition the plug-in builds
  const char* text;       ///< the item's text (Windows-1250), or a buffer for a value
  uint32_t textSize;      ///< the buffer's size when a value is read
  uint32_t extraD;        ///< passed to the host unchanged
  uint32_t param;         ///< for an option item, the integer column it is bound to
  uint32_t extraE;        ///< passed to the host unchanged
  uint16_t extraF;        ///< passed to the host unchanged
  uint16_t extraG;        ///< passed to the host unchanged
};

WYC_C_TYPE(ItemDefinitionEx);
/// An item definition in its full form with two more 16-bit values.
struct ItemDefinitionEx {
  ItemDefinition definition;  ///< the base definition, size 78
  uint16_t extraH;            ///< passed to the host unchanged
  uint16_t extraI;            ///< passed to the host unchanged
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(ItemDefinition) == 74);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, size) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, ref) == 2);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraA) == 14);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, reserved18) == 18);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraB) == 22);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, reserved26) == 26);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, fieldMask) == 30);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, status) == 34);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, statusMask) == 38);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, reserved42) == 42);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraC) == 46);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, text) == 50);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, textSize) == 54);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraD) == 58);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, param) == 62);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraE) == 66);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraF) == 70);
WYC_LAYOUT_CHECK(offsetof(ItemDefinition, extraG) == 72);

WYC_LAYOUT_CHECK(sizeof(ItemDefinitionEx) == 78);
WYC_LAYOUT_CHECK(offsetof(ItemDefinitionEx, definition) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemDefinitionEx, extraH) == 74);
WYC_LAYOUT_CHECK(offsetof(ItemDefinitionEx, extraI) == 76);

#pragma pack(push, 1)

WYC_C_TYPE(ItemRequest);
/// Request 10103's record: laid out as a Request with an item reference in place of code,
/// headerWord1 and headerWord2. The host answers in param2.
struct ItemRequest {
  uint16_t size;         ///< the record's whole length: 30
  ItemRef ref;           ///< the item addressed
  uint32_t headerWord3;  ///< from the caller (18 in queryItem)
  uint32_t headerWord4;  ///< 0
  uint32_t param1;       ///< from the caller (-2 in queryItem)
  uint32_t param2;       ///< from the caller; the host's answer afterwards
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(ItemRequest) == 30);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, size) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, ref) == 2);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, headerWord3) == 14);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, headerWord4) == 18);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, param1) == 22);
WYC_LAYOUT_CHECK(offsetof(ItemRequest, param2) == 26);

WYC_C_TYPE(ItemRecordA);
/// Request 10130's record. Not packed: every word after size sits on a 4-byte boundary.
struct ItemRecordA {
  uint16_t size;        ///< the record's whole length: 36
  uint8_t reserved[2];  ///< not written
  uint32_t id;          ///< the item's id
  uint32_t parent;      ///< the item's parent
  int32_t contact;      ///< the contact-table row; 0 in the blank form
  uint32_t dataA;       ///< passed to the host unchanged
  uint32_t dataB;       ///< passed to the host unchanged
  uint32_t dataC;       ///< passed to the host unchanged
  uint32_t dataD;       ///< passed to the host unchanged
  uint32_t dataE;       ///< always 0
};

WYC_LAYOUT_CHECK(sizeof(ItemRecordA) == 36);
WYC_LAYOUT_CHECK(alignof(ItemRecordA) == 4);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, size) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, reserved) == 2);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, id) == 4);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, parent) == 8);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, contact) == 12);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, dataA) == 16);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, dataB) == 20);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, dataC) == 24);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, dataD) == 28);
WYC_LAYOUT_CHECK(offsetof(ItemRecordA, dataE) == 32);

WYC_C_TYPE(ItemRecordB);
/// Request 10132's record. Not packed, like ItemRecordA, without dataE.
struct ItemRecordB {
  uint16_t size;        ///< the record's whole length: 32
  uint8_t reserved[2];  ///< not written
  uint32_t id;          ///< the item's id
  uint32_t parent;      ///< the item's parent
  int32_t contact;      ///< the contact-table row; 0 in the blank form
  uint32_t dataA;       ///< passed to the host unchanged
  uint32_t dataB;       ///< passed to the host unchanged
  uint32_t dataC;       ///< passed to the host unchanged
  uint32_t dataD;       ///< passed to the host unchanged
};

WYC_LAYOUT_CHECK(sizeof(ItemRecordB) == 32);
WYC_LAYOUT_CHECK(alignof(ItemRecordB) == 4);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, size) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, reserved) == 2);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, id) == 4);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, parent) == 8);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, contact) == 12);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, dataA) == 16);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, dataB) == 20);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, dataC) == 24);
WYC_LAYOUT_CHECK(offsetof(ItemRecordB, dataD) == 28);

#ifdef __cplusplus

/// Full form: size 74, ref (parent, id, no contact), fieldMask 863, statusMask all bits,
/// extraC 0, the given values, every other byte 0. The two 16-bit values come before extraE
/// and extraD.
ItemDefinition& initItemDefinition(ItemDefinition& definition, uint32_t parent, uint32_t id,
                                   uint32_t extraA, uint32_t status, const char* text,
                                   uint32_t param, uint16_t extraF, uint16_t extraG,
                                   uint32_t extraE, uint32_t extraD);
/// Blank form: size 74, the default ref, every other byte 0.
ItemDefinition& initBlankItemDefinition(ItemDefinition& definition);
/// Full form of the longer record: the base full form with size 78, then extraH and extraI,
/// whose pair comes before the base record's pair.
ItemDefinitionEx& initItemDefinitionEx(ItemDefinitionEx& definition, uint32_t parent, uint32_t id,
                                       uint32_t extraA, uint32_t status, const char* text,
                                       uint32_t param, uint16_t extraH, uint16_t extraI,
                                       uint16_t extraF, uint16_t extraG, uint32_t extraE,
                                       uint32_t extraD);

#endif  // __cplusplus
