#include "wyciszak/host/pe/pe_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wyciszak/host/tests/pe_images.h"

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
       bytes.replace(kTestPeOffset, 4, "\x0E\x1F\xBA\x0E");  // the start of a DOS program
       return bytes;
     },
     PeImage::NOT_PE, 0, "not a PE file"},
    {"a 16-bit Windows DLL", [] { return testNeImage(NE_LIBRARY); }, PeImage::WIN16_DLL, 0,
     "a 16-bit Windows DLL (NE); the host, like the messenger, is 32-bit and loads 32-bit (x86) "
     "DLLs only"},
    {"a 16-bit Windows program", [] { return testNeImage(0); }, PeImage::WIN16_PROGRAM, 0,
     "a 16-bit Windows program (NE), not a DLL;"},
    {"a 16-bit OS/2 DLL", [] { return testNeImage(NE_LIBRARY, NE_SYSTEM_OS2); }, PeImage::WIN16_DLL,
     0, "a 16-bit OS/2 DLL (NE);"},
    {"a 16-bit DLL for no known system", [] { return testNeImage(NE_LIBRARY, 0); },
     PeImage::WIN16_DLL, 0, "a 16-bit DLL (NE);"},
    {"an NE header cut short", [] { return testNeImage(NE_LIBRARY).substr(0, kTestPeOffset + 20); },
     PeImage::TRUNCATED, kTestPeOffset + sizeof(NeHeader), "need 128 bytes, the file has 84"},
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

std::vector<std::string> dllNames(std::string_view bytes) {
  std::vector<std::string> names;
  for (const ImportedDll& dll : readImports(bytes)) names.push_back(dll.name);
  return names;
}

const uint32_t kImportDirectory = kTestOptionalOffset + offsetof(OptionalHeader32, dataDirectory) +
                                  PE_DIRECTORY_IMPORT * sizeof(DataDirectory);
const uint32_t kExportDirectory = kTestOptionalOffset + offsetof(OptionalHeader32, dataDirectory) +
                                  PE_DIRECTORY_EXPORT * sizeof(DataDirectory);

// The DLLs a plug-in needs are read from its import table, in order; a table or a name that
// lies outside the file is skipped, never read past the end.
TEST(PeProbe, ReadsTheImportedDlls) {
  TestImage options;
  options.imports = {"KERNEL32.dll", "wyc_gone.dll", "msvcrt.dll"};
  const std::string bytes = testImage(options);
  EXPECT_EQ(dllNames(bytes),
            (std::vector<std::string>{"KERNEL32.dll", "wyc_gone.dll", "msvcrt.dll"}));

  options.imports = {};
  EXPECT_TRUE(readImports(testImage(options)).empty());

  std::string outside = bytes;
  patch(outside, kImportDirectory, uint32_t{0x5000});  // no section holds it
  EXPECT_TRUE(readImports(outside).empty());

  std::string badName = bytes;  // the second name points past the section
  patch(badName,
        kTestRawData +
            static_cast<uint32_t>(sizeof(ImportDescriptor) + offsetof(ImportDescriptor, name)),
        uint32_t{kTestAddress + 0x900});
  EXPECT_EQ(dllNames(badName), (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));

  std::string unterminated = bytes;  // the last name runs to the end of the file
  const size_t last = unterminated.find("msvcrt.dll");
  unterminated.replace(last, std::string::npos, unterminated.size() - last, 'x');
  EXPECT_EQ(dllNames(unterminated), (std::vector<std::string>{"KERNEL32.dll", "wyc_gone.dll"}));
  EXPECT_TRUE(readImports(bytes.substr(0, kTestRawData + 16)).empty());  // truncated
  EXPECT_TRUE(readImports("MZ").empty());
}

std::vector<std::string> functionNames(const ImportedDll& dll) {
  std::vector<std::string> names;
  for (const ImportedFunction& function : dll.functions) {
    names.push_back(function.byOrdinal ? "#" + std::to_string(function.ordinal) : function.name);
  }
  return names;
}

