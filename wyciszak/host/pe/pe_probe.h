// What a file's PE headers say before the host asks Windows to load it as a plug-in: whether it
// is a 32-bit Windows DLL at all and, if not, what it is; what it imports and exports; and
// whether the DLLs Windows would load for it offer every function it imports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)

/// The MS-DOS header every PE file starts with: its "MZ" and where the PE header is.
struct DosHeader {
  uint16_t magic;  ///< "MZ"
  uint8_t dosFields[58];
  uint32_t peOffset;  ///< the "PE\0\0" signature's offset in the file
};
static_assert(sizeof(DosHeader) == 64);
static_assert(offsetof(DosHeader, magic) == 0);
static_assert(offsetof(DosHeader, peOffset) == 60);

/// The header of a 16-bit image (NE), where a PE file has its signature: only the fields read.
struct NeHeader {
  uint16_t magic;  ///< "NE"
  uint8_t linkerFields[10];
  uint16_t flags;  ///< NE_LIBRARY for a DLL
  uint8_t layoutFields[40];
  uint8_t targetSystem;  ///< NE_SYSTEM_WINDOWS, NE_SYSTEM_OS2, ...
  uint8_t moreFields[9];
};
static_assert(sizeof(NeHeader) == 64);
static_assert(offsetof(NeHeader, magic) == 0);
static_assert(offsetof(NeHeader, linkerFields) == 2);
static_assert(offsetof(NeHeader, flags) == 12);
static_assert(offsetof(NeHeader, layoutFields) == 14);
static_assert(offsetof(NeHeader, targetSystem) == 54);
static_assert(offsetof(NeHeader, moreFields) == 55);

/// The COFF file header, right after the PE signature.
struct CoffHeader {
  uint16_t machine;
  uint16_t numberOfSections;
  uint32_t timeDateStamp;
  uint32_t pointerToSymbolTable;
  uint32_t numberOfSymbols;
  uint16_t sizeOfOptionalHeader;
  uint16_t characteristics;
};
static_assert(sizeof(CoffHeader) == 20);
static_assert(offsetof(CoffHeader, machine) == 0);
static_assert(offsetof(CoffHeader, numberOfSections) == 2);
static_assert(offsetof(CoffHeader, timeDateStamp) == 4);
static_assert(offsetof(CoffHeader, pointerToSymbolTable) == 8);
static_assert(offsetof(CoffHeader, numberOfSymbols) == 12);
static_assert(offsetof(CoffHeader, sizeOfOptionalHeader) == 16);
static_assert(offsetof(CoffHeader, characteristics) == 18);

/// One entry of the optional header's data directory: where a table lies in the image.
struct DataDirectory {
  uint32_t virtualAddress;
  uint32_t size;
};
static_assert(sizeof(DataDirectory) == 8);
static_assert(offsetof(DataDirectory, virtualAddress) == 0);
static_assert(offsetof(DataDirectory, size) == 4);

