#include "wyciszak/host/pe/pe_probe.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/verdict/hex_word.h"

namespace {

// Import tables longer than this are not read on: no plug-in imports from so many DLLs.
constexpr size_t kMostImports = 1024;
// Nor lists of more functions from one DLL, or export tables larger than ordinals can number.
constexpr size_t kMostFunctions = 65536;
constexpr size_t kMostNames = 2 * kMostFunctions;
// The functions a message names before it counts the rest.
constexpr size_t kNamedFunctions = 3;

// A record of type Record copied out of bytes at offset; false when it does not fit.
template <typename Record>
bool readAt(std::string_view bytes, uint64_t offset, Record& record) {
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

PeImage::Kind truncated(Headers& headers, uint64_t needed) {
  headers.image.needed = needed;
  return headers.image.kind = PeImage::TRUNCATED;
}

PeImage::Kind readHeaders(std::string_view bytes, uint64_t fileSize, Headers& headers) {
  PeImage& image = headers.image;
  image.size = fileSize;
  if (fileSize == 0) return image.kind = PeImage::EMPTY;
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return image.kind = PeImage::NOT_PE;
  DosHeader dos;
  if (!readAt(bytes, 0, dos)) return truncated(headers, sizeof dos);
  const uint64_t peOffset = dos.peOffset;
  uint32_t signature = 0;
  if (!readAt(bytes, peOffset, signature)) return truncated(headers, peOffset + sizeof signature);
  if ((signature & 0xFFFF) == NE_SIGNATURE) {
    NeHeader ne;
    if (!readAt(bytes, peOffset, ne)) return truncated(headers, peOffset + sizeof ne);
    image.targetSystem = ne.targetSystem;
    return image.kind = (ne.flags & NE_LIBRARY) != 0 ? PeImage::WIN16_DLL : PeImage::WIN16_PROGRAM;
  }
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
  if (bytes.size() - optionalOffset < optionalSize) {
    return truncated(headers, optionalOffset + optionalSize);
  }
  std::memcpy(&headers.optional, bytes.data() + optionalOffset, copied);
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
    if (section.sizeOfRawData != 0) {
      const uint64_t end = uint64_t{section.pointerToRawData} + section.sizeOfRawData;
      if (end > needed) needed = end;
    }
  }
  if (needed > fileSize) return truncated(headers, needed);
  if ((headers.coff.characteristics & PE_FILE_DLL) == 0) return image.kind = PeImage::PROGRAM;
  return image.kind = PeImage::DLL32;
}

// Where an address of the image lies in the file; false when no section holds it.
bool fileOffset(const std::vector<SectionHeader>& sections, uint32_t address, uint64_t& offset) {
  for (const SectionHeader& section : sections) {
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

// The headers of a whole image that Windows could map: a DLL or a program for x86.
bool readWholeImage(std::string_view bytes, Headers& headers) {
  const PeImage::Kind kind = readHeaders(bytes, bytes.size(), headers);
  return kind == PeImage::DLL32 || kind == PeImage::PROGRAM;
}

// The record at an address of the image; false when no section holds it in the file.
template <typename Record>
bool readAtAddress(std::string_view bytes, const Headers& headers, uint64_t address,
                   Record& record) {
  uint64_t offset;
  return address <= UINT32_MAX &&
         fileOffset(headers.sections, static_cast<uint32_t>(address), offset) &&
         readAt(bytes, offset, record);
}

// The text at an address of the image, up to its terminating zero; false when it has none
// before the end of the file, or no section holds it.
bool readText(std::string_view bytes, const Headers& headers, uint32_t address, std::string& text) {
  uint64_t offset;
  if (!fileOffset(headers.sections, address, offset) || offset >= bytes.size()) return false;
  const std::string_view rest = bytes.substr(static_cast<size_t>(offset));
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos) return false;
  text.assign(rest.substr(0, end));
  return true;
}

// The table a data directory entry of the image points to; false when it has none.
bool directoryOf(const Headers& headers, unsigned index, DataDirectory& directory) {
  if (headers.optional.numberOfRvaAndSizes <= index) return false;
  directory = headers.optional.dataDirectory[index];
  return directory.virtualAddress != 0;
}

// The functions of one import descriptor, from its lookup table (or, in an image without
// one, the address table the loader fills, unless the linker bound it already).
std::vector<ImportedFunction> readThunks(std::string_view bytes, const Headers& headers,
                                         const ImportDescriptor& descriptor) {
  std::vector<ImportedFunction> functions;
  uint32_t table = descriptor.originalFirstThunk;
  if (table == 0) {
    if (descriptor.timeDateStamp != 0) return functions;  // bound: addresses, not names
    table = descriptor.firstThunk;
  }
  for (size_t index = 0; index < kMostFunctions; ++index) {
    uint32_t thunk;
    if (!readAtAddress(bytes, headers, uint64_t{table} + index * sizeof thunk, thunk)) break;
    if (thunk == 0) break;
    ImportedFunction function;
    if ((thunk & PE_IMPORT_BY_ORDINAL) != 0) {
      function.byOrdinal = true;
      function.ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
    } else if (!readAtAddress(bytes, headers, thunk, function.ordinal) ||
               !readText(bytes, headers, thunk + 2, function.name) || function.name.empty()) {
      continue;  // the hint and name lie outside the file: not judged
    }
    functions.push_back(std::move(function));
  }
  return functions;
}

// A DLL found once per resolution, with its export table read once.
struct Candidate {
  FoundDll found;
  ExportTable exports;
};

// Resolves the imports of one image after another, each DLL looked for once.
class Resolver {
 public:
  explicit Resolver(const FindDll& find) : find_(find) {}

  // The first problem with the imports of the image in bytes, chain holding the DLLs that
  // lead to it.
  ImportProblem imports(std::string_view bytes, std::vector<std::string>& chain) {
    for (const ImportedDll& dll : readImports(bytes)) {
      ImportProblem problem = functions(dll.name, dll.functions, chain);
      if (problem.kind != ImportProblem::NONE) return problem;
    }
    return {};
  }

  // The problem, if any, with asking the DLL named for the functions; a DLL beside the
  // plug-in is followed into its own imports, once.
  ImportProblem functions(const std::string& name, const std::vector<ImportedFunction>& wanted,
                          std::vector<std::string>& chain) {
    chain.push_back(name);
    ImportProblem problem;
    const Candidate& dll = candidate(name);
    if (dll.found.state == FoundDll::MISSING) {
      problem.kind = ImportProblem::MISSING_DLL;
    } else if (dll.found.state == FoundDll::FOUND && dll.exports.readable) {
      for (const ImportedFunction& function : wanted) {
        if (findExport(dll.exports, function) == nullptr) problem.functions.push_back(function);
      }
      if (!problem.functions.empty()) problem.kind = ImportProblem::MISSING_FUNCTIONS;
    }
    if (problem.kind == ImportProblem::NONE && dll.found.state == FoundDll::FOUND &&
        dll.found.beside && followed_.insert(lowerCase(name)).second) {
      problem = imports(dll.found.bytes, chain);
    }
    if (problem.kind != ImportProblem::NONE && problem.chain.empty()) problem.chain = chain;
    chain.pop_back();
    return problem;
  }

 private:
  const Candidate& candidate(const std::string& name) {
    const std::string key = lowerCase(name);
    auto known = found_.find(key);
    if (known == found_.end()) {
      Candidate dll{find_(name), {}};
      if (dll.found.state == FoundDll::FOUND) dll.exports = readExports(dll.found.bytes);
      known = found_.emplace(key, std::move(dll)).first;
    }
    return known->second;
  }

  const FindDll& find_;
  std::map<std::string, Candidate> found_;
  std::set<std::string> followed_;
};

// "NoSuchFunctionXYZ", "ordinal 4000".
std::string functionName(const ImportedFunction& function) {
  return function.byOrdinal ? "ordinal " + std::to_string(function.ordinal) : function.name;
}

// "a", "a and b", "a, b, c and 2 more".
std::string functionList(const std::vector<ImportedFunction>& functions) {
  const size_t named = functions.size() > kNamedFunctions + 1 ? kNamedFunctions : functions.size();
  std::string list;
  for (size_t index = 0; index < named; ++index) {
    if (index > 0) list += index + 1 == named && named == functions.size() ? " and " : ", ";
    list += functionName(functions[index]);
  }
  if (named < functions.size())
    list += " and " + std::to_string(functions.size() - named) + " more";
  return list;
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

}  // namespace

PeImage probeImage(std::string_view bytes, uint64_t fileSize) {
  Headers headers;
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
      return std::string("a 64-bit DLL") + (name != nullptr ? std::string(" (") + name + ")" : "") +
             "; the host, like the messenger, is 32-bit and loads 32-bit (x86) DLLs only";
    }
    case PeImage::OTHER_MACHINE:
      return "not a 32-bit Windows DLL: it is built for machine " + hexWord(image.machine, 4) +
             ", not x86 (" + hexWord(PE_MACHINE_I386, 4) + ")";
    case PeImage::PROGRAM:
      return "not a 32-bit Windows DLL: a program (.exe), not a DLL";
    case PeImage::WIN16_DLL:
    case PeImage::WIN16_PROGRAM: {
      const char* system = image.targetSystem == NE_SYSTEM_WINDOWS ? " Windows"
                           : image.targetSystem == NE_SYSTEM_OS2   ? " OS/2"
                                                                   : "";
      return std::string("a 16-bit") + system +
             (image.kind == PeImage::WIN16_DLL ? " DLL (NE)" : " program (NE), not a DLL") +
             "; the host, like the messenger, is 32-bit and loads 32-bit (x86) DLLs only";
    }
  }
  return "";
}