// The functions of each DLL are read by name and by ordinal, from the lookup table; a name
// outside the file is left out, and a list bound to addresses is not read as names.
TEST(PeProbe, ReadsTheImportedFunctions) {
  TestImage options;
  options.imports = {{"KERNEL32.dll", {"ExitProcess", "#12", "Sleep"}},
                     {"msvcrt.dll", {"#65535", "malloc"}}};
  const std::string bytes = testImage(options);
  std::vector<ImportedDll> dlls = readImports(bytes);
  ASSERT_EQ(dlls.size(), 2u);
  EXPECT_EQ(functionNames(dlls[0]), (std::vector<std::string>{"ExitProcess", "#12", "Sleep"}));
  EXPECT_EQ(functionNames(dlls[1]), (std::vector<std::string>{"#65535", "malloc"}));

  ImportDescriptor first;
  std::memcpy(&first, bytes.data() + kTestRawData, sizeof first);
  const uint32_t thunks = kTestRawData + (first.originalFirstThunk - kTestAddress);
  std::string outside = bytes;  // the first name lies past the section
  patch(outside, thunks, uint32_t{kTestAddress + 0x900});
  EXPECT_EQ(functionNames(readImports(outside)[0]), (std::vector<std::string>{"#12", "Sleep"}));

  std::string bound = bytes;  // no lookup table, and the address table bound already
  patch(bound, kTestRawData + offsetof(ImportDescriptor, originalFirstThunk), uint32_t{0});
  patch(bound, kTestRawData + offsetof(ImportDescriptor, timeDateStamp), uint32_t{0xFFFFFFFF});
  EXPECT_TRUE(readImports(bound)[0].functions.empty());
  std::string unbound = bound;  // no lookup table: the address table holds the names yet
  patch(unbound, kTestRawData + offsetof(ImportDescriptor, timeDateStamp), uint32_t{0});
  EXPECT_EQ(functionNames(readImports(unbound)[0]),
            (std::vector<std::string>{"ExitProcess", "#12", "Sleep"}));

  std::string endless = bytes;  // the list runs to the end of the section, unterminated
  patch(endless, kTestRawData + offsetof(ImportDescriptor, originalFirstThunk),
        uint32_t{kTestAddress + kTestSectionSize - 8});
  patch(endless, kTestRawData + kTestSectionSize - 8, uint64_t{0x8000000280000001});
  EXPECT_EQ(functionNames(readImports(endless)[0]), (std::vector<std::string>{"#1", "#2"}));
}

ImportedFunction named(const char* name) { return {name, 0, false}; }
ImportedFunction ordinal(uint16_t number) { return {"", number, true}; }

