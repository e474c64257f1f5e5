/*
 * Reads and writes the host's table cells as integers, texts and 64-bit values. Apart from
 * getCellInt, which hands over to its inline form, each numbered accessor fills a CellValue on the
 * stack, marks its type and passes it to the host's getCell or setCell operation. The forms by
 * name first turn the name into a column with findColumn, then call the numbered ones. The free
 * functions at the end fix the table and go through gHostApi, which must be set before the first
 * call.
 */
#include "wyciszak/support/cells.h"

namespace {

// As a mask this means that the whole word is replaced, so the old value need not be read.
constexpr uint32_t kAllBits = 0xFFFFFFFF;

// The old value's bits outside the mask, with the new value laid over them. The new value
// is not masked: its bits outside the mask are set too.
uint32_t merge(uint32_t old, uint32_t value, uint32_t mask) { return (old & ~mask) | value; }

}  // namespace

// The inline form's one copy out of line: the free forms call it.
__attribute__((flatten)) uint32_t HostApi::getCellInt(uint8_t table, uint32_t row,
                                                      uint32_t column) {
  return inlined::getCellInt(this, table, row, column);
}

// With a partial mask this is a read followed by a write, two host calls instead of one. Old 0xA0,
// value 0x05 and mask 0x0F give 0xA5. Callers must keep value within mask: 0x15 with the same mask
// gives 0xB5. A mask of 0 clears nothing and just adds the bits of value.
uint32_t HostApi::setCellInt(uint8_t table, uint32_t row, uint32_t column, uint32_t value,
                             uint32_t mask) {
  CellValue cell;
  initCellValue(cell, CELL_INT);
  if (mask == kAllBits) {
    cell.value = value;
  } else {
    operations->getCell(this, table, row, column, &cell);
    cell.value = merge(cell.value, value, mask);
  }
  return operations->setCell(this, table, row, column, &cell);
}

// The cell carries the buffer's address in value and its size in extra. The result is the address
// found in value after the call, so callers should use it and not assume that it equals buffer.
const char* HostApi::getCellText(uint8_t table, uint32_t row, uint32_t column, char* buffer,
                                 uint32_t size) {
  CellValue cell;
  initCellValue(cell, CELL_TEXT);
  cell.value = toWord(buffer);
  cell.extra = size;
  operations->getCell(this, table, row, column, &cell);
  return fromWord<const char>(cell.value);
}

// Hands over the address without a length, so text must stay valid at least until the call
// returns.
uint32_t HostApi::setCellText(uint8_t table, uint32_t row, uint32_t column, const char* text) {
  CellValue cell;
  initCellValue(cell, CELL_TEXT);
  cell.value = toWord(text);
  return operations->setCell(this, table, row, column, &cell);
}

uint64_t HostApi::getCellInt64(uint8_t table, uint32_t row, uint32_t column) {
  CellValue cell;
  initCellValue(cell, CELL_INT64);
  operations->getCell(this, table, row, column, &cell);
  // The high half lies in extra. It is widened before the shift, since shifting a 32-bit value by
  // 32 is undefined. With extra 1 and value 2 the result is 0x100000002.
  return uint64_t{cell.extra} << 32 | cell.value;
}

uint32_t HostApi::setCellInt64(uint8_t table, uint32_t row, uint32_t column, uint32_t valueLow,
                               uint32_t valueHigh, uint32_t maskLow, uint32_t maskHigh) {
  CellValue cell;
  initCellValue(cell, CELL_INT64);
  // The AND has all bits set just when both masks do. If one half is partial, both go through
  // merge, where a full mask still replaces its half entirely.
  if ((maskLow & maskHigh) == kAllBits) {
    cell.value = valueLow;
    cell.extra = valueHigh;
  } else {
    operations->getCell(this, table, row, column, &cell);
    cell.value = merge(cell.value, valueLow, maskLow);
    cell.extra = merge(cell.extra, valueHigh, maskHigh);
  }
  return operations->setCell(this, table, row, column, &cell);
}

// The name is looked up anew on each call; a loop over many rows can find the column once and use
// the numbered form.
uint32_t HostApi::getCellIntByName(uint8_t table, uint32_t row, const char* name) {
  return getCellInt(table, row, operations->findColumn(this, table, name));
}