bool readImageLayout(std::string_view bytes, ImageLayout& layout) {
  Headers headers;
  if (!readWholeImage(bytes, headers)) return false;
  layout.imageBase = headers.optional.imageBase;
  layout.symbolTable = headers.coff.pointerToSymbolTable;
  layout.symbolCount = headers.coff.numberOfSymbols;
  layout.sections = std::move(headers.sections);
  return true;
}

std::vector<ImportedDll> readImports(std::string_view bytes) {
  std::vector<ImportedDll> dlls;
  Headers headers;
  DataDirectory directory;
  if (!readWholeImage(bytes, headers) || !directoryOf(headers, PE_DIRECTORY_IMPORT, directory)) {
    return dlls;
  }
  for (size_t index = 0; index < kMostImports; ++index) {
    ImportDescriptor descriptor;
    if (!readAtAddress(bytes, headers,
                       uint64_t{directory.virtualAddress} + index * sizeof descriptor,
                       descriptor)) {
      break;
    }
    if (descriptor.name == 0 && descriptor.firstThunk == 0) break;
    ImportedDll dll;
    if (!readText(bytes, headers, descriptor.name, dll.name) || dll.name.empty()) continue;
    dll.functions = readThunks(bytes, headers, descriptor);
    dlls.push_back(std::move(dll));
  }
  return dlls;
}

