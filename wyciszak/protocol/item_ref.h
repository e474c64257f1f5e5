/// @file
/// The reference by which the host and the plug-in address one interface item.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"

/// Contact value of every reference built without a contact.
WYC_CONSTANT(int32_t, ITEM_NO_CONTACT, -2);

#pragma pack(push, 1)

WYC_C_TYPE(ItemRef);
/// An item's id, the group or fixed place that holds it, and the contact row it is addressed for.
struct ItemRef {
  uint32_t id;      ///< the item's own id
  uint32_t parent;  ///< the group or fixed place that holds the item
  int32_t contact;  ///< the contact-table row addressed, or ITEM_NO_CONTACT

#ifdef __cplusplus
  /// Default form: id 0, parent 0, no contact.
  ItemRef() : id(0), parent(0), contact(ITEM_NO_CONTACT) {}
  /// From three values, parent first although the record stores id first.
  ItemRef(uint32_t parentValue, uint32_t idValue, int32_t contactValue)
      : id(idValue), parent(parentValue), contact(contactValue) {}
#endif
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(ItemRef) == 12);
WYC_LAYOUT_CHECK(offsetof(ItemRef, id) == 0);
WYC_LAYOUT_CHECK(offsetof(ItemRef, parent) == 4);
WYC_LAYOUT_CHECK(offsetof(ItemRef, contact) == 8);
