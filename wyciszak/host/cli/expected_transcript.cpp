/*
 * Compares a run's transcript with the expected text and turns the result into messages and an
 * exit status. Neither function touches the file: the caller writes content between the two calls
 * when write is set, and tells reportExpected whether that worked.
 */
#include "wyciszak/host/cli/expected_transcript.h"

#include <algorithm>

#include "wyciszak/host/cli/text_diff.h"
#include "wyciszak/host/verdict/exit_status.h"

ExpectedCheck checkExpected(const std::string* expected, const std::string& transcript,
                            const std::string& path, bool update, int status) {
  std::string wanted = expected == nullptr ? std::string() : *expected;
  wanted.erase(std::remove(wanted.begin(), wanted.end(), '\r'), wanted.end());
  ExpectedCheck check;
  check.content = withPluginNamesOnly(transcript);
  // Both sides are reduced alike, so a file that holds a full path still agrees.
  check.diff = unifiedDiff(withPluginNamesOnly(wanted), check.content, path, "transcript");
  // A missing file is due even when the diff is empty, as with an empty transcript.
  const bool due = update && (expected == nullptr || !check.diff.empty());
  check.write = due && status == EXIT_SCENARIO_RAN;
  check.heldBack = due && !check.write;
  return check;
}

std::string missingExpected(const std::string& path) {
  return "the expected transcript " + path +
         " does not exist; write it from a run with --update (the build target "
         "update_transcripts does it for every scenario test, update_<test> for one)";
}

int reportExpected(const ExpectedCheck& check, int status, bool written, const std::string& path,
                   std::ostream& out, std::ostream& error) {
  out << check.diff;
  // Flushed so that the diff comes before the message on the other stream.
  out.flush();
  if (check.write) {
    if (!written) {
      error << "wyciszak-host: cannot write the expected transcript " << path << '\n';
      return EXIT_WRITE_ERROR;
    }
    error << "wyciszak-host: wrote the expected transcript " << path << '\n';
    return status;
  }
  if (check.heldBack) {
    error << "wyciszak-host: the run ended with status " << status << "; " << path
          << " is not written\n";
    return status;
  }
  if (check.diff.empty()) return status;
  error << "wyciszak-host: the transcript differs from " << path << '\n';
  // Replaces the run's own status, even one that was already a failure.
  return EXIT_TRANSCRIPT_DIFFERS;
}
