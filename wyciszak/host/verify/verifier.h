// wyciszak-host --verify: runs the checks of a level on a plug-in, each scenario played by the
// plain host in a process of its own, and writes what it found: a progress line per check, the
// log and a reproducer per finding in the report folder, and a JUnit file.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

/// What the verifier was asked.
struct VerifyOptions {
  int level = 5;
  uint64_t seed = 1;
  int repeat = 1;
  std::string reportDir = "wyciszak-verify";
  std::string junitPath;  ///< empty: none
  std::string dllPath;
  std::string host = "wyciszak-host";  ///< how the replay line names the host
};

/// One play of a scenario by the plain host.
struct HostRun {
  int status = 0;
  std::string transcript;  ///< its standard output
  std::string errors;      ///< its standard error
};

/// What the verifier needs of the system: playing a scenario (its text) with a call limit,
/// writing and removing a file, making a folder, and a clock in seconds.
struct VerifySystem {
  std::function<HostRun(const std::string& scenario, long timeoutMs)> play;
  std::function<bool(const std::string& path, const std::string& content)> writeFile;
  std::function<void(const std::string& path)> removeFile;
  std::function<bool(const std::string& folder)> makeFolder;
  std::function<double()> seconds;
};

/// Runs the checks; 0 when nothing was found, 15 when something was, 1 when the report could
/// not be written or the plug-in could not be played at all (the reason on err).
int verify(const VerifyOptions& options, VerifySystem& system, std::ostream& out,
           std::ostream& err);

/// The line that names what a run that ended with status showed: the host's report line
/// ("plug-in fault: ...") or its first error line, else the status's own words.
std::string findingLine(const HostRun& run);

/// Text for XML: &, <, >, " and ' as entities, control characters but tab and line feed
/// dropped (XML 1.0 has no form for them).
std::string xmlEscaped(const std::string& text);