ExportTable readExports(std::string_view bytes) {
  ExportTable table;
  Headers headers;
  if (!readWholeImage(bytes, headers)) return table;
  DataDirectory directory;
  if (!directoryOf(headers, PE_DIRECTORY_EXPORT, directory)) {
    table.readable = true;  // no table: nothing exported
    return table;
  }
  ExportDirectory exports;
  if (!readAtAddress(bytes, headers, directory.virtualAddress, exports) ||
      exports.numberOfFunctions > kMostFunctions || exports.numberOfNames > kMostNames) {
    return table;
  }
  table.base = exports.base;
  table.functions.resize(exports.numberOfFunctions);
  for (uint32_t index = 0; index < exports.numberOfFunctions; ++index) {
    Export& entry = table.functions[index];
    if (!readAtAddress(bytes, headers, uint64_t{exports.addressOfFunctions} + index * 4,
                       entry.address)) {
      return table;
    }
    // An address inside the export directory is the text of a forwarder.
    if (entry.address >= directory.virtualAddress &&
        entry.address - directory.virtualAddress < directory.size &&
        (!readText(bytes, headers, entry.address, entry.forwarder) || entry.forwarder.empty())) {
      entry.forwarder = "?";  // a forwarder still, though to what cannot be read
    }
  }
  for (uint32_t index = 0; index < exports.numberOfNames; ++index) {
    uint32_t nameAddress;
    uint16_t ordinal;
    std::string name;
    if (!readAtAddress(bytes, headers, uint64_t{exports.addressOfNames} + index * 4, nameAddress) ||
        !readAtAddress(bytes, headers, uint64_t{exports.addressOfNameOrdinals} + index * 2,
                       ordinal) ||
        !readText(bytes, headers, nameAddress, name)) {
      return table;
    }
    table.names.emplace(std::move(name), ordinal);
  }
  table.readable = true;
  return table;
}

