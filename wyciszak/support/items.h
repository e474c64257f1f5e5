/// @file
/// Interface items: the item definition records and the functions that add groups and items
/// to the host's user interface with request 10101. addBasicItemFull also exists as a support
/// operation on a HostApi (protocol/host_api.h); the rest are free functions through gHostApi.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/item_ref.h"
#include "wyciszak/support/host_link.h"

// The extra values after param are 0 unless given, so items that carry none leave them out.

/// Adds an item from a 74-byte definition with extraA all bits; answers the host's result.
uint32_t addBasicItem(uint32_t parent, uint32_t id, uint32_t status, const char* text,
                      uint32_t param, uint16_t extraF WYC_DEFAULT(0),
                      uint16_t extraG WYC_DEFAULT(0), uint32_t extraE WYC_DEFAULT(0),
                      uint32_t extraD WYC_DEFAULT(0)) WYC_CXX_SYMBOL("_Z12addBasicItemjjjPKcjttjj");
/// Adds an item from a 74-byte definition through gHostApi; answers the host's result.
uint32_t addBasicItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                          const char* text, uint32_t param, uint16_t extraF WYC_DEFAULT(0),
                          uint16_t extraG WYC_DEFAULT(0), uint32_t extraE WYC_DEFAULT(0),
                          uint32_t extraD WYC_DEFAULT(0))
    WYC_CXX_SYMBOL("_Z16addBasicItemFulljjjjPKcjttjj");
/// Adds an item from a 78-byte definition with extraA all bits; answers the host's result.
uint32_t addItem(uint32_t parent, uint32_t id, uint32_t status, const char* text, uint32_t param,
                 uint16_t extraH WYC_DEFAULT(0), uint16_t extraI WYC_DEFAULT(0),
                 uint16_t extraF WYC_DEFAULT(0), uint16_t extraG WYC_DEFAULT(0),
                 uint32_t extraE WYC_DEFAULT(0), uint32_t extraD WYC_DEFAULT(0))
    WYC_CXX_SYMBOL("_Z7addItemjjjPKcjttttjj");
/// Adds an item from a 78-byte definition; answers the host's result.
uint32_t addItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                     const char* text, uint32_t param, uint16_t extraH WYC_DEFAULT(0),
                     uint16_t extraI WYC_DEFAULT(0), uint16_t extraF WYC_DEFAULT(0),
                     uint16_t extraG WYC_DEFAULT(0), uint32_t extraE WYC_DEFAULT(0),
                     uint32_t extraD WYC_DEFAULT(0))
    WYC_CXX_SYMBOL("_Z11addItemFulljjjjPKcjttttjj");
/// addBasicItem with the group bit added to status.
uint32_t addGroup(uint32_t parent, uint32_t id, uint32_t status, const char* text, uint32_t param,
                  uint16_t extraF WYC_DEFAULT(0), uint16_t extraG WYC_DEFAULT(0),
                  uint32_t extraE WYC_DEFAULT(0), uint32_t extraD WYC_DEFAULT(0))
    WYC_CXX_SYMBOL("_Z8addGroupjjjPKcjttjj");
/// addBasicItemFull with the group bit added to status.
uint32_t addGroupFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                      const char* text, uint32_t param, uint16_t extraF WYC_DEFAULT(0),
                      uint16_t extraG WYC_DEFAULT(0), uint32_t extraE WYC_DEFAULT(0),
                      uint32_t extraD WYC_DEFAULT(0))
    WYC_CXX_SYMBOL("_Z12addGroupFulljjjjPKcjttjj");