// The mask follows the rules of setCellInt, so a partial one costs three host calls: findColumn,
// getCell and setCell.
uint32_t HostApi::setCellIntByName(uint8_t table, uint32_t row, const char* name, uint32_t value,
                                   uint32_t mask) {
  return setCellInt(table, row, operations->findColumn(this, table, name), value, mask);
}

const char* HostApi::getCellTextByName(uint8_t table, uint32_t row, const char* name, char* buffer,
                                       uint32_t size) {
  return getCellText(table, row, operations->findColumn(this, table, name), buffer, size);
}

uint32_t HostApi::setCellTextByName(uint8_t table, uint32_t row, const char* name,
                                    const char* text) {
  return setCellText(table, row, operations->findColumn(this, table, name), text);
}

uint64_t HostApi::getCellInt64ByName(uint8_t table, uint32_t row, const char* name) {
  return getCellInt64(table, row, operations->findColumn(this, table, name));
}

uint32_t HostApi::setCellInt64ByName(uint8_t table, uint32_t row, const char* name,
                                     uint32_t valueLow, uint32_t valueHigh, uint32_t maskLow,
                                     uint32_t maskHigh) {
  return setCellInt64(table, row, operations->findColumn(this, table, name), valueLow, valueHigh,
                      maskLow, maskHigh);
}

// Goes out through send as a request of its own, not as a cell operation. The definition lives on
// this stack frame, so its address is good only until the call returns.
uint32_t HostApi::defineColumn(uint8_t table, uint32_t columnId, uint32_t attr1, uint32_t attr2,
                               uint32_t attr3) {
  ColumnDefinition definition;
  initColumnDefinition(definition, table, columnId, attr1, attr2, attr3);
  return operations->send(this, &definition);
}

// The settings are addressed as row 0 of their table, here and in the three functions below.
uint32_t getConfigInt(uint32_t column) { return gHostApi->getCellInt(TABLE_CONFIG, 0, column); }

uint32_t setConfigInt(uint32_t column, uint32_t value, uint32_t mask) {
  return gHostApi->setCellInt(TABLE_CONFIG, 0, column, value, mask);
}

const char* getConfigText(uint32_t column, char* buffer, uint32_t size) {
  return gHostApi->getCellText(TABLE_CONFIG, 0, column, buffer, size);
}

uint32_t setConfigText(uint32_t column, const char* text) {
  return gHostApi->setCellText(TABLE_CONFIG, 0, column, text);
}

uint32_t getContactInt(uint32_t row, uint32_t column) {
  return gHostApi->getCellInt(TABLE_CONTACTS, row, column);
}

// Here row picks the contact, while value and mask behave as in setCellInt.
uint32_t setContactInt(uint32_t row, uint32_t column, uint32_t value, uint32_t mask) {
  return gHostApi->setCellInt(TABLE_CONTACTS, row, column, value, mask);
}

const char* getContactText(uint32_t row, uint32_t column, char* buffer, uint32_t size) {
  return gHostApi->getCellText(TABLE_CONTACTS, row, column, buffer, size);
}

uint32_t setContactText(uint32_t row, uint32_t column, const char* text) {
  return gHostApi->setCellText(TABLE_CONTACTS, row, column, text);
}

uint64_t getContactInt64(uint32_t row, uint32_t column) {
  return gHostApi->getCellInt64(TABLE_CONTACTS, row, column);
}

// The low halves come before the high ones, for the value and for the mask; swapped arguments
// would still compile, as they share one type.
uint32_t setContactInt64(uint32_t row, uint32_t column, uint32_t valueLow, uint32_t valueHigh,
                         uint32_t maskLow, uint32_t maskHigh) {
  return gHostApi->setCellInt64(TABLE_CONTACTS, row, column, valueLow, valueHigh, maskLow,
                                maskHigh);
}

uint32_t defineColumn(uint8_t table, uint32_t columnId, uint32_t attr1, uint32_t attr2,
                      uint32_t attr3) {
  return gHostApi->defineColumn(table, columnId, attr1, attr2, attr3);
}
