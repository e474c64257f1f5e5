#include "wyciszak/host/cli/text_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Numbered lines, "1\n" to "<lines>\n", with line `changed` (1-based, 0 for none) replaced by "x".
std::string numbered(int changed = 0, int lines = 10) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    text += line == changed ? std::string("x") : std::to_string(line);
    text += '\n';
  }
  return text;
}

struct DiffCase {
  const char* what;
  std::string expected;
  std::string actual;
  std::string diff;  // after the two label lines
};

// Wrong hunk numbers, lost context, joined or split hunks and a missing last line feed each
// make a diff that `patch` and a reader take for another change.
TEST(UnifiedDiff, PrintsTheHunksDiffPrints) {
  const DiffCase cases[] = {
      {"one line changed in the middle", numbered(), numbered(5),
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+x\n 6\n 7\n 8\n"},
      {"the first line: no context before it", numbered(), numbered(1),
       "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n"},
      {"lines added at the end", "a\n", "a\nb\nc\n", "@@ -1,1 +1,3 @@\n a\n+b\n+c\n"},
      {"everything removed: the empty side names line 0", "a\nb\n", "",
       "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"a last line without its line feed", "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"a line inserted before a kept one is matched, not rewritten", "a\nb\nc\n", "a\nnew\nb\nc\n",
       "@@ -1,3 +1,4 @@\n a\n+new\n b\n c\n"},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unifiedDiff(c.expected, c.actual, "want", "got"), "--- want\n+++ got\n" + c.diff);
  }
}

// Two changes more than six kept lines apart are two hunks, each with its own numbers; closer
// ones are one.
TEST(UnifiedDiff, SplitsHunksOnlyOverLongKeptStretches) {
  std::string far = numbered(20, 20);
  far.replace(far.find("2\n"), 1, "y");  // line 2 and line 20: 17 kept lines between
  EXPECT_EQ(unifiedDiff(numbered(0, 20), far, "a", "b"),
            "--- a\n+++ b\n"
            "@@ -1,5 +1,5 @@\n 1\n-2\n+y\n 3\n 4\n 5\n"
            "@@ -17,4 +17,4 @@\n 17\n 18\n 19\n-20\n+x\n");
  std::string near = numbered(9);
  near.replace(near.find("2\n"), 1, "y");  // lines 2 and 9: six kept lines between
  EXPECT_EQ(unifiedDiff(numbered(), near, "a", "b"),
            "--- a\n+++ b\n@@ -1,10 +1,10 @@\n 1\n-2\n+y\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+x\n 10\n");
}

// Equal texts give no diff at all, which is what tells --expect the run matched.
TEST(UnifiedDiff, EqualTextsGiveNothing) {
  EXPECT_EQ(unifiedDiff("", "", "a", "b"), "");
  EXPECT_EQ(unifiedDiff(numbered(), numbered(), "a", "b"), "");
}

}  // namespace

// The full path of a loaded plug-in, which differs between machines, never fails a comparison;
// nothing else is touched.
TEST(PluginNames, CutsLoadedLinesToTheFileName) {
  struct Case {
    const char* transcript;
    const char* compared;
  } const cases[] = {
      {"loaded Z:\\work\\bin\\Wyciszak.dll\n== start\n", "loaded Wyciszak.dll\n== start\n"},
      {"unloaded\nloaded C:/p/hello.dll\n", "unloaded\nloaded hello.dll\n"},
      {"loaded Wyciszak.dll\n", "loaded Wyciszak.dll\n"},
      {"  log 0 \"loaded C:\\x.dll\"\n", "  log 0 \"loaded C:\\x.dll\"\n"},
      {"loaded a\\b.dll", "loaded b.dll"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    EXPECT_EQ(withPluginNamesOnly(c.transcript), c.compared);
  }
}
