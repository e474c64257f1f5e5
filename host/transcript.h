// How the emulated host writes what it sees: texts quoted in UTF-8, records field by field, and
// the trace of the records the plug-in sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "host/text_escape.h"
#include "protocol/request_table.h"

/// The value of one field as printFields shows it.
std::string showField(const void* record, const Field& field);

/// One line per field: indent, the name, a space, the value.
template <typename Fields>
void printFields(std::ostream& out, const char* indent, const void* record, const Fields& fields) {
  for (const Field& field : fields) {
    out << indent << field.name << ' ' << showField(record, field) << '\n';
  }
}

/// Indents of the transcript: a line under a request, a field of a record, a field of the
/// record a field points to.
constexpr const char* TRANSCRIPT_INDENT = "  ";
constexpr const char* TRANSCRIPT_FIELD_INDENT = "    ";
constexpr const char* TRANSCRIPT_NESTED_INDENT = "      ";

/// A record the plug-in sends, decoded once, field by field as the request table has them, as
/// far as its size goes; a record a parameter points to is shown nested, field by field.
void traceRecord(std::ostream& out, const RequestView& view);
/// A getCell or setCell call and its CellValue (null allowed). A text is shown when written;
/// a read's buffer is only said to be there, so that traces do not change with addresses.
void traceCell(std::ostream& out, const char* operation, uint32_t table, uint32_t row,
               uint32_t column, const uint8_t* cell, bool write);
/// The answer of a getCell and what it left in the CellValue.
void traceCellAnswer(std::ostream& out, uint32_t answer, const uint8_t* cell);