// Exports are found by name and by ordinal from the table's base, a forwarder with its text;
// a gap, an ordinal outside the table and an unknown name are not exported.
TEST(PeProbe, ReadsTheExportTable) {
  TestImage options;
  options.exportBase = 5;
  options.exports = {"wycA", "", "#", "wycForward=OTHER.wycB", "#=OTHER.#7"};
  const ExportTable table = readExports(testImage(options));
  ASSERT_TRUE(table.readable);
  EXPECT_EQ(table.base, 5u);
  const Export* found = findExport(table, named("wycA"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->address, kTestCode);
  EXPECT_EQ(found->forwarder, "");
  EXPECT_EQ(findExport(table, ordinal(5)), found);
  EXPECT_EQ(findExport(table, ordinal(6)), nullptr);  // the gap
  EXPECT_NE(findExport(table, ordinal(7)), nullptr);  // no name
  ASSERT_NE(findExport(table, named("wycForward")), nullptr);
  EXPECT_EQ(findExport(table, named("wycForward"))->forwarder, "OTHER.wycB");
  ASSERT_NE(findExport(table, ordinal(9)), nullptr);
  EXPECT_EQ(findExport(table, ordinal(9))->forwarder, "OTHER.#7");
  EXPECT_EQ(findExport(table, ordinal(4)), nullptr);   // below the base
  EXPECT_EQ(findExport(table, ordinal(10)), nullptr);  // past the end
  EXPECT_EQ(findExport(table, named("wyca")), nullptr);
  EXPECT_EQ(findExport(table, named("")), nullptr);

  const ExportTable none = readExports(testImage());
  EXPECT_TRUE(none.readable);
  EXPECT_EQ(findExport(none, ordinal(1)), nullptr);
  EXPECT_FALSE(readExports("MZ").readable);
}

// An export table that lies outside the file, or claims more entries than it can hold, is
// not read (so nothing is judged by it), never read past the end; a name whose index lies
// past the addresses exports nothing.
TEST(PeProbe, RefusesABrokenExportTable) {
  TestImage options;
  options.exports = {"wycA", "wycB"};
  const std::string bytes = testImage(options);
  DataDirectory directory;
  std::memcpy(&directory, bytes.data() + kExportDirectory, sizeof directory);
  const uint32_t record = kTestRawData + (directory.virtualAddress - kTestAddress);
  struct Break {
    const char* what;
    uint32_t offset;
    uint32_t value;
  };
  const Break kBreaks[] = {
      {"the directory outside every section", kExportDirectory, 0x5000},
      {"the directory at the last bytes", kExportDirectory, kTestAddress + kTestSectionSize - 8},
      {"the addresses outside", record + offsetof(ExportDirectory, addressOfFunctions), 0x5000},
      {"the names outside", record + offsetof(ExportDirectory, addressOfNames), 0x5000},
      {"the indexes outside", record + offsetof(ExportDirectory, addressOfNameOrdinals), 0x5000},
      {"too many functions", record + offsetof(ExportDirectory, numberOfFunctions), 0xFFFFFFFF},
      {"too many names", record + offsetof(ExportDirectory, numberOfNames), 0xFFFFFFFF},
      {"more functions than the section holds",
       record + offsetof(ExportDirectory, numberOfFunctions), 0x1000},
  };
  for (const Break& row : kBreaks) {
    SCOPED_TRACE(row.what);
    std::string broken = bytes;
    patch(broken, row.offset, row.value);
    EXPECT_FALSE(readExports(broken).readable);
  }
  ExportDirectory exports;
  std::memcpy(&exports, bytes.data() + record, sizeof exports);
  std::string pastEnd = bytes;
  patch(pastEnd, kTestRawData + (exports.addressOfNameOrdinals - kTestAddress), uint16_t{2});
  const ExportTable table = readExports(pastEnd);
  ASSERT_TRUE(table.readable);
  EXPECT_EQ(findExport(table, named("wycA")), nullptr);
  EXPECT_NE(findExport(table, named("wycB")), nullptr);
}

// Whatever a file holds, reading its imports and exports stays inside it: every cut of a
// full image, and every 32-bit field of it set to values that point far away (the sanitizer
// builds catch a read past the end).
TEST(PeProbe, ReadsAnyFileWithinItsBounds) {
  TestImage options;
  options.imports = {{"KERNEL32.dll", {"ExitProcess", "#12"}}, "msvcrt.dll"};
  options.exports = {"wycA", "", "wycForward=OTHER.wycB"};
  const std::string bytes = testImage(options);
  size_t read = 0;
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const std::string cut = bytes.substr(0, length);
    read += readImports(cut).size() + readExports(cut).functions.size();
  }
  for (uint32_t offset = 0; offset + 4 <= bytes.size(); offset += 2) {
    for (const uint32_t value :
         {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, kTestAddress + kTestSectionSize - 1}) {
      std::string broken = bytes;
      patch(broken, offset, value);
      read += readImports(broken).size() + readExports(broken).functions.size();
    }
  }
  EXPECT_GT(read, 0u);
}

struct ForwarderCase {
  const char* text;
  bool splits;
  const char* dll;
  const char* function;  // "#n" for an ordinal
};

// A forwarder names a DLL up to its last dot and a function or an ordinal after it; a text
// without both, or with an ordinal that is no 16-bit number, names nothing.
TEST(PeProbe, SplitsAForwarder) {
  const ForwarderCase kForwarders[] = {
      {"NTDLL.RtlFreeHeap", true, "NTDLL.dll", "RtlFreeHeap"},
      {"wyc_forward_target._IMessageProc@4", true, "wyc_forward_target.dll", "_IMessageProc@4"},
      {"api-ms-win-core-x-l1-1-0.Sleep", true, "api-ms-win-core-x-l1-1-0.dll", "Sleep"},
      {"my.lib.Function", true, "my.lib.dll", "Function"},
      {"KERNEL32.#12", true, "KERNEL32.dll", "#12"},
      {"KERNEL32.#65535", true, "KERNEL32.dll", "#65535"},
      {"KERNEL32.#65536", false, "", ""},
      {"KERNEL32.#99999999999999999999", false, "", ""},
      {"KERNEL32.#", false, "", ""},
      {"KERNEL32.#1x", false, "", ""},
      {"KERNEL32.", false, "", ""},
      {".Sleep", false, "", ""},
      {"Sleep", false, "", ""},
      {"", false, "", ""},
  };
  for (const ForwarderCase& row : kForwarders) {
    SCOPED_TRACE(row.text);
    std::string dll;
    ImportedFunction function;
    ASSERT_EQ(splitForwarder(row.text, dll, function), row.splits);
    if (!row.splits) continue;
    EXPECT_EQ(dll, row.dll);
    EXPECT_EQ(function.byOrdinal ? "#" + std::to_string(function.ordinal) : function.name,
              row.function);
  }
}

