/// @file
/// The records of table cells and column definitions, shared by the plug-in and the host side.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/requests.h"

/// The host's configuration: one row, row 0.
WYC_CONSTANT(uint8_t, TABLE_CONFIG, 0);
/// The contact table: one row per contact.
WYC_CONSTANT(uint8_t, TABLE_CONTACTS, 1);

/// Kinds of cell value.
WYC_CONSTANT(uint16_t, CELL_INT, 0);    ///< a 32-bit integer in value
WYC_CONSTANT(uint16_t, CELL_TEXT, 1);   ///< a text: its address in value, a buffer size in extra
WYC_CONSTANT(uint16_t, CELL_INT64, 3);  ///< a 64-bit integer: low half in value, high in extra

#pragma pack(push, 1)

WYC_C_TYPE(CellValue);
/// One cell's value on its way to or from the host. For text, value holds the text's (or
/// the caller's buffer's) address and extra the buffer's size; for 64-bit numbers, value is
/// the low and extra the high half.
struct CellValue {
  uint16_t kind;   ///< CELL_INT, CELL_TEXT or CELL_INT64
  uint32_t value;  ///< the integer, its low half, or the text's address
  uint32_t extra;  ///< the high half, or the buffer's size; else 0
};

WYC_C_TYPE(ColumnDefinition);
/// Request 1102 itself: a request header followed directly by the new column's description.
/// What the host makes of the three attributes is open; every column Wyciszak defines passes 0
/// in all three (see @ref define_column).
struct ColumnDefinition {
  RequestHeader header;  ///< size 39, code 1102, header words 0
  uint8_t table;         ///< TABLE_CONFIG or TABLE_CONTACTS
  uint32_t columnId;     ///< the new column's id, the plug-in's own choice
  uint32_t attr1;        ///< first attribute, given to the host unchanged; its meaning is open
  uint32_t attr2;        ///< second attribute, given to the host unchanged; its meaning is open
  uint32_t attr3;        ///< third attribute, given to the host unchanged; its meaning is open
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(CellValue) == 10);
WYC_LAYOUT_CHECK(offsetof(CellValue, kind) == 0);
WYC_LAYOUT_CHECK(offsetof(CellValue, value) == 2);
WYC_LAYOUT_CHECK(offsetof(CellValue, extra) == 6);

WYC_LAYOUT_CHECK(sizeof(ColumnDefinition) == 39);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, header) == 0);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, table) == 22);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, columnId) == 23);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, attr1) == 27);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, attr2) == 31);
WYC_LAYOUT_CHECK(offsetof(ColumnDefinition, attr3) == 35);

#ifdef __cplusplus

/// A cell value of a kind with both words 0. Inline: every cell read and write starts here.
inline CellValue& initCellValue(CellValue& cell, uint16_t kind) {
  cell.kind = kind;
  cell.value = 0;
  cell.extra = 0;
  return cell;
}
/// A column definition: size 39, code 1102, header words 0, then the description.
ColumnDefinition& initColumnDefinition(ColumnDefinition& definition, uint8_t table,
                                       uint32_t columnId, uint32_t attr1, uint32_t attr2,
                                       uint32_t attr3);

#endif  // __cplusplus
