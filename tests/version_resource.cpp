// Reads a DLL's version resource back from the file and prints each of its fields: the PE
// headers, the resource directory down to the version resource, and the VS_VERSIONINFO tree
// (fixed part, string table, translation). On Windows it then asks Windows' own version API
// for the same fields, as the file's properties do, and reports any that differ.
// Usage: version_resource <file.dll>. Exit status 0 when the resource was read (and Windows
// agrees), 1 otherwise, with the reason on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint32_t kResourceDirectory = 2;  // index among the optional header's directories
constexpr uint32_t kTypeVersion = 16;       // RT_VERSION
constexpr uint32_t kFixedSignature = 0xFEEF04BD;

/// A reason the file cannot be read as a DLL with a version resource.
struct Malformed {
  std::string what;
};

/// Little-endian reads with bounds checks over the whole file.
struct Bytes {
  std::vector<uint8_t> data;

  // The low byte comes first: BD 04 reads as 0x04BD. A read past the end throws Malformed, so
  // callers need no length checks of their own.
  uint32_t u16(size_t at) const {
    need(at, 2);
    return data[at] | data[at + 1] << 8;
  }
  uint32_t u32(size_t at) const {
    need(at, 4);
    return u16(at) | u16(at + 2) << 16;
  }
  void need(size_t at, size_t count) const {
    // Subtracting keeps a huge count from wrapping round, as at + count could. With 10 bytes, 4
    // wanted at 8 fail because only 2 remain.
    if (at > data.size() || count > data.size() - at) throw Malformed{"truncated file"};
  }
};

/// One section: where its bytes are in memory and in the file.
struct Section {
  std::string name;
  uint32_t address, size, fileOffset, fileSize;
};

/// One node of the VS_VERSIONINFO tree: its key, its value's bytes, its children's range.
struct Node {
  std::u16string key;
  // Both offsets here and the two below count from the start of the file, not of the node. The
  // value's length is in bytes even for text.
  size_t value, valueBytes;
  uint32_t type;
  size_t children, end;
};

