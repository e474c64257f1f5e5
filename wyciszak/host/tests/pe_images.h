// Tiny PE images for the probe's tests and for the files the end-to-end tests load: headers,
// one section holding the import table and the export table, nothing to run.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "wyciszak/host/pe/pe_probe.h"

/// One DLL a test image imports, with the functions: names, or "#7" for ordinal 7.
struct TestImport {
  TestImport(const char* dllName) : dll(dllName) {}  // NOLINT: a name alone is an import
  TestImport(std::string dllName, std::vector<std::string> named)
      : dll(std::move(dllName)), functions(std::move(named)) {}
  std::string dll;
  std::vector<std::string> functions;
};

/// What a test image is made of; the defaults give a 32-bit x86 DLL that exports nothing.
struct TestImage {
  uint16_t machine = PE_MACHINE_I386;
  uint16_t magic = PE_MAGIC_PE32;
  uint16_t characteristics = PE_FILE_DLL | 0x0102;  ///< DLL, 32-bit machine, executable
  std::vector<TestImport> imports = {"KERNEL32.dll"};
  /// One per ordinal from exportBase on: "name", "name=DLL.function" for a forwarder, "#" (or
  /// "#=DLL.function") for one without a name, "" for a gap; none: no export table.
  std::vector<std::string> exports;
  uint32_t exportBase = 1;
};

constexpr uint32_t kTestPeOffset = 64;
constexpr uint32_t kTestCoffOffset = kTestPeOffset + 4;
constexpr uint32_t kTestOptionalOffset = kTestCoffOffset + sizeof(CoffHeader);
constexpr uint32_t kTestSectionOffset = kTestOptionalOffset + sizeof(OptionalHeader32);
constexpr uint32_t kTestRawData = 0x200;   ///< the section's place in the file
constexpr uint32_t kTestAddress = 0x1000;  ///< and in the image
constexpr uint32_t kTestSectionSize = 0x200;
constexpr uint32_t kTestCode =
    kTestAddress + 0x10;  ///< what an export that is no forwarder points to

template <typename Record>
void putRecord(std::string& bytes, uint32_t offset, const Record& record) {
  std::memcpy(&bytes[offset], &record, sizeof record);
}

/// Fills the test image's one section from its start: each put answers the address it used.
class TestSection {
 public:
  explicit TestSection(std::string& bytes) : bytes_(bytes) {}
  template <typename Record>
  uint32_t put(const Record& record) {
    return place(&record, sizeof record);
  }
  uint32_t putText(const std::string& text) { return place(text.c_str(), text.size() + 1); }
  uint32_t reserve(size_t size) { return place(nullptr, size); }
  uint32_t next() const { return kTestAddress + used_; }
  void putAt(uint32_t address, const void* data, size_t size) {
    std::memcpy(&bytes_[kTestRawData + (address - kTestAddress)], data, size);
  }

 private:
  uint32_t place(const void* data, size_t size) {
    const uint32_t address = next();
    // The last 4 bytes stay zero: the empty thunk list of an import without functions.
    if (used_ + size > kTestSectionSize - 4) std::abort();
    if (data != nullptr) putAt(address, data, size);
    used_ += static_cast<uint32_t>(size);
    return address;
  }
  std::string& bytes_;
  uint32_t used_ = 0;
};

/// The export table of a test image, at the section's next address; the directory entry.
inline DataDirectory putTestExports(TestSection& section, const TestImage& options) {
  const auto count = static_cast<uint32_t>(options.exports.size());
  std::vector<uint32_t> names;
  std::vector<uint16_t> ordinals;
  const uint32_t start = section.next();
  const uint32_t directory = section.reserve(sizeof(ExportDirectory));
  const uint32_t functions = section.reserve(count * 4);
  for (uint32_t index = 0; index < count; ++index) {
    const std::string& entry = options.exports[index];
    const size_t equals = entry.find('=');
    uint32_t address = entry.empty() ? 0 : kTestCode;
    if (equals != std::string::npos) address = section.putText(entry.substr(equals + 1));
    section.putAt(functions + index * 4, &address, 4);
    const std::string name = entry.substr(0, equals);
    if (!name.empty() && name != "#") {
      names.push_back(section.putText(name));
      ordinals.push_back(static_cast<uint16_t>(index));
    }
  }
  ExportDirectory exports{};
  exports.name = section.putText("test.dll");
  exports.base = options.exportBase;
  exports.numberOfFunctions = count;
  exports.numberOfNames = static_cast<uint32_t>(names.size());
  exports.addressOfFunctions = functions;
  exports.addressOfNames = section.reserve(names.size() * 4);
  section.putAt(exports.addressOfNames, names.data(), names.size() * 4);
  exports.addressOfNameOrdinals = section.reserve(ordinals.size() * 2);
  section.putAt(exports.addressOfNameOrdinals, ordinals.data(), ordinals.size() * 2);
  section.putAt(directory, &exports, sizeof exports);
  return {start, section.next() - start};
}

