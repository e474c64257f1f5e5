/*
 * Turns the plug-in's requests and cell calls into indented transcript lines. traceRecord prints
 * the header, then each field the request table describes, and hands a field that points to a
 * record to traceAddressed, which prints that record one level deeper. showField formats single
 * values for all of them. Addresses of records and of buffers still to be filled appear as words,
 * so that the same run gives the same text.
 */
#include "wyciszak/host/messenger/trace.h"

#include <cstdio>
#include <cstring>

#include "wyciszak/host/text/cp1250.h"
#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/item_records.h"

namespace {

// Callers rely on the order of the described fields: 0 is the kind, 1 the value, 2 the extra.
const Field& cellField(std::size_t index) { return recordInfo(RecordId::CELL_VALUE).fields[index]; }

// The fields of a record a parameter points to, nested; a buffer the host is to fill is only
// said to be there, its bytes being whatever the plug-in's stack held.
void printNested(std::ostream& out, const uint8_t* target, const RecordInfo& record, bool buffer) {
  for (const Field& field : record) {
    out << TRANSCRIPT_NESTED_INDENT << field.name << ' ';
    if (buffer && field.shown == Shown::TEXT) {
      out << (readField(target, field) != 0 ? "a buffer" : "null") << '\n';
    } else {
      out << showField(target, field) << '\n';
    }
  }
}

// A field holding the address of a record: the record's size and its fields nested.
void traceAddressed(std::ostream& out, const RequestView& view, const Field& field) {
  if (readField(view.bytes, field) == 0) {
    out << TRANSCRIPT_FIELD_INDENT << field.name << " null\n";
    return;
  }
  // The answer is used without a null test, so only address fields other than texts may come here;
  // traceRecord's condition sees to that.
  const RecordInfo& record = *pointedRecord(field.shown);
  out << TRANSCRIPT_FIELD_INDENT << field.name << " -> " << record.shown << " of "
      << view.pointedSize << " bytes\n";
  // A record too short for its described fields gets only the size line, as reading on would pass
  // its end.
  if (view.pointedSize < record.leastSize) return;
  const bool buffer = field.shown == Shown::ITEM_BUFFER;
  printNested(out, view.pointed, record, buffer);
  const bool item = field.shown == Shown::ITEM_DEFINITION || buffer;
  const RecordInfo& longer = recordInfo(RecordId::ITEM_DEFINITION_EX);
  // An item record long enough for the extended form has those fields printed after the basic
  // ones; a size in between shows the basic ones only.
  if (item && view.pointedSize >= longer.leastSize) printNested(out, view.pointed, longer, buffer);
}

}  // namespace

std::string showField(const void* record, const Field& field) {
  const uint32_t value = readField(record, field);
  // The longest text put here, -2147483648, takes 12 bytes with its terminator.
  char number[16];
  switch (field.shown) {
    case Shown::I32:
      // The cast to int32_t brings back the sign: 0xFFFFFFFF is shown as -1, not as 4294967295.
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(static_cast<int32_t>(value)));
      return number;
    case Shown::HEX32:
      return hexText(value);
    case Shown::TEXT:
      return quoteText(fromWord<const char>(value));
    case Shown::U8:
    case Shown::U16:
    case Shown::U32:
      return std::to_string(value);
    default:  // a record's address, which changes from run to run
      return value != 0 ? "a record" : "null";
  }
}

void traceRecord(std::ostream& out, const RequestView& view) {
  // Without a whole header no field can be read, so the size is all that is shown.
  if (view.size < sizeof(RequestHeader)) {
    out << TRANSCRIPT_FIELD_INDENT << "size " << view.size << '\n';
    return;
  }
  printFields(out, TRANSCRIPT_FIELD_INDENT, view.bytes, recordInfo(RecordId::HEADER));
  // An incomplete request ends after its header; view.info is used only past this point.
  if (!view.complete) return;
  for (const Field& field : recordInfo(view.info->record)) {
    // A text is an address as well, but showField quotes it in place instead of nesting it.
    if (isAddress(field.shown) && field.shown != Shown::TEXT) {
      traceAddressed(out, view, field);
    } else {
      out << TRANSCRIPT_FIELD_INDENT << field.name << ' ' << showField(view.bytes, field) << '\n';
    }
  }
  if (view.info->leastSize == sizeof(Request) && view.hasParam3) {
    out << TRANSCRIPT_FIELD_INDENT << "param3 " << view.param3 << '\n';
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
  std::string value = showField(cell, cellField(1));
  // One field serves both kinds: the number shown above is replaced when the kind at the cell's
  // start says that it is a text's address.
  if (loadHalf(cell) == CELL_TEXT) {
    const char* text = fromWord<const char>(loadWord(cell + offsetof(CellValue, value)));
    value = write ? quoteText(text) : text != nullptr ? "a buffer" : "null";
  }
  out << TRANSCRIPT_FIELD_INDENT << "kind " << showField(cell, cellField(0)) << '\n';
  out << TRANSCRIPT_FIELD_INDENT << "value " << value << '\n';
  out << TRANSCRIPT_FIELD_INDENT << "extra " << showField(cell, cellField(2)) << '\n';
}

void traceCellAnswer(std::ostream& out, uint32_t answer, const uint8_t* cell) {
  out << TRANSCRIPT_FIELD_INDENT << "-> " << answer;
  // The cell is read only after a nonzero answer, so it may be null when the answer is 0, and the
  // line then ends after "-> 0".
  if (answer != 0) {
    const bool text = loadHalf(cell) == CELL_TEXT;
    out << ": value "
        << (text ? quoteText(fromWord<const char>(loadWord(cell + offsetof(CellValue, value))))
                 : showField(cell, cellField(1)))
        << ", extra " << showField(cell, cellField(2));
  }
  out << '\n';
}