/// The optional header of a 32-bit image (PE32), after the COFF header.
struct OptionalHeader32 {
  uint16_t magic;  ///< 0x10B for PE32, 0x20B for the 64-bit PE32+
  uint8_t majorLinkerVersion;
  uint8_t minorLinkerVersion;
  uint32_t sizeOfCode;
  uint32_t sizeOfInitializedData;
  uint32_t sizeOfUninitializedData;
  uint32_t addressOfEntryPoint;
  uint32_t baseOfCode;
  uint32_t baseOfData;
  uint32_t imageBase;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint16_t majorOperatingSystemVersion;
  uint16_t minorOperatingSystemVersion;
  uint16_t majorImageVersion;
  uint16_t minorImageVersion;
  uint16_t majorSubsystemVersion;
  uint16_t minorSubsystemVersion;
  uint32_t win32VersionValue;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
  uint32_t checkSum;
  uint16_t subsystem;
  uint16_t dllCharacteristics;
  uint32_t sizeOfStackReserve;
  uint32_t sizeOfStackCommit;
  uint32_t sizeOfHeapReserve;
  uint32_t sizeOfHeapCommit;
  uint32_t loaderFlags;
  uint32_t numberOfRvaAndSizes;
  DataDirectory dataDirectory[16];
};
static_assert(sizeof(OptionalHeader32) == 224);
static_assert(offsetof(OptionalHeader32, magic) == 0);
static_assert(offsetof(OptionalHeader32, majorLinkerVersion) == 2);
static_assert(offsetof(OptionalHeader32, minorLinkerVersion) == 3);
static_assert(offsetof(OptionalHeader32, sizeOfCode) == 4);
static_assert(offsetof(OptionalHeader32, sizeOfInitializedData) == 8);
static_assert(offsetof(OptionalHeader32, sizeOfUninitializedData) == 12);
static_assert(offsetof(OptionalHeader32, addressOfEntryPoint) == 16);
static_assert(offsetof(OptionalHeader32, baseOfCode) == 20);
static_assert(offsetof(OptionalHeader32, baseOfData) == 24);
static_assert(offsetof(OptionalHeader32, imageBase) == 28);
static_assert(offsetof(OptionalHeader32, sectionAlignment) == 32);
static_assert(offsetof(OptionalHeader32, fileAlignment) == 36);
static_assert(offsetof(OptionalHeader32, majorOperatingSystemVersion) == 40);
static_assert(offsetof(OptionalHeader32, minorOperatingSystemVersion) == 42);
static_assert(offsetof(OptionalHeader32, majorImageVersion) == 44);
static_assert(offsetof(OptionalHeader32, minorImageVersion) == 46);
static_assert(offsetof(OptionalHeader32, majorSubsystemVersion) == 48);
static_assert(offsetof(OptionalHeader32, minorSubsystemVersion) == 50);
static_assert(offsetof(OptionalHeader32, win32VersionValue) == 52);
static_assert(offsetof(OptionalHeader32, sizeOfImage) == 56);
static_assert(offsetof(OptionalHeader32, sizeOfHeaders) == 60);
static_assert(offsetof(OptionalHeader32, checkSum) == 64);
static_assert(offsetof(OptionalHeader32, subsystem) == 68);
static_assert(offsetof(OptionalHeader32, dllCharacteristics) == 70);
static_assert(offsetof(OptionalHeader32, sizeOfStackReserve) == 72);
static_assert(offsetof(OptionalHeader32, sizeOfStackCommit) == 76);
static_assert(offsetof(OptionalHeader32, sizeOfHeapReserve) == 80);
static_assert(offsetof(OptionalHeader32, sizeOfHeapCommit) == 84);
static_assert(offsetof(OptionalHeader32, loaderFlags) == 88);
static_assert(offsetof(OptionalHeader32, numberOfRvaAndSizes) == 92);
static_assert(offsetof(OptionalHeader32, dataDirectory) == 96);

/// A section header: where a section lies in the image and in the file.
struct SectionHeader {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t sizeOfRawData;
  uint32_t pointerToRawData;
  uint32_t pointerToRelocations;
  uint32_t pointerToLinenumbers;
  uint16_t numberOfRelocations;
  uint16_t numberOfLinenumbers;
  uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40);
static_assert(offsetof(SectionHeader, name) == 0);
static_assert(offsetof(SectionHeader, virtualSize) == 8);
static_assert(offsetof(SectionHeader, virtualAddress) == 12);
static_assert(offsetof(SectionHeader, sizeOfRawData) == 16);
static_assert(offsetof(SectionHeader, pointerToRawData) == 20);
static_assert(offsetof(SectionHeader, pointerToRelocations) == 24);
static_assert(offsetof(SectionHeader, pointerToLinenumbers) == 28);
static_assert(offsetof(SectionHeader, numberOfRelocations) == 32);
static_assert(offsetof(SectionHeader, numberOfLinenumbers) == 34);
static_assert(offsetof(SectionHeader, characteristics) == 36);

/// One DLL of the import table; a descriptor of zeros ends the table.
struct ImportDescriptor {
  uint32_t originalFirstThunk;
  uint32_t timeDateStamp;
  uint32_t forwarderChain;
  uint32_t name;  ///< address of the DLL's name in the image
  uint32_t firstThunk;
};
static_assert(sizeof(ImportDescriptor) == 20);
static_assert(offsetof(ImportDescriptor, originalFirstThunk) == 0);
static_assert(offsetof(ImportDescriptor, timeDateStamp) == 4);
static_assert(offsetof(ImportDescriptor, forwarderChain) == 8);
static_assert(offsetof(ImportDescriptor, name) == 12);
static_assert(offsetof(ImportDescriptor, firstThunk) == 16);

