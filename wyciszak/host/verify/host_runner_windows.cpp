/*
 * Plays a scenario by starting this same program again as a child process, so a plug-in that
 * crashes takes down only the child. hostRunner packs this, with file, folder and clock functions,
 * into the VerifySystem it returns. Each run writes the scenario into the run folder, lets the
 * child write its transcript and errors beside it, and reads both back once the child has ended.
 * The folder must exist first, which makeFolder sees to. The file names are the same for each run,
 * so runs in one folder must follow one another.
 */
#include "wyciszak/host/verify/host_runner_windows.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "wyciszak/host/system/quoted_argument.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/verdict/exit_status.h"

namespace {

bool writeWhole(const std::string& path, const std::string& content) {
  std::FILE* file = _wfopen(toWide(path).c_str(), L"wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // Closing writes out what is still buffered and can fail too, so its result counts. It stands
  // first in the condition so that the file is closed even after a short write.
  written = std::fclose(file) == 0 && written;
  return written;
}

std::string readWhole(const std::string& path) {
  std::string content;
  std::FILE* file = _wfopen(toWide(path).c_str(), L"rb");
  if (file == nullptr) return content;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
  std::fclose(file);
  return content;
}

// Makes a folder and those above it.
bool makeFolders(const std::string& folder) {
  std::wstring path = toWide(folder);
  // Runs up to the length itself, so the last part is made as well: "C:/a/b" skips "C:", then
  // makes "C:/a" and "C:/a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != L'/' && path[at] != L'\\') continue;
    const std::wstring part = path.substr(0, at);
    if (part.empty() || part.back() == L':') continue;
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  // A file of the same name also reports that it already exists, so the end result is checked to
  // be a folder.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE inheritedFile(const std::string& path, DWORD access, DWORD disposition) {
  // The child can use these handles as its standard streams only if they are marked as
  // inheritable.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(toWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HostRun playOnce(const std::string& dllPath, const std::string& runDir, const std::string& scenario,
                 long timeoutMs) {
  HostRun run;
  // Stands until a child has ended, so each early return reports a failure.
  run.status = EXIT_FAILED;
  const std::string scenarioPath = runDir + "/scenario.txt";
  const std::string outPath = runDir + "/transcript.txt";
  const std::string errPath = runDir + "/errors.txt";
  if (!writeWhole(scenarioPath, scenario)) {
    run.errors = "wyciszak-host: cannot write " + scenarioPath + "\n";
    return run;
  }
  wchar_t self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  // A path that does not fit is cut off and reported as the full buffer size, MAX_PATH + 1.
  if (length == 0 || length > MAX_PATH) {
    run.errors = "wyciszak-host: cannot find its own program\n";
    return run;
  }
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.3f", timeoutMs / 1000.0);
  // The limit goes over in seconds, 2500 ms as "2.500".
  std::wstring command = quotedArgument(self) + L" --timeout " + toWide(limit) + L" -- " +
                         quotedArgument(toWide(dllPath)) + L" " +
                         quotedArgument(toWide(scenarioPath));
  HANDLE out = inheritedFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritedFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = inheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    run.errors = "wyciszak-host: cannot create the files of a run in " + runDir + "\n";
  } else {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in != INVALID_HANDLE_VALUE ? in : nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a buffer of its own, and copy
    // adds no closing zero.
    std::unique_ptr<wchar_t[]> line(new wchar_t[command.size() + 1]);
    command.copy(line.get(), command.size());
    line[command.size()] = L'\0';
    if (CreateProcessW(self, line.get(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      // Waits without a bound, since keeping to the time limit is left to the child.
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = EXIT_FAILED;
      GetExitCodeProcess(process.hProcess, &code);
      // A crash code such as 0xC0000005 becomes a negative status.
      run.status = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      run.errors = "wyciszak-host: cannot start the host (" + windowsError(GetLastError()) + ")\n";
    }
  }
  for (HANDLE handle : {out, err, in}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  run.transcript = readWhole(outPath);
  // Added to what is there, so a message about a failed start is kept.
  run.errors += readWhole(errPath);
  return run;
}

}  // namespace

std::wstring quotedArgument(const std::wstring& argument) {
  return toWide(quotedArgument(fromWide(argument)));
}

VerifySystem hostRunner(const std::string& dllPath, const std::string& reportDir) {
  VerifySystem system;
  const std::string runDir = reportDir + "/run";
  // The paths are captured as copies, since the returned functions outlive the arguments.
  system.play = [dllPath, runDir](const std::string& scenario, long timeoutMs) {
    return playOnce(dllPath, runDir, scenario, timeoutMs);
  };
  system.writeFile = &writeWhole;
  system.removeFile = [](const std::string& path) { DeleteFileW(toWide(path).c_str()); };
  system.makeFolder = [runDir](const std::string& folder) {
    return makeFolders(folder) && makeFolders(runDir);
  };
  system.seconds = [] {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
  };
  return system;
}

void removeRunFiles(const std::string& reportDir) {
  const std::string runDir = reportDir + "/run";
  for (const char* name : {"/scenario.txt", "/transcript.txt", "/errors.txt"}) {
    DeleteFileW(toWide(runDir + name).c_str());
  }
  // Only an empty folder can be removed, so the files go first; anything else in it keeps it in
  // place.
  RemoveDirectoryW(toWide(runDir).c_str());
}