const Export* findExport(const ExportTable& table, const ImportedFunction& function) {
  uint32_t index;
  if (function.byOrdinal) {
    index = uint32_t{function.ordinal} - table.base;  // below the base: past the end
  } else {
    const auto named = table.names.find(function.name);
    if (named == table.names.end()) return nullptr;
    index = named->second;
  }
  if (index >= table.functions.size() || table.functions[index].address == 0) return nullptr;
  return &table.functions[index];
}

bool splitForwarder(std::string_view forwarder, std::string& dll, ImportedFunction& function) {
  const size_t dot = forwarder.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == forwarder.size()) return false;
  const std::string_view name = forwarder.substr(dot + 1);
  function = {};
  if (name[0] == '#') {
    unsigned long ordinal = 0;
    for (const char digit : name.substr(1)) {
      if (digit < '0' || digit > '9' || ordinal > 0xFFFF) return false;
      ordinal = ordinal * 10 + static_cast<unsigned long>(digit - '0');
    }
    if (name.size() == 1 || ordinal > 0xFFFF) return false;
    function.byOrdinal = true;
    function.ordinal = static_cast<uint16_t>(ordinal);
  } else {
    function.name.assign(name);
  }
  dll.assign(forwarder.substr(0, dot));
  dll += ".dll";
  return true;
}

ImportProblem resolveImports(std::string_view image, const FindDll& find) {
  Resolver resolver(find);
  std::vector<std::string> chain;
  return resolver.imports(image, chain);
}

ImportProblem resolveForwarder(const std::string& forwarded, const std::string& dll,
                               const ImportedFunction& function, const FindDll& find) {
  Resolver resolver(find);
  std::vector<std::string> chain;
  ImportProblem problem = resolver.functions(dll, {function}, chain);
  if (problem.kind != ImportProblem::NONE) problem.forwarded = forwarded;
  return problem;
}

std::string describeImportProblem(const ImportProblem& problem) {
  if (problem.kind == ImportProblem::NONE || problem.chain.empty()) return "";
  const std::vector<std::string>& chain = problem.chain;
  const bool functions = problem.kind == ImportProblem::MISSING_FUNCTIONS;
  // The DLLs that lead to the one at fault, the last of them the one that imports from it.
  const size_t leading = functions ? chain.size() - 1 : chain.size();
  const std::string first =
      problem.forwarded.empty() ? " needs " : " forwards " + problem.forwarded + " to ";
  std::string text = "it";
  for (size_t index = 0; index < leading; ++index) {
    text += (index == 0 ? first : ", which needs ") + chain[index];
  }
  if (!functions) return text + ", which is not found in its folder, the system's folders or PATH";
  const std::string list = functionList(problem.functions);
  if (leading > 0) {
    text += ", which imports " + list + " from " + chain.back();
  } else if (!problem.forwarded.empty()) {
    text += first + list + " of " + chain.back();
  } else {
    text += " imports " + list + " from " + chain.back();
  }
  return text + ", which does not export " + (problem.functions.size() == 1 ? "it" : "them");
}
