#include "host/pe_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/tests/pe_images.h"

namespace {

template <typename Record>
void patch(std::string& bytes, uint32_t offset, const Record& value) {
  putRecord(bytes, offset, value);
}

TestImage withMachine(uint16_t machine, uint16_t magic) {
  TestImage options;
  options.machine = machine;
  options.magic = magic;
  return options;
}

struct ProbeCase {
  const char* what;
  std::function<std::string()> bytes;
  PeImage::Kind kind;
  uint64_t needed;  // for TRUNCATED
  const char* described;
};

const uint32_t kCharacteristics = kTestCoffOffset + offsetof(CoffHeader, characteristics);
const uint32_t kOptionalSize = kTestCoffOffset + offsetof(CoffHeader, sizeOfOptionalHeader);
const uint32_t kSections = kTestCoffOffset + offsetof(CoffHeader, numberOfSections);

const ProbeCase kCases[] = {
    {"a good DLL", [] { return testImage(); }, PeImage::DLL32, 0, "a 32-bit Windows DLL"},
    {"an empty file", [] { return std::string(); }, PeImage::EMPTY, 0, "empty file"},
    {"a text file", [] { return std::string("contact ala 1 100\n"); }, PeImage::NOT_PE, 0,
     "not a PE file"},
    {"one byte M", [] { return std::string("M"); }, PeImage::NOT_PE, 0, "not a PE file"},
    {"MZ alone", [] { return std::string("MZ"); }, PeImage::TRUNCATED, 64,
     "a truncated PE file: its headers and sections need 64 bytes, the file has 2"},
    {"cut inside the COFF header", [] { return testImage().substr(0, 80); }, PeImage::TRUNCATED, 88,
     "need 88 bytes, the file has 80"},
    {"cut inside the optional header", [] { return testImage().substr(0, 300); },
     PeImage::TRUNCATED, kTestSectionOffset, "need 312 bytes, the file has 300"},
    {"cut inside the section table", [] { return testImage().substr(0, 330); }, PeImage::TRUNCATED,
     kTestRawData, "need 512 bytes, the file has 330"},
    {"cut inside the section", [] { return testImage().substr(0, kTestRawData + 16); },
     PeImage::TRUNCATED, kTestRawData + kTestSectionSize, "need 1024 bytes, the file has 528"},
    {"the PE header past the end",
     [] {
       std::string bytes = testImage().substr(0, 64);
       patch(bytes, offsetof(DosHeader, peOffset), uint32_t{0x7FFFFFF0});
       return bytes;
     },
     PeImage::TRUNCATED, 0x7FFFFFF4, "need 2147483636 bytes"},
    {"an MS-DOS program",
     [] {
       std::string bytes = testImage();
       bytes.replace(kTestPeOffset, 4, std::string("NE\0\0", 4));
       return bytes;
     },
     PeImage::NOT_PE, 0, "not a PE file"},
    {"x64", [] { return testImage(withMachine(PE_MACHINE_AMD64, PE_MAGIC_PE64)); }, PeImage::WIN64,
     0, "a 64-bit DLL (x64); the host, like the messenger, is 32-bit"},
    {"ARM64", [] { return testImage(withMachine(PE_MACHINE_ARM64, PE_MAGIC_PE64)); },
     PeImage::WIN64, 0, "a 64-bit DLL (ARM64)"},
    {"PE32+ marked i386", [] { return testImage(withMachine(PE_MACHINE_I386, PE_MAGIC_PE64)); },
     PeImage::WIN64, 0, "a 64-bit DLL;"},
    {"32-bit ARM", [] { return testImage(withMachine(0x1C4, PE_MAGIC_PE32)); },
     PeImage::OTHER_MACHINE, 0, "not a 32-bit Windows DLL: it is built for machine 0x01C4"},
    {"a ROM image magic", [] { return testImage(withMachine(PE_MACHINE_I386, 0x107)); },
     PeImage::NOT_PE, 0, "not a PE file"},
    {"a program",
     [] {
       std::string bytes = testImage();
       patch(bytes, kCharacteristics, uint16_t{0x0102});
       return bytes;
     },
     PeImage::PROGRAM, 0, "not a 32-bit Windows DLL: a program (.exe)"},
    {"no optional header",
     [] {
       std::string bytes = testImage();
       patch(bytes, kOptionalSize, uint16_t{0});
       return bytes;
     },
     PeImage::TRUNCATED, kTestOptionalOffset + 2, "a truncated PE file"},
    {"an optional header longer than the file",
     [] {
       std::string bytes = testImage();
       patch(bytes, kOptionalSize, uint16_t{0xFFFF});
       return bytes;
     },
     PeImage::TRUNCATED, kTestOptionalOffset + 0xFFFF, "a truncated PE file"},
    {"more sections than the file holds",
     [] {
       std::string bytes = testImage();
       patch(bytes, kSections, uint16_t{0xFFFF});
       return bytes;
     },
     PeImage::TRUNCATED, kTestSectionOffset + 0xFFFFull * sizeof(SectionHeader),
     "a truncated PE file"},
};

// Each kind of file that cannot be a plug-in is told apart from the others by its headers,
// with the bytes a truncated file lacks; a good DLL passes.
TEST(PeProbe, TellsWhatAFileIs) {
  for (const ProbeCase& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string bytes = row.bytes();
    const PeImage image = probeImage(bytes, bytes.size());
    EXPECT_EQ(image.kind, row.kind);
    if (row.kind == PeImage::TRUNCATED) {
      EXPECT_EQ(image.needed, row.needed);
    }
    EXPECT_NE(describeImage(image).find(row.described), std::string::npos) << describeImage(image);
  }
}

// A file read only in part is judged by its real size: sections past the part read are
// checked against the file, not against the bytes at hand.
TEST(PeProbe, JudgesAPartByTheWholeFileSize) {
  const std::string bytes = testImage();
  EXPECT_EQ(probeImage(bytes.substr(0, kTestRawData), bytes.size()).kind, PeImage::DLL32);
  EXPECT_EQ(probeImage(bytes.substr(0, kTestRawData), kTestRawData).kind, PeImage::TRUNCATED);
}

// The DLLs a plug-in needs are read from its import table, in order; a table or a name that
// lies outside the file is skipped, never read past the end.
TEST(PeProbe, ReadsTheImportedDlls) {
  TestImage options;
  options.imports = {"KERNEL32.dll", "wyc_gone.dll", "msvcrt.dll"};
  const std::string bytes = testImage(options);
  EXPECT_EQ(importedDlls(bytes),
            (std::vector<std::string>{"KERNEL32.dll", "wyc_gone.dll", "msvcrt.dll"}));

  options.imports = {};
  EXPECT_TRUE(importedDlls(testImage(options)).empty());

  const uint32_t directory = kTestOptionalOffset + offsetof(OptionalHeader32, dataDirectory) +
                             PE_DIRECTORY_IMPORT * sizeof(DataDirectory);
  std::string outside = bytes;
  patch(outside, directory, uint32_t{0x5000});  // no section holds it
  EXPECT_TRUE(importedDlls(outside).empty());

  std::string badName = bytes;  // the second name points past the section
  patch(badName,
        kTestRawData +
            static_cast<uint32_t>(sizeof(ImportDescriptor) + offsetof(ImportDescriptor, name)),
        uint32_t{kTestAddress + 0x900});
  EXPECT_EQ(importedDlls(badName), (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));

  std::string unterminated = bytes;  // the last name runs to the end of the file
  const size_t last = unterminated.find("msvcrt.dll");
  unterminated.replace(last, std::string::npos, unterminated.size() - last, 'x');
  EXPECT_EQ(importedDlls(unterminated), (std::vector<std::string>{"KERNEL32.dll", "wyc_gone.dll"}));
  EXPECT_TRUE(importedDlls(bytes.substr(0, kTestRawData + 16)).empty());  // truncated
  EXPECT_TRUE(importedDlls("MZ").empty());
}

}  // namespace
