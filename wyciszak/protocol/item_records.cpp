/*
 * Builds item definitions in the caller's storage: a full form for adding an item, a blank one
 * whose fields are chosen afterwards, and a longer one that wraps the full form. Each stores the
 * text's address without copying it, so the text must outlive the record's use.
 */
#include "wyciszak/protocol/item_records.h"

ItemDefinition& initItemDefinition(ItemDefinition& definition, uint32_t parent, uint32_t id,
                                   uint32_t extraA, uint32_t status, const char* text,
                                   uint32_t param, uint16_t extraF, uint16_t extraG,
                                   uint32_t extraE, uint32_t extraD) {
  // Zeroes the whole record first, so what is not assigned below, such as textSize, extraB and the
  // reserved bytes, holds no stale data.
  definition = ItemDefinition();
  definition.size = sizeof(ItemDefinition);
  definition.ref = ItemRef(parent, id, ITEM_NO_CONTACT);
  definition.extraA = extraA;
  // 863 lacks the 1024 bit, so extraB is not marked as filled.
  definition.fieldMask = ITEM_FIELDS_FULL;
  definition.status = status;
  definition.statusMask = ITEM_STATUS_ALL_BITS;
  definition.extraC = 0;
  definition.text = text;
  definition.extraD = extraD;
  definition.param = param;
  definition.extraE = extraE;
  definition.extraF = extraF;
  definition.extraG = extraG;
  return definition;
}

ItemDefinition& initBlankItemDefinition(ItemDefinition& definition) {
  definition = ItemDefinition();
  definition.size = sizeof(ItemDefinition);
  definition.ref = ItemRef();
  definition.extraA = 0;
  definition.extraB = 0;
  // No field is selected yet; the caller adds the bit of each field it wants.
  definition.fieldMask = 0;
  return definition;
}

ItemDefinitionEx& initItemDefinitionEx(ItemDefinitionEx& definition, uint32_t parent, uint32_t id,
                                       uint32_t extraA, uint32_t status, const char* text,
                                       uint32_t param, uint16_t extraH, uint16_t extraI,
                                       uint16_t extraF, uint16_t extraG, uint32_t extraE,
                                       uint32_t extraD) {
  initItemDefinition(definition.definition, parent, id, extraA, status, text, param, extraF, extraG,
                     extraE, extraD);
  // Must follow the base call, which stored 74; the two 16-bit values make it 78.
  definition.definition.size = sizeof(ItemDefinitionEx);
  definition.extraH = extraH;
  definition.extraI = extraI;
  return definition;
}
