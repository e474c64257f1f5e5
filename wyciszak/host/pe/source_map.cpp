#include "wyciszak/host/pe/source_map.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wyciszak/host/pe/pe_probe.h"
#include "wyciszak/host/text/file_name.h"

namespace {

// A COFF symbol record: 18 bytes, a short name inline or an offset into the string table.
constexpr size_t kSymbolSize = 18;
constexpr uint16_t kFunctionType = 0x20;  // derived type "function", base type none
constexpr uint8_t kExternal = 2;          // storage classes of a function's symbol
constexpr uint8_t kStatic = 3;
// No plug-in has more symbols, or a line table longer, than this: past it the image is taken
// as damaged and nothing more is read.
constexpr uint32_t kMostSymbols = 1u << 20;
constexpr size_t kMostRows = 1u << 22;

// Reads little-endian values from bytes, each answering 0 (and failing from then on) past the
// end.
class Reader {
 public:
  explicit Reader(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at) {
    if (at_ > bytes_.size()) fail();
  }
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  bool atEnd() const { return at_ >= bytes_.size(); }
  void fail() {
    ok_ = false;
    at_ = bytes_.size();
  }
  void skip(uint64_t count) {
    if (count > bytes_.size() - at_) return fail();
    at_ += static_cast<size_t>(count);
  }
  uint64_t fixed(unsigned width) {
    if (width > bytes_.size() - at_) return fail(), 0;
    uint64_t value = 0;
    for (unsigned byte = 0; byte < width; ++byte) {
      value |= uint64_t{static_cast<uint8_t>(bytes_[at_ + byte])} << (8 * byte);
    }
    at_ += width;
    return value;
  }
  uint8_t u8() { return static_cast<uint8_t>(fixed(1)); }
  uint16_t u16() { return static_cast<uint16_t>(fixed(2)); }
  uint32_t u32() { return static_cast<uint32_t>(fixed(4)); }
  uint64_t uleb() {
    uint64_t value = 0;
    for (unsigned shift = 0; ok_; shift += 7) {
      const uint8_t byte = u8();
      if (shift < 64) value |= uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) break;
    }
    return value;
  }
  int64_t sleb() {
    int64_t value = 0;
    unsigned shift = 0;
    uint8_t byte = 0x80;
    while (ok_ && (byte & 0x80) != 0) {
      byte = u8();
      if (shift < 64) value |= static_cast<int64_t>(uint64_t{byte & 0x7Fu} << shift);
      shift += 7;
    }
    if (shift < 64 && (byte & 0x40) != 0) value |= -(int64_t{1} << shift);
    return value;
  }
  std::string_view text() {
    const size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) return fail(), std::string_view();
    const std::string_view text = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_;
  bool ok_ = true;
};

// A zero-terminated text at offset of a string section.
std::string_view textAt(std::string_view section, uint64_t offset) {
  Reader reader(section, offset < section.size() ? static_cast<size_t>(offset) : section.size());
  return reader.text();
}

// The image's sections by name, the long names ("/123") read from the string table.
struct Sections {
  ImageLayout layout;
  std::string_view image;
  std::string_view strings;  // the COFF string table, its size word included

  std::string nameOf(const SectionHeader& section) const {
    const std::string shortName(section.name, strnlen(section.name, sizeof section.name));
    if (shortName.size() < 2 || shortName[0] != '/') return shortName;
    return std::string(textAt(strings, std::strtoul(shortName.c_str() + 1, nullptr, 10)));
  }
  std::string_view contents(const SectionHeader& section) const {
    uint32_t size = section.sizeOfRawData;
    if (section.virtualSize != 0 && section.virtualSize < size) size = section.virtualSize;
    if (section.pointerToRawData > image.size()) return std::string_view();
    return image.substr(section.pointerToRawData, size);
  }
  std::string_view find(const char* name) const {
    for (const SectionHeader& section : layout.sections) {
      if (nameOf(section) == name) return contents(section);
    }
    return std::string_view();
  }
};

bool readSections(std::string_view image, Sections& sections) {
  if (!readImageLayout(image, sections.layout)) return false;
  sections.image = image;
  const uint64_t stringsAt =
      uint64_t{sections.layout.symbolTable} + uint64_t{sections.layout.symbolCount} * kSymbolSize;
  if (sections.layout.symbolTable != 0 && stringsAt + 4 <= image.size()) {
    sections.strings = image.substr(static_cast<size_t>(stringsAt));
  }
  return true;
}