/// The export directory: the table of addresses by ordinal, and the names that index it.
struct ExportDirectory {
  uint32_t characteristics;
  uint32_t timeDateStamp;
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint32_t name;  ///< address of the DLL's own name
  uint32_t base;  ///< the ordinal of the first address
  uint32_t numberOfFunctions;
  uint32_t numberOfNames;
  uint32_t addressOfFunctions;     ///< numberOfFunctions addresses, 0 for none
  uint32_t addressOfNames;         ///< numberOfNames addresses of names
  uint32_t addressOfNameOrdinals;  ///< numberOfNames 16-bit indexes into the addresses
};
static_assert(sizeof(ExportDirectory) == 40);
static_assert(offsetof(ExportDirectory, characteristics) == 0);
static_assert(offsetof(ExportDirectory, timeDateStamp) == 4);
static_assert(offsetof(ExportDirectory, majorVersion) == 8);
static_assert(offsetof(ExportDirectory, minorVersion) == 10);
static_assert(offsetof(ExportDirectory, name) == 12);
static_assert(offsetof(ExportDirectory, base) == 16);
static_assert(offsetof(ExportDirectory, numberOfFunctions) == 20);
static_assert(offsetof(ExportDirectory, numberOfNames) == 24);
static_assert(offsetof(ExportDirectory, addressOfFunctions) == 28);
static_assert(offsetof(ExportDirectory, addressOfNames) == 32);
static_assert(offsetof(ExportDirectory, addressOfNameOrdinals) == 36);

#pragma pack(pop)

constexpr uint16_t PE_DOS_MAGIC = 0x5A4D;  ///< "MZ"
constexpr uint32_t PE_SIGNATURE = 0x4550;  ///< "PE\0\0"
constexpr uint16_t PE_MAGIC_PE32 = 0x10B;  ///< a 32-bit image
constexpr uint16_t PE_MAGIC_PE64 = 0x20B;  ///< a 64-bit image (PE32+)
constexpr uint16_t PE_MACHINE_I386 = 0x14C;
constexpr uint16_t PE_MACHINE_AMD64 = 0x8664;
constexpr uint16_t PE_MACHINE_ARM64 = 0xAA64;
constexpr uint16_t PE_MACHINE_IA64 = 0x200;
constexpr uint16_t PE_FILE_DLL = 0x2000;  ///< in CoffHeader::characteristics
constexpr unsigned PE_DIRECTORY_EXPORT = 0;
constexpr unsigned PE_DIRECTORY_IMPORT = 1;
constexpr uint32_t PE_IMPORT_BY_ORDINAL = 0x80000000;  ///< in a thunk: the low 16 bits are one
constexpr uint16_t NE_SIGNATURE = 0x454E;              ///< "NE"
constexpr uint16_t NE_LIBRARY = 0x8000;                ///< in NeHeader::flags
constexpr uint8_t NE_SYSTEM_OS2 = 1;
constexpr uint8_t NE_SYSTEM_WINDOWS = 2;

/// What the headers say a file is, for the host that loads it as a 32-bit plug-in.
struct PeImage {
  enum Kind {
    DLL32,          ///< a 32-bit Windows DLL for x86: Windows may load it
    EMPTY,          ///< the file is empty
    NOT_PE,         ///< no PE file at all (text, an MS-DOS program, ...)
    TRUNCATED,      ///< a PE file that ends before its headers or sections do
    WIN64,          ///< a 64-bit image
    OTHER_MACHINE,  ///< a 32-bit image for another processor
    PROGRAM,        ///< a 32-bit x86 image that is a program, not a DLL
    WIN16_DLL,      ///< a 16-bit DLL (NE)
    WIN16_PROGRAM,  ///< a 16-bit program (NE)
  } kind = EMPTY;
  uint16_t machine = 0;      ///< from the COFF header, once it is read
  uint8_t targetSystem = 0;  ///< WIN16_*: from the NE header
  uint64_t needed = 0;       ///< TRUNCATED: the bytes the headers and sections span
  uint64_t size = 0;         ///< the file's size
};

/// Reads the headers in bytes, the start of a file of fileSize bytes (the whole file when the
/// sections are to be checked to lie inside it).
PeImage probeImage(std::string_view bytes, uint64_t fileSize);

