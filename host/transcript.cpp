#include "host/transcript.h"

#include <cstdio>
#include <cstring>

#include "host/byte_loads.h"
#include "host/cp1250.h"
#include "protocol/callconv.h"
#include "protocol/cell_records.h"
#include "protocol/item_records.h"

namespace {

constexpr Field kCellFields[] = {
    {"kind", offsetof(CellValue, kind), Shown::U16},
    {"value", offsetof(CellValue, value), Shown::U32},
    {"extra", offsetof(CellValue, extra), Shown::U32},
};

// A field holding the address of a record: the record's size and, for an item definition,
// its fields nested.
void traceAddressed(std::ostream& out, const uint8_t* record, const Field& field) {
  const auto* target = fromWord<const uint8_t>(readField(record, field));
  if (target == nullptr) {
    out << TRANSCRIPT_FIELD_INDENT << field.name << " null\n";
    return;
  }
  const bool item = field.shown == Shown::ITEM_DEFINITION || field.shown == Shown::ITEM_BUFFER;
  const std::size_t size = pointedSize(field.shown, target);
  out << TRANSCRIPT_FIELD_INDENT << field.name << " -> " << (item ? "item definition" : "record")
      << " of " << size << " bytes\n";
  if (!item) return;
  if (size >= sizeof(ItemDefinition)) {
    printFields(out, TRANSCRIPT_NESTED_INDENT, target, ITEM_DEFINITION_FIELDS);
  }
  if (size >= sizeof(ItemDefinitionEx)) {
    printFields(out, TRANSCRIPT_NESTED_INDENT, target, ITEM_DEFINITION_EX_FIELDS);
  }
}

}  // namespace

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
    case Shown::U8:
    case Shown::U16:
    case Shown::U32:
      return std::to_string(value);
    default:  // a record's address, which changes from run to run
      return value != 0 ? "a record" : "null";
      return std::to_string(value);
  }
}

void traceRecord(std::ostream& out, const uint8_t* record) {
  const uint16_t size = loadHalf(record);
  if (size < sizeof(RequestHeader)) {
    out << TRANSCRIPT_FIELD_INDENT << "size " << size << '\n';
    return;
  }
  printFields(out, TRANSCRIPT_FIELD_INDENT, record, HEADER_FIELDS);
  const RequestInfo& info = requestInfo(loadWord(record + offsetof(RequestHeader, code)));
  if (size < info.leastSize) return;
  for (const Field* field = info.fields; field != info.fields + info.fieldCount; ++field) {
    if (isAddress(field->shown) && field->shown != Shown::TEXT) {
      traceAddressed(out, record, *field);
    } else {
      out << TRANSCRIPT_FIELD_INDENT << field->name << ' ' << showField(record, *field) << '\n';
    }
  }
  if (info.leastSize == sizeof(Request) && size >= sizeof(RequestEx)) {
    out << TRANSCRIPT_FIELD_INDENT << "param3 " << showField(record, PARAM3_FIELD) << '\n';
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
