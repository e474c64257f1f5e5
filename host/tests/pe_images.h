// Tiny PE images for the probe's tests and for the files the end-to-end tests load: headers,
// one section holding the import table, nothing to run.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host/pe_probe.h"

/// What a test image is made of; the defaults give a 32-bit x86 DLL.
struct TestImage {
  uint16_t machine = PE_MACHINE_I386;
  uint16_t magic = PE_MAGIC_PE32;
  uint16_t characteristics = PE_FILE_DLL | 0x0102;  ///< DLL, 32-bit machine, executable
  std::vector<std::string> imports = {"KERNEL32.dll"};
};

constexpr uint32_t kTestPeOffset = 64;
constexpr uint32_t kTestCoffOffset = kTestPeOffset + 4;
constexpr uint32_t kTestOptionalOffset = kTestCoffOffset + sizeof(CoffHeader);
constexpr uint32_t kTestSectionOffset = kTestOptionalOffset + sizeof(OptionalHeader32);
constexpr uint32_t kTestRawData = 0x200;   ///< the section's place in the file
constexpr uint32_t kTestAddress = 0x1000;  ///< and in the image
constexpr uint32_t kTestSectionSize = 0x200;

template <typename Record>
void putRecord(std::string& bytes, uint32_t offset, const Record& record) {
  std::memcpy(&bytes[offset], &record, sizeof record);
}

/// The bytes of a whole test image: 0x400 bytes, the import table at the section's start and
/// the DLL names after it.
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
  const auto tableSize =
      static_cast<uint32_t>((options.imports.size() + 1) * sizeof(ImportDescriptor));
  optional.dataDirectory[PE_DIRECTORY_IMPORT] = {kTestAddress, tableSize};
  putRecord(bytes, kTestOptionalOffset, optional);
  SectionHeader section{};
  std::memcpy(section.name, ".idata", 6);
  section.virtualSize = kTestSectionSize;
  section.virtualAddress = kTestAddress;
  section.sizeOfRawData = kTestSectionSize;
  section.pointerToRawData = kTestRawData;
  section.characteristics = 0xC0000040;  // initialised data, read, write
  putRecord(bytes, kTestSectionOffset, section);
  uint32_t name = tableSize;
  for (size_t index = 0; index < options.imports.size(); ++index) {
    ImportDescriptor descriptor{};
    descriptor.name = kTestAddress + name;
    descriptor.firstThunk = kTestAddress + kTestSectionSize - 4;  // an empty thunk list
    putRecord(bytes, kTestRawData + static_cast<uint32_t>(index * sizeof descriptor), descriptor);
    std::memcpy(&bytes[kTestRawData + name], options.imports[index].c_str(),
                options.imports[index].size() + 1);
    name += static_cast<uint32_t>(options.imports[index].size() + 1);
  }
  return bytes;
}
