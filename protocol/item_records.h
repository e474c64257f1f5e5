// The records that add interface items and read or change their fields, shared by the
// plug-in and the host side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/item_ref.h"

/// Fixed places of the host's interface: the settings page that holds plug-in groups, and the
/// contact's page, whose items show and set a contact-table column for one contact.
constexpr uint32_t PLACE_SETTINGS = 46;
constexpr uint32_t PLACE_CONTACT = 412;

/// An option item: id and status of an item bound to the integer column in its param.
constexpr uint32_t ITEM_ID_OPTION = 0x11000000;
constexpr uint32_t ITEM_STATUS_OPTION = 0x60000;

/// Status bit of a group.
constexpr uint32_t ITEM_STATUS_GROUP = 0x10;
/// extraA of the adding functions that take none.
constexpr uint32_t ITEM_EXTRA_A_DEFAULT = 0xFFFFFFFF;
/// statusMask covering every status bit.
constexpr uint32_t ITEM_STATUS_ALL_BITS = 0xFFFFFFFF;

/// fieldMask bits whose fields the plug-in fills.
constexpr uint32_t ITEM_FIELD_STATUS = 1;  ///< status together with statusMask
constexpr uint32_t ITEM_FIELD_TEXT = 64;   ///< text, and textSize when a value is read
constexpr uint32_t ITEM_FIELD_EXTRA_A = 256;
constexpr uint32_t ITEM_FIELD_EXTRA_B = 1024;
/// fieldMask of a definition that adds an item: status, text, extraA and five bits of the
/// host's own (2, 4, 8, 16, 512).
constexpr uint32_t ITEM_FIELDS_FULL = 863;

#pragma pack(push, 1)

/// An item's description: adds an item (full form) or reads and changes its fields (blank
/// form). The reserved bytes carry nothing the plug-in fixes and are sent as zero.
struct ItemDefinition {
  uint16_t size;
  ItemRef ref;
  uint32_t extraA;
  uint8_t reserved18[4];
  uint32_t extraB;
  uint8_t reserved26[4];
  uint32_t fieldMask;
  uint32_t status;
  uint32_t statusMask;
  uint8_t reserved42[4];
  uint32_t extraC;
  const char* text;
  uint32_t textSize;
  uint32_t extraD;
  uint32_t param;
  uint32_t extraE;
  uint16_t extraF;
  uint16_t extraG;
};

/// An item definition in its full form with two more 16-bit values.
struct ItemDefinitionEx {
  ItemDefinition definition;
  uint16_t extraH;
  uint16_t extraI;
};

#pragma pack(pop)

static_assert(sizeof(ItemDefinition) == 74);
static_assert(offsetof(ItemDefinition, size) == 0);
static_assert(offsetof(ItemDefinition, ref) == 2);
static_assert(offsetof(ItemDefinition, extraA) == 14);
static_assert(offsetof(ItemDefinition, reserved18) == 18);
static_assert(offsetof(ItemDefinition, extraB) == 22);
static_assert(offsetof(ItemDefinition, reserved26) == 26);
static_assert(offsetof(ItemDefinition, fieldMask) == 30);
static_assert(offsetof(ItemDefinition, status) == 34);
static_assert(offsetof(ItemDefinition, statusMask) == 38);
static_assert(offsetof(ItemDefinition, reserved42) == 42);
static_assert(offsetof(ItemDefinition, extraC) == 46);
static_assert(offsetof(ItemDefinition, text) == 50);
static_assert(offsetof(ItemDefinition, textSize) == 54);
static_assert(offsetof(ItemDefinition, extraD) == 58);
static_assert(offsetof(ItemDefinition, param) == 62);
static_assert(offsetof(ItemDefinition, extraE) == 66);
static_assert(offsetof(ItemDefinition, extraF) == 70);
static_assert(offsetof(ItemDefinition, extraG) == 72);

static_assert(sizeof(ItemDefinitionEx) == 78);
static_assert(offsetof(ItemDefinitionEx, definition) == 0);
static_assert(offsetof(ItemDefinitionEx, extraH) == 74);
static_assert(offsetof(ItemDefinitionEx, extraI) == 76);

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
