/*
 * Judges from a file's bytes whether it is a 32-bit DLL, words that verdict for a reader, and
 * lists the DLLs an image imports. Both probeImage and importedDlls go through readHeaders, which
 * fills a Headers record and stops at the first check that fails. The import list then relies on
 * the section table read there to turn image addresses into file offsets. Nothing is loaded or
 * run, and offsets are checked in 64 bits before bytes are read.
 */
#include "host/pe_probe.h"

#include <cstdio>
#include <cstring>

namespace {

// Import tables longer than this are not read on: no plug-in imports from so many DLLs.
constexpr size_t kMostImports = 1024;

// A record of type Record copied out of bytes at offset; false when it does not fit.
template <typename Record>
bool readAt(std::string_view bytes, uint64_t offset, Record& record) {
  // The offset is compared first so that the subtraction cannot wrap: with 10 bytes and offset 8,
  // 2 are left and a 4-byte record is refused.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return true;
}

// The headers of a 32-bit image, as far as the loader's first checks read them.
struct Headers {
  PeImage image;
  CoffHeader coff{};
  OptionalHeader32 optional{};
  std::vector<SectionHeader> sections;
};

// The size recorded is what the failing check asked for, so the whole file may need more. With
// peOffset 128 and 100 bytes at hand, it is 132, the end of the signature.
PeImage::Kind truncated(Headers& headers, uint64_t needed) {
  headers.image.needed = needed;
  return headers.image.kind = PeImage::TRUNCATED;
}

PeImage::Kind readHeaders(std::string_view bytes, uint64_t fileSize, Headers& headers) {
  PeImage& image = headers.image;
  image.size = fileSize;
  if (fileSize == 0) return image.kind = PeImage::EMPTY;
  // A single byte is already no PE file; truncation is reported only once the MZ mark has been
  // seen.
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return image.kind = PeImage::NOT_PE;
  DosHeader dos;
  if (!readAt(bytes, 0, dos)) return truncated(headers, sizeof dos);
  const uint64_t peOffset = dos.peOffset;
  uint32_t signature = 0;
  if (!readAt(bytes, peOffset, signature)) return truncated(headers, peOffset + sizeof signature);
  if (signature != PE_SIGNATURE) return image.kind = PeImage::NOT_PE;
  const uint64_t coffOffset = peOffset + sizeof signature;
  if (!readAt(bytes, coffOffset, headers.coff)) {
    return truncated(headers, coffOffset + sizeof headers.coff);
  }
  image.machine = headers.coff.machine;
  const uint64_t optionalOffset = coffOffset + sizeof headers.coff;
  uint16_t magic = 0;
  if (headers.coff.sizeOfOptionalHeader < sizeof magic || !readAt(bytes, optionalOffset, magic)) {
    return truncated(headers, optionalOffset + sizeof magic);
  }
  // Either the magic or the machine is enough. This must come before the x86 test below, which
  // would call an x64 image OTHER_MACHINE.
  if (magic == PE_MAGIC_PE64 || image.machine == PE_MACHINE_AMD64 ||
      image.machine == PE_MACHINE_ARM64 || image.machine == PE_MACHINE_IA64) {
    return image.kind = PeImage::WIN64;
  }
  if (image.machine != PE_MACHINE_I386) return image.kind = PeImage::OTHER_MACHINE;
  if (magic != PE_MAGIC_PE32) return image.kind = PeImage::NOT_PE;
  // A shorter optional header leaves the rest of the record (the later data directories) zero.
  const uint64_t optionalSize = headers.coff.sizeOfOptionalHeader;
  const size_t copied =
      optionalSize < sizeof headers.optional ? optionalSize : sizeof headers.optional;
  // The subtraction cannot wrap, since reading the magic has shown that optionalOffset lies within
  // bytes.
  if (bytes.size() - optionalOffset < optionalSize) {
    return truncated(headers, optionalOffset + optionalSize);
  }
  std::memcpy(&headers.optional, bytes.data() + optionalOffset, copied);
  // The section table follows the declared size of the optional header, not the size of the
  // record, which may be shorter or longer.
  const uint64_t sectionsOffset = optionalOffset + optionalSize;
  const uint64_t sectionsEnd =
      sectionsOffset + uint64_t{headers.coff.numberOfSections} * sizeof(SectionHeader);
  uint64_t needed =
      sectionsEnd > headers.optional.sizeOfHeaders ? sectionsEnd : headers.optional.sizeOfHeaders;
  if (sectionsEnd > bytes.size()) return truncated(headers, needed);
  headers.sections.resize(headers.coff.numberOfSections);
  for (size_t index = 0; index < headers.sections.size(); ++index) {
    SectionHeader& section = headers.sections[index];
    readAt(bytes, sectionsOffset + index * sizeof section, section);
    // A section without raw data takes no room in the file, so its pointer is not counted. For one
    // at 0x400 with 0x200 bytes, the file must reach 0x600, or 1536 bytes.
    if (section.sizeOfRawData != 0) {
      const uint64_t end = uint64_t{section.pointerToRawData} + section.sizeOfRawData;
      if (end > needed) needed = end;
    }
  }
  // Section data is measured against fileSize, not bytes, so a caller may pass just the start of a
  // file if it covers the section table.
  if (needed > fileSize) return truncated(headers, needed);
  if ((headers.coff.characteristics & PE_FILE_DLL) == 0) return image.kind = PeImage::PROGRAM;
  return image.kind = PeImage::DLL32;
}

// Where an address of the image lies in the file; false when no section holds it.
bool fileOffset(const std::vector<SectionHeader>& sections, uint32_t address, uint64_t& offset) {
  for (const SectionHeader& section : sections) {
    // The larger size decides which section owns the address. With virtualAddress 0x1000,
    // virtualSize 0x300 and 0x200 raw bytes at 0x400, address 0x1010 gives offset 0x410, while
    // 0x1250 is owned but has no offset.
    const uint32_t size =
        section.virtualSize > section.sizeOfRawData ? section.virtualSize : section.sizeOfRawData;
    if (address >= section.virtualAddress && address - section.virtualAddress < size) {
      const uint32_t into = address - section.virtualAddress;
      if (into >= section.sizeOfRawData) return false;  // in the part the loader zero-fills
      offset = uint64_t{section.pointerToRawData} + into;
      return true;
    }
  }
  return false;
}

const char* machineName(uint16_t machine) {
  switch (machine) {
    case PE_MACHINE_AMD64:
      return "x64";
    case PE_MACHINE_ARM64:
      return "ARM64";
    case PE_MACHINE_IA64:
      return "Itanium";
    default:
      return nullptr;
  }
}

std::string hexMachine(uint16_t machine) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(machine));
  return text;
}

}  // namespace