// A fake search for DLLs: the images it knows by name, every other DLL missing; it counts the
// searches.
struct FakeSearch {
  std::map<std::string, FoundDll> dlls;
  int searches = 0;

  void add(const std::string& name, const TestImage& image, bool beside = false) {
    dlls[name] = {FoundDll::FOUND, testImage(image), beside};
  }
  FindDll finder() {
    return [this](const std::string& name) {
      ++searches;
      const auto known = dlls.find(name);
      return known == dlls.end() ? FoundDll{FoundDll::MISSING, "", false} : known->second;
    };
  }
};

TestImage exporting(std::vector<std::string> exports, std::vector<TestImport> imports = {}) {
  TestImage image;
  image.exports = std::move(exports);
  image.imports = std::move(imports);
  return image;
}

// The system's DLLs, beside a plug-in's middle.dll that imports from them.
FakeSearch systemDlls() {
  FakeSearch search;
  search.add("KERNEL32.dll", exporting({"ExitProcess", "Sleep", "HeapFree=NTDLL.RtlFreeHeap"}));
  search.add("msvcrt.dll", exporting({"malloc", "free"}, {{"KERNEL32.dll", {"Gone"}}}));
  search.dlls["unread.dll"] = {FoundDll::UNKNOWN, "", false};
  search.dlls["no_table.dll"] = {FoundDll::FOUND, "MZ", false};
  return search;
}

struct ResolveCase {
  const char* what;
  std::vector<TestImport> imports;
  std::vector<TestImport> middleImports;  // of middle.dll, found beside the plug-in
  ImportProblem::Kind kind;
  const char* described;
};

