#include "host/transcript.h"

#include <cstdio>
#include <cstring>

#include "host/cp1250.h"
#include "host/request_table.h"
#include "protocol/callconv.h"
#include "protocol/cell_records.h"
#include "protocol/item_records.h"

namespace {

// The fields of the records the plug-in sends, as the trace shows them.
constexpr Field kHeaderFields[] = {
    {"size", offsetof(RequestHeader, size), Shown::U16},
    {"code", offsetof(RequestHeader, code), Shown::U32},
    {"headerWord1", offsetof(RequestHeader, headerWord1), Shown::U32},
    {"headerWord2", offsetof(RequestHeader, headerWord2), Shown::U32},
    {"headerWord3", offsetof(RequestHeader, headerWord3), Shown::U32},
    {"headerWord4", offsetof(RequestHeader, headerWord4), Shown::U32},
};
constexpr Field kColumnFields[] = {
    {"table", offsetof(ColumnDefinition, table), Shown::U8},
    {"columnId", offsetof(ColumnDefinition, columnId), Shown::U32},
    {"attr1", offsetof(ColumnDefinition, attr1), Shown::U32},
    {"attr2", offsetof(ColumnDefinition, attr2), Shown::U32},
    {"attr3", offsetof(ColumnDefinition, attr3), Shown::U32},
};
constexpr uint16_t kRefAt = offsetof(ItemDefinition, ref);
constexpr Field kItemFields[] = {
    {"size", offsetof(ItemDefinition, size), Shown::U16},
    {"id", kRefAt + offsetof(ItemRef, id), Shown::U32},
    {"parent", kRefAt + offsetof(ItemRef, parent), Shown::U32},
    {"contact", kRefAt + offsetof(ItemRef, contact), Shown::I32},
    {"extraA", offsetof(ItemDefinition, extraA), Shown::I32},
    {"extraB", offsetof(ItemDefinition, extraB), Shown::U32},
    {"fieldMask", offsetof(ItemDefinition, fieldMask), Shown::HEX32},
    {"status", offsetof(ItemDefinition, status), Shown::HEX32},
    {"statusMask", offsetof(ItemDefinition, statusMask), Shown::HEX32},
    {"extraC", offsetof(ItemDefinition, extraC), Shown::U32},
    {"text", offsetof(ItemDefinition, text), Shown::TEXT},
    {"textSize", offsetof(ItemDefinition, textSize), Shown::U32},
    {"extraD", offsetof(ItemDefinition, extraD), Shown::U32},
    {"param", offsetof(ItemDefinition, param), Shown::U32},
    {"extraE", offsetof(ItemDefinition, extraE), Shown::U32},
    {"extraF", offsetof(ItemDefinition, extraF), Shown::U16},
    {"extraG", offsetof(ItemDefinition, extraG), Shown::U16},
};
constexpr Field kItemExFields[] = {
    {"extraH", offsetof(ItemDefinitionEx, extraH), Shown::U16},
    {"extraI", offsetof(ItemDefinitionEx, extraI), Shown::U16},
};
constexpr Field kCellFields[] = {
    {"kind", offsetof(CellValue, kind), Shown::U16},
    {"value", offsetof(CellValue, value), Shown::U32},
    {"extra", offsetof(CellValue, extra), Shown::U32},
};
constexpr Field kParam1 = {"param1", offsetof(Request, param1), Shown::U32};
constexpr Field kParam2 = {"param2", offsetof(Request, param2), Shown::U32};
constexpr Field kParam3 = {"param3", offsetof(RequestEx, param3), Shown::U32};

// How a parameter of a request is shown: as the request table says, others as plain numbers.
Field shownParam(uint32_t code, Field param) {
  const RequestInfo& info = requestInfo(code);
  param.shown = param.offset == kParam1.offset ? info.param1 : info.param2;
  return param;
}

}  // namespace

std::size_t widthOf(Shown shown) {
  switch (shown) {
    case Shown::U8:
      return 1;
    case Shown::U16:
      return 2;
    default:
      return 4;
  }
}

