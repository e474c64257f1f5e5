/// @file
/// The reference by which the host and the plug-in address one interface item.
#pragma once

#include <cstddef>
#include <cstdint>

/// Contact value of every reference built without a contact.
constexpr int32_t ITEM_NO_CONTACT = -2;

#pragma pack(push, 1)

/// An item's id, the group or fixed place that holds it, and the contact row it is addressed for.
struct ItemRef {
  uint32_t id;      ///< the item's own id
  uint32_t parent;  ///< the group or fixed place that holds the item
  int32_t contact;  ///< the contact-table row addressed, or ITEM_NO_CONTACT

  /// Default form: id 0, parent 0, no contact.
  ItemRef() : id(0), parent(0), contact(ITEM_NO_CONTACT) {}
  /// From three values, parent first although the record stores id first.
  ItemRef(uint32_t parentValue, uint32_t idValue, int32_t contactValue)
      : id(idValue), parent(parentValue), contact(contactValue) {}
};

#pragma pack(pop)

static_assert(sizeof(ItemRef) == 12);
static_assert(offsetof(ItemRef, id) == 0);
static_assert(offsetof(ItemRef, parent) == 4);
static_assert(offsetof(ItemRef, contact) == 8);
