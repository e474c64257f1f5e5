#include "wyciszak/host/pe/source_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "wyciszak/host/judge/observation.h"
#include "wyciszak/host/pe/pe_probe.h"

namespace {

// What a report adds after module+offset, for each part known or not.
TEST(SourceMap, SaysWhatIsKnownAfterTheOffset) {
  struct Case {
    SourcePlace place;
    const char* suffix;
  };
  const Case cases[] = {
      {{"faultyFunction", "m.cpp", 12}, " (faultyFunction, m.cpp:12)"},
      {{"ns::other", "", 0}, " (ns::other)"},
      {{"", "m.cpp", 3}, " (m.cpp:3)"},
      {{"", "", 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sourceSuffix(c.place), c.suffix);
  }
  // The check value of the CRC-32 that debug links use.
  EXPECT_EQ(debugLinkCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(debugLinkCrc(""), 0u);
}

// Bytes that are no image, or an image without symbols or lines, give an empty map that answers
// nothing, wherever it is asked.
TEST(SourceMap, KnowsNothingOfWhatIsNoImage) {
  for (const std::string& bytes : {std::string(), std::string("MZ"), std::string(4096, '\0')}) {
    const SourceMap map(bytes);
    EXPECT_TRUE(map.empty());
    const SourcePlace place = map.at(0x1000);
    EXPECT_EQ(sourceSuffix(place), "");
  }
}

#ifdef WYC_SOURCE_MAPS

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string image(const std::string& name) {
  const std::string bytes = readFile(std::string(WYC_SOURCE_MAPS) + "/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// A reader of the files beside the test images, as the host reads those beside the plug-in.
bool readBeside(const std::string& name, std::string& bytes) {
  std::ifstream in(std::string(WYC_SOURCE_MAPS) + "/" + name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The fixture's line that holds "// line: <marker>".
unsigned markedLine(const std::string& marker) {
  std::ifstream in(WYC_SOURCE_MAP_FIXTURE);
  std::string line;
  for (unsigned number = 1; std::getline(in, line); ++number) {
    if (line.find("// line: " + marker) != std::string::npos) return number;
  }
  ADD_FAILURE() << "no marker " << marker;
  return 0;
}

// An exported function's offset from the image's base.
uint32_t exportOffset(const std::string& bytes, const char* name) {
  const ExportTable table = readExports(bytes);
  const auto found = table.names.find(name);
  if (found == table.names.end()) {
    ADD_FAILURE() << "no export " << name;
    return 0;
  }
  return table.functions[found->second].address;
}

const char kFile[] = "source_map_fixture.cpp";

// The functions and lines the toolchain wrote, in each form a plug-in carries them: DWARF 5
// (the compiler's default), DWARF 4, and a stripped DLL with its debug file beside it. Every
// byte of a function maps to that function and to lines within it; a C++ name is demangled and
// shown without its parameters, one in an anonymous namespace named too; a return address
// names the call before it.
TEST(SourceMap, NamesFunctionsAndLinesOfEveryForm) {
  struct Case {
    const char* dll;
    bool debugFile;
  };
  const Case cases[] = {{"dwarf5.dll", false}, {"dwarf4.dll", false}, {"stripped.dll", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dll);
    const std::string bytes = image(c.dll);
    EXPECT_EQ(SourceMap(bytes).empty(), c.debugFile);
    const SourceMap map = pluginSourceMap(bytes, &readBeside);
    ASSERT_FALSE(map.empty());

    const uint32_t store = exportOffset(bytes, "fixtureStore");
    const SourcePlace first = map.at(store);
    EXPECT_EQ(first.function, "fixtureStore");
    EXPECT_EQ(first.file, kFile);
    EXPECT_EQ(first.line, markedLine("store begins"));
    std::set<unsigned> lines;
    for (uint32_t offset = store; map.at(offset).function == "fixtureStore"; ++offset) {
      lines.insert(map.at(offset).line);
    }
    EXPECT_EQ(*lines.begin(), markedLine("store begins"));
    EXPECT_EQ(*lines.rbegin(), markedLine("store ends"));
    EXPECT_EQ(lines.count(markedLine("call")), 1u);
    EXPECT_EQ(lines.count(markedLine("write")), 1u);
    // Where a line starts, a return address names the line before it.
    uint32_t next = store + 1;
    while (map.at(next).line == first.line) ++next;
    EXPECT_EQ(map.at(next, true).line, first.line);
    EXPECT_NE(map.at(next).line, first.line);

    // Every function of the image, by its name in the source.
    std::set<std::string> names;
    unsigned twiceLine = 0;
    for (uint32_t offset = 0x1000; offset < 0x1200; ++offset) {
      const SourcePlace place = map.at(offset);
      if (place.function.empty()) continue;
      if (names.insert(place.function).second && place.function == "fixture::twice") {
        twiceLine = place.line;
      }
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"fixture::twice", "fixtureStore", "hidden", "fixtureHidden"}));
    EXPECT_EQ(twiceLine, markedLine("twice"));
    EXPECT_EQ(map.at(exportOffset(bytes, "fixtureHidden") - 1, true).function,
              map.at(exportOffset(bytes, "fixtureHidden") - 1).function);

    // Outside the code: the headers, past the image.
    EXPECT_EQ(sourceSuffix(map.at(0)), "");
    EXPECT_EQ(sourceSuffix(map.at(0x7FFFFFF0)), "");
  }
}

// A debug file is taken only when its CRC is the one the link names, beside the DLL or in the
// .debug folder there; otherwise the DLL's own (none) stands.
TEST(SourceMap, TakesOnlyTheDebugFileTheLinkNames) {
  std::string name;
  uint32_t crc = 0;
  ASSERT_TRUE(readDebugLink(image("stripped.dll"), name, crc));
  EXPECT_EQ(name, "stripped.dll.debug");
  EXPECT_EQ(crc, debugLinkCrc(image("stripped.dll.debug")));
  EXPECT_FALSE(readDebugLink(image("dwarf5.dll"), name, crc));

  const auto nowhere = [](const std::string&, std::string&) { return false; };
  EXPECT_TRUE(pluginSourceMap(image("stripped.dll"), nowhere).empty());
  EXPECT_TRUE(pluginSourceMap(image("stale.dll"), &readBeside).empty());
  std::string asked;
  const auto inDebugFolder = [&asked](const std::string& file, std::string& bytes) {
    asked += file + ";";
    return file.rfind(".debug/", 0) == 0 && readBeside(file.substr(7), bytes);
  };
  const SourceMap found = pluginSourceMap(image("stripped.dll"), inDebugFolder);
  EXPECT_EQ(asked, "stripped.dll.debug;.debug/stripped.dll.debug;");
  EXPECT_EQ(found.at(exportOffset(image("stripped.dll"), "fixtureStore")).function, "fixtureStore");
}

// A damaged image (cut short anywhere, or any byte changed) is read without reading outside
// it: what can be read is named, the rest left out.
TEST(SourceMap, ReadsDamagedImagesSafely) {
  const std::string bytes = image("dwarf5.dll");
  const uint32_t store = exportOffset(bytes, "fixtureStore");
  for (size_t length = 0; length < bytes.size(); length += 61) {
    const SourceMap map(std::string_view(bytes).substr(0, length));
    sourceSuffix(map.at(store));
  }
  for (size_t at = 0; at < bytes.size(); at += 3) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    const SourceMap map(damaged);
    sourceSuffix(map.at(store));
  }
}

// The observer's places in the module whose map it holds name the source, a call site by its
// call; places in other modules, or outside them, stay module+offset and bare addresses.
TEST(SourceMap, NamesThePlacesOfTheModuleItBelongsTo) {
  const std::string bytes = image("dwarf5.dll");
  const uint32_t store = exportOffset(bytes, "fixtureStore");
  const std::string named =
      "fixtureStore, source_map_fixture.cpp:" + std::to_string(markedLine("store begins")) + ")";
  ModuleMap modules;
  constexpr uint32_t kBase = 0x10000000;
  modules.add(kBase, kBase + 0x10000, "fx.dll", std::make_shared<const SourceMap>(bytes));
  modules.add(0x20000000, 0x20010000, "other.dll");
  char offset[32];
  char after[32];
  std::snprintf(offset, sizeof offset, "fx.dll+0x%x (", static_cast<unsigned>(store));
  std::snprintf(after, sizeof after, "fx.dll+0x%x (", static_cast<unsigned>(store + 1));
  EXPECT_EQ(modules.place(kBase + store), offset + named);
  EXPECT_EQ(modules.place(kBase + store + 1, true), after + named);
  EXPECT_EQ(modules.place(0x20000010), "other.dll+0x10");
  EXPECT_EQ(modules.place(0x30000000), "0x30000000");

  Ending ending;
  ending.address = 0x30000000;
  ending.callSite = kBase + store + 1;
  const FaultReport report = judge(ending, ObservedState{}, modules, Observer{});
  EXPECT_EQ(report.callSite, after + named);
}

#endif  // WYC_SOURCE_MAPS

}  // namespace