// A demangled name as a report shows it: without its parameters (the line tells overloads
// apart) and without "(anonymous namespace)::".
std::string shortName(std::string name) {
  constexpr std::string_view kAnonymous = "(anonymous namespace)::";
  for (size_t at = name.find(kAnonymous); at != std::string::npos; at = name.find(kAnonymous)) {
    name.erase(at, kAnonymous.size());
  }
  int depth = 0;
  for (size_t at = 0; at < name.size(); ++at) {
    if (name[at] == '<') ++depth;
    if (name[at] == '>') --depth;
    if (name[at] == '(' && depth == 0 && at > 0) return name.substr(0, at);
  }
  return name;
}

// A linker's symbol as its source names it: the leading underscore of 32-bit Windows and a
// stdcall function's @<bytes> taken off, a C++ name demangled and shortened.
std::string sourceName(std::string_view symbol) {
  if (!symbol.empty() && symbol[0] == '_') symbol.remove_prefix(1);
  std::string name(symbol);
  // A stdcall function's size of arguments is the linker's, not the source's.
  const size_t at = name.rfind('@');
  if (at != std::string::npos && at > 0 && at + 1 < name.size() &&
      name.find_first_not_of("0123456789", at + 1) == std::string::npos) {
    name.resize(at);
  }
  if (name.compare(0, 2, "_Z") == 0) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) name = shortName(demangled);
    std::free(demangled);
  }
  return name;
}

// DWARF forms that a line table's header uses.
enum Form : uint64_t {
  FORM_DATA2 = 0x05,
  FORM_DATA4 = 0x06,
  FORM_DATA8 = 0x07,
  FORM_STRING = 0x08,
  FORM_BLOCK = 0x09,
  FORM_DATA1 = 0x0b,
  FORM_STRP = 0x0e,
  FORM_UDATA = 0x0f,
  FORM_DATA16 = 0x1e,
  FORM_LINE_STRP = 0x1f,
};
constexpr uint64_t kContentPath = 1;

struct EntryFormat {
  uint64_t content;
  uint64_t form;
};

// A value of a header entry: a text for the string forms, a number for the others.
struct EntryValue {
  std::string_view text;
  uint64_t number = 0;
};

EntryValue readForm(Reader& reader, uint64_t form, std::string_view lineStrings,
                    std::string_view strings) {
  EntryValue value;
  switch (form) {
    case FORM_STRING:
      value.text = reader.text();
      break;
    case FORM_LINE_STRP:
      value.text = textAt(lineStrings, reader.u32());
      break;
    case FORM_STRP:
      value.text = textAt(strings, reader.u32());
      break;
    case FORM_UDATA:
      value.number = reader.uleb();
      break;
    case FORM_DATA1:
      value.number = reader.u8();
      break;
    case FORM_DATA2:
      value.number = reader.u16();
      break;
    case FORM_DATA4:
      value.number = reader.u32();
      break;
    case FORM_DATA8:
      value.number = reader.fixed(8);
      break;
    case FORM_DATA16:
      reader.skip(16);
      break;
    case FORM_BLOCK:
      reader.skip(reader.uleb());
      break;
    default:
      reader.fail();  // a form this reader does not know: the table cannot be read on
  }
  return value;
}

// The entries of a version 5 header's directory or file table: each entry's path (the file's
// own name, its directory not needed for a report).
std::vector<std::string> readEntries(Reader& reader, std::string_view lineStrings,
                                     std::string_view strings) {
  std::vector<EntryFormat> formats(reader.u8());
  for (EntryFormat& format : formats) format = {reader.uleb(), reader.uleb()};
  const uint64_t count = reader.uleb();
  std::vector<std::string> paths;
  for (uint64_t entry = 0; entry < count && reader.ok(); ++entry) {
    std::string path;
    for (const EntryFormat& format : formats) {
      const EntryValue value = readForm(reader, format.form, lineStrings, strings);
      if (format.content == kContentPath) path = std::string(value.text);
    }
    paths.push_back(std::string(baseName(path)));
  }
  return paths;
}

}  // namespace

SourceMap::SourceMap(std::string_view image) {
  Sections sections;
  if (!readSections(image, sections)) return;
  imageBase_ = sections.layout.imageBase;
  readSymbols(image);
  readLines(image);
}