std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair into one code point and steps over its second half: D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Each word packs two 16-bit parts, the upper half first: 0x00010002 and 0x00030004 give 1.2.3.4.
std::string version(uint32_t high, uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

/// The PE file: its sections and the resource directory's address.
class PeFile {
 public:
  explicit PeFile(Bytes bytes) : bytes_(std::move(bytes)) {
    if (bytes_.u16(0) != 0x5A4D) throw Malformed{"no MZ header"};
    // The word at 0x3C holds the file offset of the PE signature; the 20-byte COFF header follows
    // the signature, then the optional header.
    const size_t pe = bytes_.u32(0x3C);
    if (bytes_.u32(pe) != 0x00004550) throw Malformed{"no PE signature"};
    const size_t coff = pe + 4;
    const uint32_t sections = bytes_.u16(coff + 2);
    const size_t optional = coff + 20;
    const size_t optionalSize = bytes_.u16(coff + 16);
    // The offsets 92 and 96 below fit only the 32-bit layout; a 64-bit optional header has its
    // directories 16 bytes further on.
    if (bytes_.u16(optional) != 0x10B) throw Malformed{"not a 32-bit PE file"};
    // The count at 92 tells how many directories exist. Without a third one the address stays 0,
    // which readVersion reports as no resource directory.
    if (bytes_.u32(optional + 92) > kResourceDirectory) {
      resourceAddress_ = bytes_.u32(optional + 96 + 8 * kResourceDirectory);
      resourceSize_ = bytes_.u32(optional + 100 + 8 * kResourceDirectory);
    }
    for (uint32_t i = 0; i < sections; ++i) {
      // The section table starts where the header's stated size ends, so that size is used rather
      // than a fixed one.
      const size_t at = optional + optionalSize + 40 * i;
      // The name is taken through a raw pointer, which skips the checks in u16 and u32, so all 40
      // bytes are checked first.
      bytes_.need(at, 40);
      std::string name(reinterpret_cast<const char*>(&bytes_.data[at]), 8);
      // A name of exactly eight characters has no terminator; shorter ones are cut at their first
      // NUL.
      name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
      sections_.push_back({name, bytes_.u32(at + 12), bytes_.u32(at + 8), bytes_.u32(at + 20),
                           bytes_.u32(at + 16)});
    }
  }

  const Bytes& bytes() const { return bytes_; }
  const std::vector<Section>& sections() const { return sections_; }
  uint32_t resourceAddress() const { return resourceAddress_; }
  uint32_t resourceSize() const { return resourceSize_; }

  /// The file offset of `size` bytes at a relative virtual address.
  size_t offsetOf(uint32_t address, uint32_t size) const {
    // The whole range must lie in one section's file data, so memory that a section has beyond its
    // fileSize is refused. With address 0x3000, fileOffset 0x800 and fileSize 0x400, 0x20 bytes at
    // 0x3010 are found at 0x810.
    for (const Section& s : sections_) {
      if (address >= s.address && address - s.address < s.fileSize &&
          size <= s.fileSize - (address - s.address)) {
        return s.fileOffset + (address - s.address);
      }
    }
    throw Malformed{"address " + hex(address) + " is in no section's file data"};
  }

 private:
  Bytes bytes_;
  std::vector<Section> sections_;
  uint32_t resourceAddress_ = 0, resourceSize_ = 0;
};

/// One entry of a resource directory: its id and the offset (in the resource data) it leads to.
struct Entry {
  uint32_t id;
  uint32_t target;
  bool directory;
};

// Lists the numbered entries of the directory at base + at. Targets are again relative to base, so
// they can be passed back in as at to go down a level.
std::vector<Entry> entries(const Bytes& bytes, size_t base, uint32_t at) {
  const size_t table = base + at;
  // The 16-byte header counts named and numbered entries separately; both kinds share the one
  // array of 8-byte entries after it.
  const uint32_t count = bytes.u16(table + 12) + bytes.u16(table + 14);
  std::vector<Entry> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t name = bytes.u32(table + 16 + 8 * i);
    const uint32_t offset = bytes.u32(table + 20 + 8 * i);
    if (name & 0x80000000) continue;  // a named entry; the version resource is numbered
    // The top bit tells a further directory from a data entry and is not part of the offset:
    // 0x80000018 leads to a directory at 0x18.
    out.push_back({name, offset & 0x7FFFFFFF, (offset & 0x80000000) != 0});
  }
  return out;
}

// Reads one node: three 16-bit fields (length, value length, type), a NUL-terminated key, then the
// value and the children, each starting on a 4-byte step. The caller must pass an at no greater
// than limit, or limit - at would wrap.
Node node(const Bytes& bytes, size_t at, size_t limit) {
  const size_t length = bytes.u16(at);
  // The minimum of 6 covers the three fields and also makes sure that the loop in children moves
  // forward.
  if (length < 6 || length > limit - at) throw Malformed{"version node at " + hex(at)};
  Node n;
  n.end = at + length;
  n.type = bytes.u16(at + 4);
  size_t p = at + 6;
  for (uint32_t c; (c = bytes.u16(p)) != 0; p += 2) n.key += static_cast<char16_t>(c);
  p += 2;
  // Rounds up to a multiple of four counted from the node's start: a three-letter key ends at 6 +
  // 6 + 2 = 14, so its value begins at 16.
  const auto align = [at](size_t offset) { return at + ((offset - at + 3) & ~size_t{3}); };
  n.value = align(p);
  // Text nodes (type 1) give the value length in 16-bit characters, others in bytes: a text length
  // of 10 means 20 bytes.
  n.valueBytes = bytes.u16(at + 2) * (n.type == 1 ? 2 : 1);
  // A last value may end the node without padding, and rounding up would then pass the end; the
  // cap leaves an empty range of children.
  n.children = std::min(align(n.value + n.valueBytes), n.end);
  if (n.value + n.valueBytes > n.end) throw Malformed{"version value at " + hex(at)};
  return n;
}

std::vector<Node> children(const Bytes& bytes, const Node& parent) {
  std::vector<Node> out;
  // Fewer than 6 bytes left cannot hold a node's fields, so they are taken as padding and end the
  // loop.
  for (size_t at = parent.children; at + 6 <= parent.end;) {
    out.push_back(node(bytes, at, parent.end));
    // Siblings start on 4-byte steps of the file, while node counts its steps from its own start;
    // the two agree as long as the root starts at a multiple of four.
    at = (out.back().end + 3) & ~size_t{3};
  }
  return out;
}

