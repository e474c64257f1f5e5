/// @file
/// Table cells and column definitions. The support operations on a HostApi reach any table
/// (protocol/host_api.h); the free functions below fix the table in their names.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/host_link.h"

#ifdef __cplusplus
namespace inlined {

/// HostApi::getCellInt in line; the out-of-line forms are made of it.
inline uint32_t getCellInt(HostApi* api, uint8_t table, uint32_t row, uint32_t column) {
  CellValue cell;
  initCellValue(cell, CELL_INT);
  api->operations->getCell(api, table, row, column, &cell);
  return cell.value;
}

/// The free getConfigInt in line, for a path where a call costs as much as the work.
inline uint32_t getConfigInt(uint32_t column) {
  return getCellInt(gHostApi, TABLE_CONFIG, 0, column);
}

/// The free getContactInt in line, for a path where a call costs as much as the work.
inline uint32_t getContactInt(uint32_t row, uint32_t column) {
  return getCellInt(gHostApi, TABLE_CONTACTS, row, column);
}

}  // namespace inlined
#endif

/// Configuration row 0: reads an integer (0 when the host leaves the value unfilled).
uint32_t getConfigInt(uint32_t column) WYC_CXX_SYMBOL("_Z12getConfigIntj");
/// Configuration row 0: writes an integer under a mask; answers the host's result.
uint32_t setConfigInt(uint32_t column, uint32_t value, uint32_t mask)
    WYC_CXX_SYMBOL("_Z12setConfigIntjjj");
/// Configuration row 0: reads a text into the buffer; answers the address the host left (the
/// buffer, unless the host points elsewhere).
const char* getConfigText(uint32_t column, char* buffer, uint32_t size)
    WYC_CXX_SYMBOL("_Z13getConfigTextjPcj");
/// Configuration row 0: writes a text; answers the host's result.
uint32_t setConfigText(uint32_t column, const char* text) WYC_CXX_SYMBOL("_Z13setConfigTextjPKc");

/// A contact's row: reads an integer (0 when the host leaves the value unfilled).
uint32_t getContactInt(uint32_t row, uint32_t column) WYC_CXX_SYMBOL("_Z13getContactIntjj");
/// A contact's row: writes an integer under a mask; answers the host's result.
uint32_t setContactInt(uint32_t row, uint32_t column, uint32_t value, uint32_t mask)
    WYC_CXX_SYMBOL("_Z13setContactIntjjjj");
/// A contact's row: reads a text into the buffer; answers the address the host left (the buffer,
/// unless the host points elsewhere).
const char* getContactText(uint32_t row, uint32_t column, char* buffer, uint32_t size)
    WYC_CXX_SYMBOL("_Z14getContactTextjjPcj");
/// A contact's row: writes a text; answers the host's result.
uint32_t setContactText(uint32_t row, uint32_t column, const char* text)
    WYC_CXX_SYMBOL("_Z14setContactTextjjPKc");
/// A contact's row: reads a 64-bit integer (0 when the host leaves it).
uint64_t getContactInt64(uint32_t row, uint32_t column) WYC_CXX_SYMBOL("_Z15getContactInt64jj");
/// A contact's row: writes a 64-bit integer under a 64-bit mask, each as two halves.
uint32_t setContactInt64(uint32_t row, uint32_t column, uint32_t valueLow, uint32_t valueHigh,
                         uint32_t maskLow, uint32_t maskHigh)
    WYC_CXX_SYMBOL("_Z15setContactInt64jjjjjj");

/// Defines a column through gHostApi (request 1102, answered when the host asks with 21001).
/// attr1 to attr3 go to the host unchanged; what it makes of them the host contract leaves
/// open, so pass 0 (see @ref define_column).
uint32_t defineColumn(uint8_t table, uint32_t columnId, uint32_t attr1, uint32_t attr2,
                      uint32_t attr3) WYC_CXX_SYMBOL("_Z12defineColumnhjjjj");
