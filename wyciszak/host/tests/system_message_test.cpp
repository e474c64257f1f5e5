#include "wyciszak/host/system/system_message.h"

#include <gtest/gtest.h>

namespace {

// The system's texts leave inserts for the caller (%1, %1!s!); each is filled with what the
// error is about, never printed as it stands; a % that starts no insert stays.
TEST(SystemMessage, FillsTheInsertsAndTrimsTheEnd) {
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"Bad EXE format for %1.\r\n", "Windows error 193: Bad EXE format for Z:\\p\\x.dll"},
      {"%1 is not a valid Win32 application.\r\n",
       "Windows error 193: Z:\\p\\x.dll is not a valid Win32 application"},
      {"The file %1!s! and %2 differ. ",
       "Windows error 193: The file Z:\\p\\x.dll and Z:\\p\\x.dll differ"},
      {"%12 left", "Windows error 193: Z:\\p\\x.dll left"},
      {"100% sure, %0 and a last %", "Windows error 193: 100% sure, %0 and a last %"},
      {"Module not found.\r\n", "Windows error 193: Module not found"},
      {".\r\n", "Windows error 193"},
      {"", "Windows error 193"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(systemMessage(193, row.text, "Z:\\p\\x.dll"), row.message);
  }
}

}  // namespace
