#include "wyciszak/host/cli/expected_transcript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "wyciszak/host/verdict/exit_status.h"

namespace {

const std::string kRun = "loaded C:\\plugins\\hello.dll\nlog 1\nunloaded\n";
const std::string kFile = "loaded hello.dll\nlog 1\nunloaded\n";

struct ExpectCase {
  const char* what;
  bool exists;
  std::string expected;
  bool update;
  bool written;  // what writing the file gave, when it is written
  bool write;
  int status;
  const char* error;  // what is said on standard error
};

// A missing file must be written only with --update, an agreeing one never (not even when it
// differs only by line ends or the plug-in's folder), and the status must say whether the
// check held: 0 after an update, 12 for a difference without it, 11 when writing failed.
TEST(ExpectedTranscript, WritesOnlyWhatUpdateAsksFor) {
  const ExpectCase cases[] = {
      {"agrees", true, kFile, false, false, false, 0, ""},
      {"agrees with Windows line ends", true, "loaded hello.dll\r\nlog 1\r\nunloaded\r\n", true,
       false, false, 0, ""},
      {"differs", true, "loaded hello.dll\nlog 2\nunloaded\n", false, false, false,
       EXIT_TRANSCRIPT_DIFFERS, "wyciszak-host: the transcript differs from e.txt\n"},
      {"differs, updated", true, "loaded hello.dll\nlog 2\nunloaded\n", true, true, true, 0,
       "wyciszak-host: wrote the expected transcript e.txt\n"},
      {"missing, updated", false, "", true, true, true, 0,
       "wyciszak-host: wrote the expected transcript e.txt\n"},
      {"missing, not written", false, "", true, false, true, EXIT_WRITE_ERROR,
       "wyciszak-host: cannot write the expected transcript e.txt\n"},
  };
  for (const ExpectCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ExpectedCheck check =
        checkExpected(c.exists ? &c.expected : nullptr, kRun, "e.txt", c.update, 0);
    EXPECT_EQ(check.write, c.write);
    EXPECT_EQ(check.content, kFile);
    std::ostringstream out;
    std::ostringstream error;
    EXPECT_EQ(reportExpected(check, 0, c.written, "e.txt", out, error), c.status);
    EXPECT_EQ(out.str(), check.diff);
    EXPECT_EQ(error.str(), c.error);
  }
}

// A run that did not end with 0 writes nothing, missing or differing, and ends with its own
// status; a missing file shows the whole transcript as added all the same.
TEST(ExpectedTranscript, FailedRunWritesNothingAndKeepsItsStatus) {
  const std::string differing = "loaded hello.dll\nlog 2\nunloaded\n";
  for (const std::string* expected : {static_cast<const std::string*>(nullptr), &differing}) {
    for (int status : {EXIT_BAD_SCENARIO, EXIT_PLUGIN_FAULT}) {
      SCOPED_TRACE(std::to_string(status) + (expected == nullptr ? ", missing" : ", differs"));
      const ExpectedCheck check = checkExpected(expected, kRun, "e.txt", true, status);
      EXPECT_FALSE(check.write);
      std::ostringstream out;
      std::ostringstream error;
      EXPECT_EQ(reportExpected(check, status, false, "e.txt", out, error), status);
      EXPECT_EQ(error.str(), "wyciszak-host: the run ended with status " + std::to_string(status) +
                                 "; e.txt is not written\n");
      if (expected == nullptr) {
        EXPECT_EQ(out.str(),
                  "--- e.txt\n+++ transcript\n@@ -0,0 +1,3 @@\n+loaded hello.dll\n+log "
                  "1\n+unloaded\n");
      }
    }
  }
  // Agreeing, a failed run is said by its status alone.
  const ExpectedCheck agreeing = checkExpected(&kFile, kRun, "e.txt", true, EXIT_PLUGIN_FAULT);
  std::ostringstream out;
  std::ostringstream error;
  EXPECT_EQ(reportExpected(agreeing, EXIT_PLUGIN_FAULT, false, "e.txt", out, error),
            EXIT_PLUGIN_FAULT);
  EXPECT_EQ(error.str(), "");
}

}  // namespace
