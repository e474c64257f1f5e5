// Where in the plug-in's sources an address of its image lies: the function, from the image's
// COFF symbol table, and the source file and line, from its DWARF line table (.debug_line).
// A Debug build carries both; a Release build may keep them in a debug file beside the DLL,
// which its .gnu_debuglink names. Read by the host itself from the files' bytes, so that the
// reports name the source on any machine that runs the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// A place in the sources; each part empty (line 0) when not known.
struct SourcePlace {
  std::string function;  ///< as the source names it: demangled, without parameters
  std::string file;      ///< the source file's name, without its folder
  unsigned line = 0;
};

/// The functions and lines of one image, by offset from the image's base (as the reports give
/// it: m.dll+0x2784 is offset 0x2784).
class SourceMap {
 public:
  SourceMap() = default;
  /// Reads a whole 32-bit PE image (a DLL, or the debug file objcopy --only-keep-debug made of
  /// it); what cannot be read (no symbols, no line table, a damaged part) is left out.
  explicit SourceMap(std::string_view image);

  bool empty() const { return functions_.empty() && rows_.empty(); }
  /// The place of the byte at offset. A return address names the call before it: give
  /// returnAddress, so that the byte before it is looked up.
  SourcePlace at(uint32_t offset, bool returnAddress = false) const;

 private:
  struct Function {
    uint32_t begin;
    uint32_t end;  ///< excluded: the next function's start, or its section's end
    std::string name;
  };
  struct Row {
    uint32_t offset;
    uint32_t file;  ///< index into files_
    unsigned line;
    bool endsSequence;
  };
  void readSymbols(std::string_view image);
  void readLines(std::string_view image);

  uint32_t imageBase_ = 0;
  std::vector<Function> functions_;  ///< sorted by begin
  std::vector<Row> rows_;            ///< sorted by offset, each sequence ending in endsSequence
  std::vector<std::string> files_;
};

/// The file a .gnu_debuglink section names and the CRC-32 that file must have; false when the
/// image has no such section.
bool readDebugLink(std::string_view image, std::string& name, uint32_t& crc);

/// The CRC-32 a debug link checks (the polynomial of zip and gzip).
uint32_t debugLinkCrc(std::string_view bytes);

/// Reads a file that lies beside the plug-in, or in the .debug folder beside it, by name.
using ReadBeside = std::function<bool(const std::string& name, std::string& bytes)>;

/// The map of a plug-in: its own symbols and lines; without any, those of the debug file its
/// debug link names, when that file's CRC-32 matches (a stale one would name wrong lines).
SourceMap pluginSourceMap(std::string_view image, const ReadBeside& readBeside);

/// What a report adds after module+offset: " (function, file:line)", " (function)",
/// " (file:line)", or empty when nothing is known.
std::string sourceSuffix(const SourcePlace& place);