/// The bytes of a whole test image: 0x400 bytes, the import table at the section's start, the
/// DLL names and the functions' lists after it, then the export table.
inline std::string testImage(const TestImage& options = {}) {
  std::string bytes(kTestRawData + kTestSectionSize, '\0');
  DosHeader dos{};
  dos.magic = PE_DOS_MAGIC;
  dos.peOffset = kTestPeOffset;
  putRecord(bytes, 0, dos);
  putRecord(bytes, kTestPeOffset, PE_SIGNATURE);
  CoffHeader coff{};
  coff.machine = options.machine;
  coff.numberOfSections = 1;
  coff.sizeOfOptionalHeader = sizeof(OptionalHeader32);
  coff.characteristics = options.characteristics;
  putRecord(bytes, kTestCoffOffset, coff);
  SectionHeader header{};
  std::memcpy(header.name, ".idata", 6);
  header.virtualSize = kTestSectionSize;
  header.virtualAddress = kTestAddress;
  header.sizeOfRawData = kTestSectionSize;
  header.pointerToRawData = kTestRawData;
  header.characteristics = 0xC0000040;  // initialised data, read, write
  putRecord(bytes, kTestSectionOffset, header);

  TestSection section(bytes);
  const auto tableSize =
      static_cast<uint32_t>((options.imports.size() + 1) * sizeof(ImportDescriptor));
  const uint32_t table = section.reserve(tableSize);
  for (size_t index = 0; index < options.imports.size(); ++index) {
    const TestImport& dll = options.imports[index];
    ImportDescriptor descriptor{};
    descriptor.name = section.putText(dll.dll);
    descriptor.firstThunk = kTestAddress + kTestSectionSize - 4;  // an empty thunk list
    if (!dll.functions.empty()) {
      std::vector<uint32_t> thunks;
      for (const std::string& function : dll.functions) {
        if (function[0] == '#') {
          thunks.push_back(PE_IMPORT_BY_ORDINAL |
                           static_cast<uint32_t>(std::stoul(function.substr(1))));
        } else {
          thunks.push_back(section.put(uint16_t{0}));  // the hint
          section.putText(function);
        }
      }
      thunks.push_back(0);
      descriptor.originalFirstThunk = section.reserve(thunks.size() * 4);
      section.putAt(descriptor.originalFirstThunk, thunks.data(), thunks.size() * 4);
      descriptor.firstThunk = descriptor.originalFirstThunk;
    }
    section.putAt(table + static_cast<uint32_t>(index * sizeof descriptor), &descriptor,
                  sizeof descriptor);
  }

  OptionalHeader32 optional{};
  optional.magic = options.magic;
  optional.imageBase = 0x10000000;
  optional.sectionAlignment = 0x1000;
  optional.fileAlignment = 0x200;
  optional.majorOperatingSystemVersion = 4;
  optional.majorSubsystemVersion = 4;
  optional.sizeOfImage = kTestAddress + 0x1000;
  optional.sizeOfHeaders = kTestRawData;
  optional.subsystem = 2;
  optional.numberOfRvaAndSizes = 16;
  optional.dataDirectory[PE_DIRECTORY_IMPORT] = {table, tableSize};
  if (!options.exports.empty()) {
    optional.dataDirectory[PE_DIRECTORY_EXPORT] = putTestExports(section, options);
  }
  putRecord(bytes, kTestOptionalOffset, optional);
  return bytes;
}

/// The start of a 16-bit Windows image: the MS-DOS header and the NE header, with flags
/// NE_LIBRARY for a DLL, 0 for a program.
inline std::string testNeImage(uint16_t flags, uint8_t targetSystem = NE_SYSTEM_WINDOWS) {
  std::string bytes(kTestPeOffset + sizeof(NeHeader), '\0');
  DosHeader dos{};
  dos.magic = PE_DOS_MAGIC;
  dos.peOffset = kTestPeOffset;
  putRecord(bytes, 0, dos);
  NeHeader ne{};
  ne.magic = NE_SIGNATURE;
  ne.flags = flags;
  ne.targetSystem = targetSystem;
  putRecord(bytes, kTestPeOffset, ne);
  return bytes;
}