std::u16string text(const Bytes& bytes, const Node& n) {
  std::u16string out;
  // Stops at the first NUL or at the value's end, whichever comes first, so a value without a
  // terminator is read too.
  for (size_t p = n.value; p + 2 <= n.value + n.valueBytes; p += 2) {
    const uint32_t c = bytes.u16(p);
    if (c == 0) break;
    out += static_cast<char16_t>(c);
  }
  return out;
}

/// What the version resource holds, as read from the file.
struct VersionInfo {
  uint32_t language = 0;
  uint32_t fixed[13] = {};
  std::vector<std::pair<uint32_t, uint32_t>> translations;
  std::u16string table;  // the string table's key, e.g. 041504E2
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// Goes down the three directory levels (type, name, language) to the data entry, then walks the
// version tree. Anything unexpected on the way throws Malformed, so a returned VersionInfo comes
// from a complete walk.
VersionInfo readVersion(const PeFile& pe) {
  const Bytes& bytes = pe.bytes();
  if (pe.resourceAddress() == 0) throw Malformed{"no resource directory"};
  const size_t base = pe.offsetOf(pe.resourceAddress(), pe.resourceSize());
  VersionInfo info;
  // Points into types, which must therefore stay alive and unchanged until the target has been
  // used.
  const Entry* version = nullptr;
  const std::vector<Entry> types = entries(bytes, base, 0);
  for (const Entry& e : types) {
    if (e.id == kTypeVersion && e.directory) version = &e;
  }
  if (version == nullptr) throw Malformed{"no version resource"};
  const std::vector<Entry> names = entries(bytes, base, version->target);
  if (names.size() != 1 || names[0].id != 1 || !names[0].directory) {
    throw Malformed{"the version resource is not the one numbered 1"};
  }
  const std::vector<Entry> languages = entries(bytes, base, names[0].target);
  if (languages.size() != 1 || languages[0].directory) {
    throw Malformed{"the version resource is not in exactly one language"};
  }
  info.language = languages[0].id;
  const size_t data = base + languages[0].target;
  const uint32_t size = bytes.u32(data + 4);
  // Unlike the directory offsets, the data entry's address is relative to the loaded image and not
  // to base, so it needs its own lookup in the sections.
  const size_t start = pe.offsetOf(bytes.u32(data), size);

  const Node root = node(bytes, start, start + size);
  // 52 bytes are the 13 words copied into info.fixed below; checking the size first keeps that
  // copy inside the value.
  if (utf8(root.key) != "VS_VERSION_INFO" || root.valueBytes != 52 ||
      bytes.u32(root.value) != kFixedSignature) {
    throw Malformed{"the version resource does not start with VS_VERSION_INFO"};
  }
  for (int i = 0; i < 13; ++i) info.fixed[i] = bytes.u32(root.value + 4 * i);
  for (const Node& block : children(bytes, root)) {
    if (utf8(block.key) == "StringFileInfo") {
      for (const Node& table : children(bytes, block)) {
        // The key of the table already read marks it as seen; a second table would otherwise mix
        // its strings with the first one's.
        if (!info.table.empty()) throw Malformed{"more than one string table"};
        info.table = table.key;
        for (const Node& entry : children(bytes, table)) {
          info.strings.emplace_back(entry.key, text(bytes, entry));
        }
      }
    } else if (utf8(block.key) == "VarFileInfo") {
      for (const Node& var : children(bytes, block)) {
        if (utf8(var.key) != "Translation") continue;
        // Each pair takes four bytes, language first: 15 04 E2 04 gives language 0x415 and code
        // page 1250. Leftover bytes too few for a pair are ignored.
        for (size_t p = var.value; p + 4 <= var.value + var.valueBytes; p += 4) {
          info.translations.emplace_back(bytes.u16(p), bytes.u16(p + 2));
        }
      }
    } else {
      throw Malformed{"unknown block " + utf8(block.key)};
    }
  }
  return info;
}

void print(const PeFile& pe, const VersionInfo& info) {
  std::string sections;
  for (const Section& s : pe.sections()) sections += " " + s.name;
  std::printf("sections:%s\n", sections.c_str());
  std::printf("resource: version 1, language %s\n", hex(info.language).c_str());
  // Words 0 and 1 are the signature and the structure's own version, so the file's version starts
  // at word 2.
  std::printf("FileVersion (fixed): %s\n", version(info.fixed[2], info.fixed[3]).c_str());
  std::printf("ProductVersion (fixed): %s\n", version(info.fixed[4], info.fixed[5]).c_str());
  std::printf("FileFlags: %s of mask %s\n", hex(info.fixed[7]).c_str(), hex(info.fixed[6]).c_str());
  std::printf("FileOS: %s\n", hex(info.fixed[8]).c_str());
  std::printf("FileType: %s, subtype %s\n", hex(info.fixed[9]).c_str(),
              hex(info.fixed[10]).c_str());
  std::printf("FileDate: %s %s\n", hex(info.fixed[11]).c_str(), hex(info.fixed[12]).c_str());
  for (const auto& [language, codePage] : info.translations) {
    std::printf("Translation: %s, code page %u\n", hex(language).c_str(), codePage);
  }
  std::printf("StringFileInfo %s\n", utf8(info.table).c_str());
  for (const auto& [key, value] : info.strings) {
    std::printf("  %s: \"%s\"\n", utf8(key).c_str(), utf8(value).c_str());
  }
}

#ifdef _WIN32
// The same fields through GetFileVersionInfo and VerQueryValue, which the file's properties
// use; the names of the fields that Windows reads differently.
std::vector<std::string> windowsDisagrees(const char* path, const VersionInfo& info) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  std::vector<uint8_t> block(size);
  // A size of 0 means that Windows found no version data; the fields cannot then be compared one
  // by one, so the whole resource is named.
  if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) return {"the whole resource"};
  std::vector<std::string> differ;
  void* value = nullptr;
  UINT length = 0;
  // The query for the root returns the fixed part. VerQueryValueW hands back a pointer into block,
  // so block must outlive each use of value.
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < 52 ||
      std::vector<uint32_t>(static_cast<uint32_t*>(value), static_cast<uint32_t*>(value) + 13) !=
          std::vector<uint32_t>(std::begin(info.fixed), std::end(info.fixed))) {
    differ.push_back("the fixed part");
  }
  for (const auto& [key, expected] : info.strings) {
    // The path names the string table by its key, as in \StringFileInfo\041504E2\FileVersion, so
    // Windows looks in the same table that was read from the file.
    const std::u16string query = u"\\StringFileInfo\\" + info.table + u"\\" + key;
    // The cast works because wchar_t is 16 bits wide on Windows, like char16_t.
    if (!VerQueryValueW(block.data(), reinterpret_cast<const wchar_t*>(query.c_str()), &value,
                        &length) ||
        std::u16string(static_cast<const char16_t*>(value)) != expected) {
      differ.push_back(utf8(key));
    }
  }
  return differ;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_resource <file.dll>\n");
    return 1;
  }
  // Binary mode keeps Windows from translating line ends, which would shift every offset in the
  // file.
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "version_resource: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    // The inner braces build the byte vector from the stream up to its end, so the whole file is
    // in memory before parsing starts.
    const PeFile pe(Bytes{{std::istreambuf_iterator<char>(file), {}}});
    const VersionInfo info = readVersion(pe);
    // Printing waits until everything has been read, so a malformed file leaves nothing on
    // standard output.
    print(pe, info);
#ifdef _WIN32
    const std::vector<std::string> differ = windowsDisagrees(argv[1], info);
    for (const std::string& field : differ) {
      std::fprintf(stderr, "version_resource: Windows reads %s differently\n", field.c_str());
    }
    // The exit comes after the loop so that all differing fields are reported, not just the first.
    if (!differ.empty()) return 1;
    std::printf("Windows' version API reads the same fields\n");
#endif
  } catch (const Malformed& m) {
    std::fprintf(stderr, "version_resource: %s: %s\n", argv[1], m.what.c_str());
    return 1;
  }
  return 0;
}