uint32_t readField(const void* record, const Field& field) {
  uint32_t value = 0;  // little-endian: the low bytes first
  std::memcpy(&value, static_cast<const uint8_t*>(record) + field.offset, widthOf(field.shown));
  return value;
}

std::string showField(const void* record, const Field& field) {
  const uint32_t value = readField(record, field);
  char number[16];
  switch (field.shown) {
    case Shown::I32:
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(value)));
      return number;
    case Shown::HEX32:
      std::snprintf(number, sizeof number, "0x%lX", static_cast<unsigned long>(value));
      return number;
    case Shown::TEXT:
      return quoteText(fromWord<const char>(value));
    default:
      return std::to_string(value);
  }
}

void traceRecord(std::ostream& out, const uint8_t* record) {
  const uint16_t size = loadHalf(record);
  if (size < sizeof(RequestHeader)) {
    out << TRANSCRIPT_FIELD_INDENT << "size " << size << '\n';
    return;
  }
  printFields(out, TRANSCRIPT_FIELD_INDENT, record, kHeaderFields);
  const uint32_t code = loadWord(record + 2);
  if (code == RQ_DEFINE_COLUMN) {
    if (size >= sizeof(ColumnDefinition)) {
      printFields(out, TRANSCRIPT_FIELD_INDENT, record, kColumnFields);
    }
    return;
  }
  if (size < sizeof(Request)) return;
  const Field param1 = shownParam(code, kParam1);
  const uint8_t* item = fromWord<const uint8_t>(loadWord(record + kParam1.offset));
  if (code == RQ_ADD_ITEM && item != nullptr) {
    const uint16_t itemSize = loadHalf(item);
    out << TRANSCRIPT_FIELD_INDENT << "param1 -> item definition of " << itemSize << " bytes\n";
    if (itemSize >= sizeof(ItemDefinition)) {
      printFields(out, TRANSCRIPT_NESTED_INDENT, item, kItemFields);
    }
    if (itemSize >= sizeof(ItemDefinitionEx)) {
      printFields(out, TRANSCRIPT_NESTED_INDENT, item, kItemExFields);
    }
  } else {
    out << TRANSCRIPT_FIELD_INDENT << "param1 " << showField(record, param1) << '\n';
  }
  const Field param2 = shownParam(code, kParam2);
  out << TRANSCRIPT_FIELD_INDENT << "param2 " << showField(record, param2) << '\n';
  if (size >= sizeof(RequestEx)) {
    out << TRANSCRIPT_FIELD_INDENT << "param3 " << showField(record, kParam3) << '\n';
  }
}

void traceCell(std::ostream& out, const char* operation, uint32_t table, uint32_t row,
               uint32_t column, const uint8_t* cell, bool write) {
  out << TRANSCRIPT_INDENT << operation << " table " << table << ", row " << row << ", column "
      << column << '\n';
  if (cell == nullptr) {
    out << TRANSCRIPT_FIELD_INDENT << "null CellValue\n";
    return;
  }
  std::string value = showField(cell, kCellFields[1]);
  if (loadHalf(cell) == CELL_TEXT) {
    const char* text = fromWord<const char>(loadWord(cell + 2));
    value = write ? quoteText(text) : text != nullptr ? "a buffer" : "null";
  }
  out << TRANSCRIPT_FIELD_INDENT << "kind " << showField(cell, kCellFields[0]) << '\n';
  out << TRANSCRIPT_FIELD_INDENT << "value " << value << '\n';
  out << TRANSCRIPT_FIELD_INDENT << "extra " << showField(cell, kCellFields[2]) << '\n';
}

void traceCellAnswer(std::ostream& out, uint32_t answer, const uint8_t* cell) {
  out << TRANSCRIPT_FIELD_INDENT << "-> " << answer;
  if (answer != 0) {
    const bool text = loadHalf(cell) == CELL_TEXT;
    out << ": value "
        << (text ? quoteText(fromWord<const char>(loadWord(cell + 2)))
                 : showField(cell, kCellFields[1]))
        << ", extra " << showField(cell, kCellFields[2]);
  }
  out << '\n';
}