void SourceMap::readSymbols(std::string_view image) {
  Sections sections;
  if (!readSections(image, sections) || sections.layout.symbolTable == 0 ||
      sections.layout.symbolCount > kMostSymbols) {
    return;
  }
  const std::vector<SectionHeader>& headers = sections.layout.sections;
  Reader reader(image, sections.layout.symbolTable);
  for (uint32_t index = 0; index < sections.layout.symbolCount && reader.ok(); ++index) {
    const size_t at = reader.at();
    const uint32_t zeros = reader.u32();
    const uint32_t nameOffset = reader.u32();
    const uint32_t value = reader.u32();
    const auto section = static_cast<int16_t>(reader.u16());
    const uint16_t type = reader.u16();
    const uint8_t storage = reader.u8();
    const uint8_t auxiliary = reader.u8();
    reader.skip(uint64_t{auxiliary} * kSymbolSize);
    index += auxiliary;
    if (!reader.ok() || type != kFunctionType || (storage != kExternal && storage != kStatic) ||
        section <= 0 || static_cast<size_t>(section) > headers.size()) {
      continue;
    }
    const std::string_view name = zeros != 0 ? image.substr(at, strnlen(image.data() + at, 8))
                                             : textAt(sections.strings, nameOffset);
    const SectionHeader& holder = headers[static_cast<size_t>(section) - 1];
    functions_.push_back({holder.virtualAddress + value,
                          holder.virtualAddress + std::max(holder.virtualSize, value),
                          sourceName(name)});
  }
  std::sort(functions_.begin(), functions_.end(),
            [](const Function& a, const Function& b) { return a.begin < b.begin; });
  // A function ends where the next one starts, within its section.
  for (size_t index = 0; index + 1 < functions_.size(); ++index) {
    Function& function = functions_[index];
    function.end = std::min(function.end, std::max(function.begin, functions_[index + 1].begin));
  }
}

void SourceMap::readLines(std::string_view image) {
  Sections sections;
  if (!readSections(image, sections)) return;
  const std::string_view lines = sections.find(".debug_line");
  const std::string_view lineStrings = sections.find(".debug_line_str");
  const std::string_view strings = sections.find(".debug_str");
  std::vector<Row> rows;
  Reader units(lines);
  while (!units.atEnd() && units.ok()) {
    const uint32_t length = units.u32();
    if (length == 0xFFFFFFFF || !units.ok()) break;  // 64-bit DWARF: not made for 32-bit images
    const size_t unitEnd = units.at() + length;
    if (unitEnd > lines.size()) break;
    Reader unit(lines.substr(0, unitEnd), units.at());
    units.skip(length);
    const uint16_t version = unit.u16();
    if (version < 2 || version > 5) continue;
    if (version >= 5) {
      const uint8_t addressSize = unit.u8();
      unit.u8();  // segment selector size
      if (addressSize != 4) continue;
    }
    const uint32_t headerLength = unit.u32();
    const size_t programAt = unit.at() + headerLength;
    const uint8_t minimumLength = unit.u8();
    if (version >= 4) unit.u8();  // operations per instruction: 1 on x86
    unit.u8();                    // is_stmt's default: every row counts here
    const auto lineBase = static_cast<int8_t>(unit.u8());
    const uint8_t lineRange = unit.u8();
    const uint8_t opcodeBase = unit.u8();
    if (lineRange == 0 || opcodeBase == 0) continue;
    std::vector<uint8_t> argumentCounts(opcodeBase, 0);
    for (uint8_t opcode = 1; opcode < opcodeBase; ++opcode) argumentCounts[opcode] = unit.u8();
    // The unit's files, as this table's file register numbers them (from 1 before version 5).
    std::vector<std::string> unitFiles;
    if (version >= 5) {
      readEntries(unit, lineStrings, strings);  // the directories
      unitFiles = readEntries(unit, lineStrings, strings);
    } else {
      for (std::string_view directory = unit.text(); unit.ok() && !directory.empty();) {
        directory = unit.text();
      }
      unitFiles.emplace_back();
      for (std::string_view name = unit.text(); unit.ok() && !name.empty(); name = unit.text()) {
        unit.uleb();  // directory
        unit.uleb();  // time
        unit.uleb();  // length
        unitFiles.push_back(std::string(baseName(name)));
      }
    }
    if (!unit.ok()) continue;
    const uint32_t firstFile = static_cast<uint32_t>(files_.size());
    files_.insert(files_.end(), unitFiles.begin(), unitFiles.end());
    Reader program(lines.substr(0, unitEnd), programAt);

    uint64_t address = 0;
    uint64_t file = 1;
    int64_t line = 1;
    std::vector<Row> sequence;
    auto emit = [&](bool ends) {
      if (file < unitFiles.size() && line > 0 && address >= imageBase_ &&
          address - imageBase_ <= UINT32_MAX) {
        sequence.push_back({static_cast<uint32_t>(address - imageBase_),
                            firstFile + static_cast<uint32_t>(file), static_cast<unsigned>(line),
                            ends});
      }
    };
    auto reset = [&] {
      // A sequence whose start lies below the image (a function the linker dropped, at 0)
      // is left out whole.
      if (!sequence.empty() && sequence.back().endsSequence && rows.size() < kMostRows) {
        rows.insert(rows.end(), sequence.begin(), sequence.end());
      }
      sequence.clear();
      address = 0;
      file = 1;
      line = 1;
    };
    while (!program.atEnd() && program.ok()) {
      const uint8_t opcode = program.u8();
      if (opcode >= opcodeBase) {
        const unsigned adjusted = opcode - opcodeBase;
        address += uint64_t{adjusted / lineRange} * minimumLength;
        line += lineBase + static_cast<int>(adjusted % lineRange);
        emit(false);
        continue;
      }
      switch (opcode) {
        case 0: {
          const uint64_t size = program.uleb();
          const size_t end = program.at() + static_cast<size_t>(size);
          const uint8_t extended = size != 0 ? program.u8() : 0;
          if (extended == 1) {
            emit(true);
            reset();
          } else if (extended == 2 && size == 5) {
            address = program.u32();
          }
          if (end > program.at()) program.skip(end - program.at());
          break;
        }
        case 1:
          emit(false);
          break;
        case 2:
          address += program.uleb() * minimumLength;
          break;
        case 3:
          line += program.sleb();
          break;
        case 4:
          file = program.uleb();
          break;
        case 8:
          address += uint64_t{(255u - opcodeBase) / lineRange} * minimumLength;
          break;
        case 9:
          address += program.u16();
          break;
        default:
          for (uint8_t argument = 0; argument < argumentCounts[opcode]; ++argument) {
            program.uleb();
          }
      }
    }
  }
  // Sequences sorted by their starts, each kept whole.
  std::vector<std::pair<uint32_t, size_t>> starts;
  for (size_t index = 0; index < rows.size(); ++index) {
    if (index == 0 || rows[index - 1].endsSequence) starts.emplace_back(rows[index].offset, index);
  }
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  rows_.reserve(rows.size());
  for (const auto& start : starts) {
    for (size_t index = start.second; index < rows.size(); ++index) {
      rows_.push_back(rows[index]);
      if (rows[index].endsSequence) break;
    }
  }
  // A damaged table may step back inside a sequence: the search wants the rows in order.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.offset < b.offset; });
}

