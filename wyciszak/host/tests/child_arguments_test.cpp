// The plug-in's process's command line: every field the judge writes comes back as it was,
// texts with blanks, quotes and backslashes among them, and a line that is no child's is
// refused.
#include "wyciszak/host/cli/child_arguments.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "wyciszak/host/text/wide_text.h"
#endif

namespace {

#ifdef _WIN32
// The arguments as the child's program gets them: the line split as Windows splits it.
std::vector<std::string> asTheChildGetsThem(const std::string& line) {
  int count = 0;
  const std::u16string wide = utf8ToUtf16("\"C:\\host.exe\" " + line);
  wchar_t** split = CommandLineToArgvW(std::wstring(wide.begin(), wide.end()).c_str(), &count);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    const std::wstring argument = split[index];
    arguments.push_back(utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
  }
  LocalFree(split);
  return arguments;
}

// Each field comes back through Windows' own splitting, a text however it is quoted.
TEST(ChildArguments, EveryFieldComesBack) {
  struct Case {
    const char* label;
    const char* dllPath;
    bool trace, interactive, console, underGdb, journal;
  };
  const Case cases[] = {
      {"<stdin>", "Wyciszak.dll", false, true, true, false, false},
      {"my scenario.txt", "C:\\Program Files\\plug-ins\\bad.dll", true, false, false, false, true},
      {"say \"hi\".txt", "folder\\", false, false, false, true, false},
      {"back\\\\\"slash", "", true, true, false, true, false},
      {"zażółć.txt", "\\\\server\\share\\p.dll", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChildArguments child;
    child.shared = 0x1F4;
    child.label = c.label;
    child.dllPath = c.dllPath;
    child.trace = c.trace;
    child.interactive = c.interactive;
    child.console = c.console;
    child.underGdb = c.underGdb;
    child.journal = c.journal;
    child.interruptEvent = 0x2A8;
    ChildArguments back;
    ASSERT_TRUE(parseChildArguments(asTheChildGetsThem(childCommandLine(child)), back));
    EXPECT_EQ(back.shared, child.shared);
    EXPECT_EQ(back.interruptEvent, child.interruptEvent);
    EXPECT_EQ(back.label, child.label);
    EXPECT_EQ(back.dllPath, child.dllPath);
    EXPECT_EQ(back.trace, child.trace);
    EXPECT_EQ(back.interactive, child.interactive);
    EXPECT_EQ(back.console, child.console);
    EXPECT_EQ(back.underGdb, child.underGdb);
    EXPECT_EQ(back.journal, child.journal);
  }
}
#endif

// Only a line the judge wrote is a child's: the mode first, the handles numbers, the flags
// marked, every field there.
TEST(ChildArguments, RefusesALineThatIsNoChilds) {
  const std::vector<std::string> good = {"host.exe", kChildMode, "500",  "0",
                                         "-ti",      "s.txt",    "p.dll"};
  ChildArguments child;
  ASSERT_TRUE(parseChildArguments(good, child));
  EXPECT_EQ(child.shared, 500u);
  EXPECT_TRUE(child.trace && child.interactive && !child.console && !child.underGdb);
  struct Case {
    size_t field;
    const char* value;
  };
  const Case cases[] = {{1, "--trace"}, {2, ""}, {2, "0x1F4"}, {3, "-1"}, {4, "ti"}, {4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> bad = good;
    bad[c.field] = c.value;
    EXPECT_FALSE(parseChildArguments(bad, child));
  }
  std::vector<std::string> shorter = good;
  shorter.pop_back();
  EXPECT_FALSE(parseChildArguments(shorter, child));
}

}  // namespace
