// --expect and --update: a run's transcript against the expected one, and what comes of it.
#pragma once

#include <ostream>
#include <string>

/// A run's transcript compared with the expected file's.
struct ExpectedCheck {
  std::string diff;       ///< unified diff from the expected transcript; empty when they agree
  bool write = false;     ///< with update: the file is to be written, with `content`
  bool heldBack = false;  ///< with update: it would be written, but the run did not end with 0
  std::string content;    ///< the transcript as an expected file holds it (plug-in names only)
};

/// Compares `transcript` with `expected`, the file's text (nullptr for a file that does not
/// exist, which expects nothing). Carriage returns in the file are not read (a checkout with
/// Windows line ends expects the same transcript), and "loaded" lines compare by the
/// plug-in's file name. With `update`, a missing or differing file is to be written, but
/// only from a run that ended with status 0: a failed run's transcript is no expectation.
ExpectedCheck checkExpected(const std::string* expected, const std::string& transcript,
                            const std::string& path, bool update, int status);

/// What is said when the expected file does not exist and --update was not given: where the
/// first one comes from.
std::string missingExpected(const std::string& path);

/// Prints the diff on `out` and says on `error` what came of the check; the exit status: the
/// run's `status` when the transcript agreed, the file was updated (`written`) or held back,
/// EXIT_TRANSCRIPT_DIFFERS without --update, EXIT_WRITE_ERROR when the update failed.
int reportExpected(const ExpectedCheck& check, int status, bool written, const std::string& path,
                   std::ostream& out, std::ostream& error);