SourcePlace SourceMap::at(uint32_t offset, bool returnAddress) const {
  if (returnAddress && offset != 0) --offset;
  SourcePlace place;
  auto function =
      std::upper_bound(functions_.begin(), functions_.end(), offset,
                       [](uint32_t value, const Function& f) { return value < f.begin; });
  if (function != functions_.begin() && offset < std::prev(function)->end) {
    place.function = std::prev(function)->name;
  }
  // The last row at or before the offset, unless it ends its sequence (the offset lies past it).
  auto row = std::upper_bound(rows_.begin(), rows_.end(), offset,
                              [](uint32_t value, const Row& r) { return value < r.offset; });
  while (row != rows_.begin()) {
    --row;
    if (row->endsSequence) break;
    if (row->offset <= offset) {
      place.file = files_[row->file];
      place.line = row->line;
      break;
    }
  }
  return place;
}

bool readDebugLink(std::string_view image, std::string& name, uint32_t& crc) {
  Sections sections;
  if (!readSections(image, sections)) return false;
  const std::string_view link = sections.find(".gnu_debuglink");
  Reader reader(link);
  name = std::string(reader.text());
  // The CRC follows the name, on the next 4-byte boundary.
  reader.skip((4 - reader.at() % 4) % 4);
  crc = reader.u32();
  return reader.ok() && !name.empty();
}

uint32_t debugLinkCrc(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

SourceMap pluginSourceMap(std::string_view image, const ReadBeside& readBeside) {
  SourceMap own(image);
  std::string name;
  uint32_t crc = 0;
  if (!own.empty() || !readDebugLink(image, name, crc)) return own;
  for (const std::string& candidate : {name, ".debug/" + name}) {
    std::string bytes;
    if (readBeside(candidate, bytes) && debugLinkCrc(bytes) == crc) return SourceMap(bytes);
  }
  return own;
}

std::string sourceSuffix(const SourcePlace& place) {
  std::string where =
      place.file.empty() ? std::string() : place.file + ":" + std::to_string(place.line);
  if (place.function.empty()) return where.empty() ? std::string() : " (" + where + ")";
  return " (" + place.function + (where.empty() ? "" : ", " + where) + ")";
}
