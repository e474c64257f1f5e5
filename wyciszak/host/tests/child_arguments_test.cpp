// The plug-in's process's command line: every field the judge writes comes back as it was,
// texts with blanks, quotes and backslashes among them, and a line that is no child's is
// refused; so does the child started ahead, as the supervisor hands it to the judge.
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
    child.observedEvent = c.underGdb ? 0 : 0x3C4;
    ChildArguments back;
    ASSERT_TRUE(parseChildArguments(asTheChildGetsThem(childCommandLine(child)), back));
    EXPECT_EQ(back.shared, child.shared);
    EXPECT_EQ(back.interruptEvent, child.interruptEvent);
    EXPECT_EQ(back.observedEvent, child.observedEvent);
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
  const std::vector<std::string> good = {"host.exe", kChildMode, "500",   "0",
                                         "612",      "-ti",      "s.txt", "p.dll"};
  ChildArguments child;
  ASSERT_TRUE(parseChildArguments(good, child));
  EXPECT_EQ(child.shared, 500u);
  EXPECT_EQ(child.observedEvent, 612u);
  EXPECT_TRUE(child.trace && child.interactive && !child.console && !child.underGdb);
  struct Case {
    size_t field;
    const char* value;
  };
  const Case cases[] = {{1, "--trace"}, {2, ""},  {2, "0x1F4"}, {3, "-1"},
                        {4, ""},        {4, "-"}, {5, "ti"},    {5, ""}};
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

// The child started ahead comes back to the judge word for word from its one argument; the
// argument that names none, and any the supervisor did not write, name none.
TEST(ChildAhead, ComesBackFromItsArgumentOrNamesNone) {
  ChildAhead ahead;
  ahead.process = 0x1F4;
  ahead.processId = 0x10C;
  ahead.threadId = 0x110;
  ahead.job = 0;  // the system gave none
  ahead.shared = 0x2A8;
  ahead.output = 0x2B0;
  ahead.errors = 0x2B8;
  ahead.observedEvent = 4294967292u;
  const std::string argument = childAheadArgument(ahead);
  ChildAhead back;
  ASSERT_TRUE(parseChildAhead(argument, back));
  const uint32_t ChildAhead::*words[] = {&ChildAhead::process,  &ChildAhead::processId,
                                         &ChildAhead::threadId, &ChildAhead::job,
                                         &ChildAhead::shared,   &ChildAhead::output,
                                         &ChildAhead::errors,   &ChildAhead::observedEvent};
  for (const auto word : words) EXPECT_EQ(back.*word, ahead.*word);

  const std::string refused[] = {kNoChildAhead,
                                 "",
                                 argument + ",1",
                                 argument.substr(0, argument.rfind(',')),
                                 argument + ",",
                                 "," + argument,
                                 "500,268,272,0,680,688,696,x",
                                 "500,268,272,0,680,688,,4",
                                 "0,268,272,0,680,688,696,4",
                                 "500,0,272,0,680,688,696,4"};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    ChildAhead none;
    none.process = 7;
    EXPECT_FALSE(parseChildAhead(text, none));
    EXPECT_EQ(none.process, 7u);  // left as it was
  }
}

}  // namespace
