// The plug-in's debug output as transcript lines: each its own, cut where it floods.
#include "wyciszak/host/messenger/debug_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(DebugOutput, EachTextALineOfItsOwn) {
  std::ostringstream out;
  PluginOutputLines lines(out, "debug output");
  lines.add("started\n");
  lines.add("no line end");
  lines.add("two\nlines\n");
  lines.add("");
  lines.add(std::string(kDebugLineLimit + 5, 'x'));
  lines.callEnded();
  EXPECT_EQ(out.str(),
            "  debug output \"started\"\n"
            "  debug output \"no line end\"\n"
            "  debug output \"two\\nlines\"\n"
            "  debug output \"\"\n"
            "  debug output \"" +
                std::string(kDebugLineLimit, 'x') + "\"... (205 bytes)\n");
}

// A flood shows its first lines and counts the rest as the call ends; the next call shows
// its own again.
TEST(DebugOutput, AFloodIsCutAndCountedPerCall) {
  std::ostringstream out;
  PluginOutputLines lines(out, "debug output");
  for (unsigned line = 0; line < kShownDebugLines + 1000; ++line) lines.add("storm\n");
  lines.callEnded();
  lines.add("calm\n");
  lines.callEnded();
  std::string expected;
  for (unsigned line = 0; line < kShownDebugLines; ++line) expected += "  debug output \"storm\"\n";
  expected += "  debug output: 1000 more lines not shown\n  debug output \"calm\"\n";
  EXPECT_EQ(out.str(), expected);
}

// A stream's bytes come in blocks that cut lines anywhere: each whole line is shown once, and
// what is left without an end is shown as the call ends.
TEST(DebugOutput, AStreamIsShownLineByLine) {
  std::ostringstream out;
  PluginOutputLines lines(out, "standard output");
  lines.addBytes("first li");
  lines.addBytes("ne\nsecond\nthi");
  lines.addBytes("rd");
  lines.flushPartial();
  lines.callEnded();
  lines.flushPartial();
  EXPECT_EQ(out.str(),
            "  standard output \"first line\"\n"
            "  standard output \"second\"\n"
            "  standard output \"third\"\n");
}

}  // namespace
