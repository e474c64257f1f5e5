// --expect and --update: a run's transcript against the expected one, and what comes of it.
#pragma once

#include <ostream>
#include <string>

/// A run's transcript compared with the expected file's.
struct ExpectedCheck {
  std::string diff;     ///< unified diff from the expected transcript; empty when they agree
  bool write = false;   ///< with update: the file is to be written, with `content`
  std::string content;  ///< the transcript as an expected file holds it (plug-in names only)
};

/// Compares `transcript` with `expected`, the file's text (nullptr for a file that does not
/// exist, which expects nothing). Carriage returns in the file are not read (a checkout with
/// Windows line ends expects the same transcript), and "loaded" lines compare by the
/// plug-in's file name. With `update`, a missing or differing file is to be written.
ExpectedCheck checkExpected(const std::string* expected, const std::string& transcript,
                            const std::string& path, bool update);

/// Prints the diff on `out` and says on `error` what came of the check; the exit status: the
/// run's `status` when the transcript agreed or the file was updated (`written`),
/// EXIT_TRANSCRIPT_DIFFERS without --update, EXIT_WRITE_ERROR when the update failed.
int reportExpected(const ExpectedCheck& check, int status, bool written, const std::string& path,
                   std::ostream& out, std::ostream& error);