PeImage probeImage(std::string_view bytes, uint64_t fileSize) {
  Headers headers;
  // The verdict is also kept in headers.image.kind, so the returned value is not needed.
  readHeaders(bytes, fileSize, headers);
  return headers.image;
}

std::string describeImage(const PeImage& image) {
  switch (image.kind) {
    case PeImage::DLL32:
      return "a 32-bit Windows DLL";
    case PeImage::EMPTY:
      return "empty file";
    case PeImage::NOT_PE:
      return "not a PE file, so no Windows DLL at all";
    case PeImage::TRUNCATED:
      return "a truncated PE file: its headers and sections need " + std::to_string(image.needed) +
             " bytes, the file has " + std::to_string(image.size);
    case PeImage::WIN64: {
      const char* name = machineName(image.machine);
      // The name can be null here, because the magic alone may have marked the image as 64-bit.
      return std::string("a 64-bit DLL") + (name != nullptr ? std::string(" (") + name + ")" : "") +
             "; the host, like the messenger, is 32-bit and loads 32-bit (x86) DLLs only";
    }
    case PeImage::OTHER_MACHINE:
      return "not a 32-bit Windows DLL: it is built for machine " + hexMachine(image.machine) +
             ", not x86 (" + hexMachine(PE_MACHINE_I386) + ")";
    case PeImage::PROGRAM:
      return "not a 32-bit Windows DLL: a program (.exe), not a DLL";
  }
  return "";
}

// Names come in table order, repeats included. An empty list can mean no imports, an unsuitable
// file or an unreadable table.
std::vector<std::string> importedDlls(std::string_view bytes) {
  std::vector<std::string> names;
  Headers headers;
  // Programs are accepted too, and bytes must be the whole file, as its length serves as the file
  // size.
  if (readHeaders(bytes, bytes.size(), headers) != PeImage::DLL32 &&
      headers.image.kind != PeImage::PROGRAM) {
    return names;
  }
  if (headers.optional.numberOfRvaAndSizes <= PE_DIRECTORY_IMPORT) return names;
  const DataDirectory directory = headers.optional.dataDirectory[PE_DIRECTORY_IMPORT];
  uint64_t at;
  if (directory.virtualAddress == 0 ||
      !fileOffset(headers.sections, directory.virtualAddress, at)) {
    return names;
  }
  for (size_t index = 0; index < kMostImports; ++index, at += sizeof(ImportDescriptor)) {
    ImportDescriptor descriptor;
    if (!readAt(bytes, at, descriptor)) break;
    // An empty descriptor ends the table; one whose name cannot be read is merely skipped.
    if (descriptor.name == 0 && descriptor.firstThunk == 0) break;
    uint64_t nameAt;
    if (!fileOffset(headers.sections, descriptor.name, nameAt)) continue;
    // The offset is within bytes, as substr requires: readHeaders found room for each section's
    // raw data, and fileOffset answers only inside it.
    const std::string_view rest = bytes.substr(nameAt);
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos || end == 0) continue;
    names.emplace_back(rest.substr(0, end));
  }
  return names;
}
