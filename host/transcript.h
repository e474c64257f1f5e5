// How the emulated host writes what it sees: texts quoted in UTF-8, records field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

/// A Windows-1250 text in double quotes, in UTF-8, with \\, \", \n, \r, \t and \xHH escapes
/// for the backslash, the quote, control characters and bytes the code page leaves undefined.
std::string quote(std::string_view text);
/// As quote, for a text the plug-in passed by address: null shows as null.
std::string quoteText(const char* text);

/// How one field of a record is shown.
enum class Shown : uint8_t {
  U8,
  U16,
  U32,
  I32,
  HEX32,
  TEXT,  ///< a 32-bit text address, shown as the text
};

/// One field of a record: its name, where it lies and how it is shown.
struct Field {
  const char* name;
  uint16_t offset;
  Shown shown;
};

/// The number of bytes a field occupies.
std::size_t widthOf(Shown shown);

/// Reads a field of a record in memory; the record may lie at any alignment.
uint32_t readField(const void* record, const Field& field);

/// The value of one field as printFields shows it.
std::string showField(const void* record, const Field& field);

/// One line per field: indent, the name, a space, the value.
template <std::size_t N>
void printFields(std::ostream& out, const char* indent, const void* record,
                 const Field (&fields)[N]) {
  for (const Field& field : fields) {
    out << indent << field.name << ' ' << showField(record, field) << '\n';
  }
}