// Each DLL a plug-in imports is looked for as the loader would; a DLL that is missing, or
// lacks a function (by name or ordinal) is named with the chain that needs it, a forwarder
// counts as exported; DLLs found beside the plug-in are followed, the system's are not, and
// a DLL that cannot be read is not judged.
TEST(PeProbe, ResolvesTheImports) {
  const char* kNotFound = ", which is not found in its folder, the system's folders or PATH";
  const ResolveCase kResolves[] = {
      {"everything found",
       {{"KERNEL32.dll", {"ExitProcess", "#2", "HeapFree"}}, "msvcrt.dll"},
       {},
       ImportProblem::NONE,
       ""},
      {"a missing DLL",
       {"KERNEL32.dll", "wyc_gone.dll"},
       {},
       ImportProblem::MISSING_DLL,
       "it needs wyc_gone.dll"},
      {"a missing function",
       {{"KERNEL32.dll", {"Sleep", "NoSuchFunctionXYZ"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports NoSuchFunctionXYZ from KERNEL32.dll, which does not export it"},
      {"a missing ordinal",
       {{"KERNEL32.dll", {"#4000"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports ordinal 4000 from KERNEL32.dll, which does not export it"},
      {"an ordinal below the base",
       {{"KERNEL32.dll", {"#0"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports ordinal 0 from KERNEL32.dll"},
      {"two missing",
       {{"msvcrt.dll", {"calloc", "free", "#9"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports calloc and ordinal 9 from msvcrt.dll, which does not export them"},
      {"many missing",
       {{"msvcrt.dll", {"a", "b", "c", "d", "e"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports a, b, c and 2 more from msvcrt.dll, which does not export them"},
      {"four missing",
       {{"msvcrt.dll", {"a", "b", "c", "d"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports a, b, c and d from msvcrt.dll"},
      {"a DLL beside that needs a missing one",
       {"middle.dll"},
       {"KERNEL32.dll", "wyc_gone.dll"},
       ImportProblem::MISSING_DLL,
       "it needs middle.dll, which needs wyc_gone.dll"},
      {"a DLL beside that lacks a function",
       {{"middle.dll", {"wycMiddle", "wycNone"}}},
       {},
       ImportProblem::MISSING_FUNCTIONS,
       "it imports wycNone from middle.dll, which does not export it"},
      {"a DLL beside that imports what is missing",
       {{"middle.dll", {"wycMiddle"}}},
       {{"KERNEL32.dll", {"NoSuchFunctionXYZ"}}},
       ImportProblem::MISSING_FUNCTIONS,
       "it needs middle.dll, which imports NoSuchFunctionXYZ from KERNEL32.dll, which does not "
       "export it"},
      {"a DLL beside that imports itself",
       {"middle.dll"},
       {"middle.dll", "plugin.dll"},
       ImportProblem::NONE,
       ""},
      {"a system DLL's own imports", {{"msvcrt.dll", {"malloc"}}}, {}, ImportProblem::NONE, ""},
      {"a DLL not read", {{"unread.dll", {"anything"}}}, {}, ImportProblem::NONE, ""},
      {"a DLL whose exports cannot be read",
       {{"no_table.dll", {"anything"}}},
       {},
       ImportProblem::NONE,
       ""},
  };
  for (const ResolveCase& row : kResolves) {
    SCOPED_TRACE(row.what);
    FakeSearch search = systemDlls();
    search.add("middle.dll", exporting({"wycMiddle"}, row.middleImports), true);
    TestImage plugin = exporting({"_IMessageProc@4"}, row.imports);
    search.add("plugin.dll", plugin, true);
    const ImportProblem problem = resolveImports(testImage(plugin), search.finder());
    EXPECT_EQ(problem.kind, row.kind);
    const std::string described = describeImportProblem(problem);
    EXPECT_EQ(described.rfind(row.described, 0), 0u) << described;
    if (row.kind == ImportProblem::MISSING_DLL) {
      EXPECT_EQ(described.substr(described.size() - std::strlen(kNotFound)), kNotFound);
    }
  }
}

// Each DLL is looked for once per resolution, whatever case its importers spell it in.
TEST(PeProbe, LooksForEachDllOnce) {
  FakeSearch search = systemDlls();
  search.add("middle.dll", exporting({"wycMiddle"}, {{"KERNEL32.DLL", {"Sleep"}}}), true);
  search.dlls["KERNEL32.DLL"] = search.dlls["KERNEL32.dll"];
  const std::string plugin = testImage(exporting({}, {{"KERNEL32.dll", {"ExitProcess"}},
                                                      {"kernel32.dll", {"Sleep"}},
                                                      "middle.dll",
                                                      "MIDDLE.dll"}));
  EXPECT_EQ(resolveImports(plugin, search.finder()).kind, ImportProblem::NONE);
  EXPECT_EQ(search.searches, 2);
}

// The plug-in's export forwarded to another DLL is resolved as an import of it: a missing
// target, a target without the function, and what the target itself needs are named.
TEST(PeProbe, ResolvesAForwardedExport) {
  struct Case {
    const char* what;
    std::vector<std::string> targetExports;
    std::vector<TestImport> targetImports;
    bool found;
    const char* described;
  };
  const Case kForwards[] = {
      {"the target exports it", {"_IMessageProc@4"}, {}, true, ""},
      {"the target is missing",
       {},
       {},
       false,
       "it forwards _IMessageProc@4 to target.dll, which is not found in its folder, the "
       "system's folders or PATH"},
      {"the target lacks it",
       {"IMessageProc"},
       {},
       true,
       "it forwards _IMessageProc@4 to _IMessageProc@4 of target.dll, which does not export it"},
      {"the target needs what is missing",
       {"_IMessageProc@4"},
       {"wyc_gone.dll"},
       true,
       "it forwards _IMessageProc@4 to target.dll, which needs wyc_gone.dll, which is not found"},
  };
  for (const Case& row : kForwards) {
    SCOPED_TRACE(row.what);
    FakeSearch search = systemDlls();
    if (row.found) search.add("target.dll", exporting(row.targetExports, row.targetImports), true);
    const ImportProblem problem = resolveForwarder("_IMessageProc@4", "target.dll",
                                                   named("_IMessageProc@4"), search.finder());
    const std::string described = describeImportProblem(problem);
    EXPECT_EQ(problem.kind == ImportProblem::NONE, row.described[0] == '\0');
    EXPECT_EQ(described.rfind(row.described, 0), 0u) << described;
  }
}

}  // namespace
