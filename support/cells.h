// Table cells and column definitions. The support operations on a HostApi reach any table
// (protocol/host_api.h); the free functions below fix the table in their names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/host_api.h"

/// The host's configuration: one row, row 0.
constexpr uint8_t TABLE_CONFIG = 0;
/// The contact table: one row per contact.
constexpr uint8_t TABLE_CONTACTS = 1;

/// Kinds of cell value.
constexpr uint16_t CELL_INT = 0;
constexpr uint16_t CELL_TEXT = 1;
constexpr uint16_t CELL_INT64 = 3;

#pragma pack(push, 1)

/// One cell's value on its way to or from the host. For text, value holds the text's (or
/// the caller's buffer's) address and extra the buffer's size; for 64-bit numbers, value is
/// the low and extra the high half.
struct CellValue {
  uint16_t kind;
  uint32_t value;
  uint32_t extra;
};

/// Request 1102 itself: a request header followed directly by the new column's description.
struct ColumnDefinition {
  RequestHeader header;
  uint8_t table;
  uint32_t columnId;
  uint32_t attr1;
  uint32_t attr2;
  uint32_t attr3;
};

#pragma pack(pop)

static_assert(sizeof(CellValue) == 10);
static_assert(offsetof(CellValue, kind) == 0);
static_assert(offsetof(CellValue, value) == 2);
static_assert(offsetof(CellValue, extra) == 6);

static_assert(sizeof(ColumnDefinition) == 39);
static_assert(offsetof(ColumnDefinition, header) == 0);
static_assert(offsetof(ColumnDefinition, table) == 22);
static_assert(offsetof(ColumnDefinition, columnId) == 23);
static_assert(offsetof(ColumnDefinition, attr1) == 27);
static_assert(offsetof(ColumnDefinition, attr2) == 31);
static_assert(offsetof(ColumnDefinition, attr3) == 35);

/// A cell value of a kind with both words 0.
CellValue& initCellValue(CellValue& cell, uint16_t kind);
/// A column definition: size 39, code 1102, header words 0, then the description.
ColumnDefinition& initColumnDefinition(ColumnDefinition& definition, uint8_t table,
                                       uint32_t columnId, uint32_t attr1, uint32_t attr2,
                                       uint32_t attr3);

/// Configuration row 0.
uint32_t getConfigInt(uint32_t column);
uint32_t setConfigInt(uint32_t column, uint32_t value, uint32_t mask);
const char* getConfigText(uint32_t column, char* buffer, uint32_t size);
uint32_t setConfigText(uint32_t column, const char* text);

/// A contact's row.
uint32_t getContactInt(uint32_t row, uint32_t column);
uint32_t setContactInt(uint32_t row, uint32_t column, uint32_t value, uint32_t mask);
const char* getContactText(uint32_t row, uint32_t column, char* buffer, uint32_t size);
uint32_t setContactText(uint32_t row, uint32_t column, const char* text);
uint64_t getContactInt64(uint32_t row, uint32_t column);
uint32_t setContactInt64(uint32_t row, uint32_t column, uint32_t valueLow, uint32_t valueHigh,
                         uint32_t maskLow, uint32_t maskHigh);

/// Defines a column through gHostApi.
uint32_t defineColumn(uint8_t table, uint32_t columnId, uint32_t attr1, uint32_t attr2,
                      uint32_t attr3);
