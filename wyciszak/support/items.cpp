#include "wyciszak/support/items.h"

#include "wyciszak/support/send.h"

uint32_t HostApi::addBasicItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                                   const char* text, uint32_t param, uint16_t extraF,
                                   uint16_t extraG, uint32_t extraE, uint32_t extraD) {
  ItemDefinition definition;
  initItemDefinition(definition, parent, id, extraA, status, text, param, extraF, extraG, extraE,
                     extraD);
  return sendRequest(RQ_ADD_ITEM, toWord(&definition), 0);
}

uint32_t addBasicItem(uint32_t parent, uint32_t id, uint32_t status, const char* text,
                      uint32_t param, uint16_t extraF, uint16_t extraG, uint32_t extraE,
                      uint32_t extraD) {
  return addBasicItemFull(parent, id, ITEM_EXTRA_A_DEFAULT, status, text, param, extraF, extraG,
                          extraE, extraD);
}

uint32_t addBasicItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                          const char* text, uint32_t param, uint16_t extraF, uint16_t extraG,
                          uint32_t extraE, uint32_t extraD) {
  return gHostApi->addBasicItemFull(parent, id, extraA, status, text, param, extraF, extraG, extraE,
                                    extraD);
}

uint32_t addItem(uint32_t parent, uint32_t id, uint32_t status, const char* text, uint32_t param,
                 uint16_t extraH, uint16_t extraI, uint16_t extraF, uint16_t extraG,
                 uint32_t extraE, uint32_t extraD) {
  return addItemFull(parent, id, ITEM_EXTRA_A_DEFAULT, status, text, param, extraH, extraI, extraF,
                     extraG, extraE, extraD);
}

uint32_t addItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                     const char* text, uint32_t param, uint16_t extraH, uint16_t extraI,
                     uint16_t extraF, uint16_t extraG, uint32_t extraE, uint32_t extraD) {
  ItemDefinitionEx definition;
  initItemDefinitionEx(definition, parent, id, extraA, status, text, param, extraH, extraI, extraF,
                       extraG, extraE, extraD);
  return sendRequest(RQ_ADD_ITEM, toWord(&definition), 0);
}

uint32_t addGroup(uint32_t parent, uint32_t id, uint32_t status, const char* text, uint32_t param,
                  uint16_t extraF, uint16_t extraG, uint32_t extraE, uint32_t extraD) {
  return addBasicItem(parent, id, status | ITEM_STATUS_GROUP, text, param, extraF, extraG, extraE,
                      extraD);
}

uint32_t addGroupFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                      const char* text, uint32_t param, uint16_t extraF, uint16_t extraG,
                      uint32_t extraE, uint32_t extraD) {
  return addBasicItemFull(parent, id, extraA, status | ITEM_STATUS_GROUP, text, param, extraF,
                          extraG, extraE, extraD);
}