/// Why a file that is not DLL32 cannot be a plug-in, for a message: "empty file", "a 64-bit
/// DLL (x64) ...", ...; "a 32-bit Windows DLL" for DLL32.
std::string describeImage(const PeImage& image);

/// What a reader of a whole 32-bit image's symbols and debug sections needs of its headers.
struct ImageLayout {
  uint32_t imageBase = 0;
  uint32_t symbolTable = 0;  ///< the COFF symbol table's offset in the file; 0 for none
  uint32_t symbolCount = 0;
  std::vector<SectionHeader> sections;
};

/// The layout of a whole 32-bit image (a DLL or a program for x86); false for anything else.
bool readImageLayout(std::string_view bytes, ImageLayout& layout);

/// One function an image imports: by name (with the loader's hint), or by ordinal.
struct ImportedFunction {
  std::string name;      ///< empty when imported by ordinal
  uint16_t ordinal = 0;  ///< by ordinal: the ordinal; by name: the hint
  bool byOrdinal = false;
};

/// One DLL of an image's import table, with the functions imported from it that could be read.
struct ImportedDll {
  std::string name;
  std::vector<ImportedFunction> functions;
};

/// The DLLs a whole 32-bit image imports from, in the order of its import table, each with its
/// functions; none when it has no readable table. A DLL whose name lies outside the file is
/// left out, a function that does, or a list bound to addresses, is not listed.
std::vector<ImportedDll> readImports(std::string_view bytes);

/// One entry of an export table.
struct Export {
  uint32_t address = 0;   ///< in the image; 0 for an ordinal that exports nothing
  std::string forwarder;  ///< "DLL.function" or "DLL.#ordinal" for an export another DLL holds
};

/// What a DLL's export table offers, as the loader looks an import up in it.
struct ExportTable {
  bool readable = false;  ///< false when the table lies outside the file: nothing is judged by it
  uint32_t base = 0;      ///< the ordinal of functions[0]
  std::vector<Export> functions;
  std::map<std::string, uint32_t, std::less<>> names;  ///< name -> index into functions
};

/// The export table of a whole 32-bit image; an image without one exports nothing.
ExportTable readExports(std::string_view bytes);

/// The entry the loader takes for the function, or nullptr when the table offers none; a
/// forwarder counts as offered, wherever it leads.
const Export* findExport(const ExportTable& table, const ImportedFunction& function);

/// The DLL and the function a forwarder names ("NTDLL.RtlFree" is RtlFree of NTDLL.dll, the
/// DLL's name ending at the last dot); false when it names none.
bool splitForwarder(std::string_view forwarder, std::string& dll, ImportedFunction& function);

/// A DLL as the loader would find it for an image that imports it.
struct FoundDll {
  enum State {
    FOUND,    ///< bytes holds the file
    MISSING,  ///< the loader would find no file of that name
    UNKNOWN,  ///< found but not read: not judged
  } state = UNKNOWN;
  std::string bytes;
  bool beside = false;  ///< found in the plug-in's own folder: its imports are resolved in turn
};

/// The search the loader makes for a DLL an image imports, by the name the image gives.
using FindDll = std::function<FoundDll(const std::string& name)>;

/// What stops the loader resolving a plug-in's imports (or its forwarded export), if anything.
struct ImportProblem {
  enum Kind {
    NONE,               ///< everything judged resolves
    MISSING_DLL,        ///< chain.back() is not found
    MISSING_FUNCTIONS,  ///< chain.back() does not export the functions
  } kind = NONE;
  std::string forwarded;  ///< the plug-in's export forwarded to chain[0]; empty for its imports
  std::vector<std::string>
      chain;  ///< the DLLs, each imported by the one before, the first by the plug-in
  std::vector<ImportedFunction> functions;
};

/// The first DLL the image imports that the loader would not find, or that lacks a function
/// imported from it; DLLs found beside the plug-in are followed into their own imports.
ImportProblem resolveImports(std::string_view image, const FindDll& find);

/// The same for the plug-in's export named forwarded, which the loader looks up as function of
/// dll (from splitForwarder).
ImportProblem resolveForwarder(const std::string& forwarded, const std::string& dll,
                               const ImportedFunction& function, const FindDll& find);

/// The problem for a message: "it imports NoSuchFunctionXYZ from KERNEL32.dll, which does not
/// export it", "it needs a.dll, which needs b.dll, which is not found ...".
std::string describeImportProblem(const ImportProblem& problem);
