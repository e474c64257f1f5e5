/*
 * Runs the plug-in's process under gdbserver and learns its outcome from the section it shares
 * with the judge. The section is mapped before anything starts, gdbserver is then found and
 * launched on the host's own program, and the status is read once gdbserver has ended.
 */
#include "wyciszak/host/judge/gdb_session_windows.h"

#include <windows.h>

#include <iostream>

#include "wyciszak/host/judge/observation.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/wide_text.h"
#include "wyciszak/host/verdict/exit_status.h"

namespace {

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring gdbServerPath() {
  wchar_t named[MAX_PATH] = L"";
  const DWORD length = GetEnvironmentVariableW(L"WYCISZAK_GDBSERVER", named, MAX_PATH);
  // For a value too long for the buffer the call returns the size it needs, so such a value is
  // passed over like an unset one. A name that fits is taken without looking whether the file
  // exists.
  if (length != 0 && length < MAX_PATH) return named;
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring beside(self);
  // Keeps the folder with its separator; with no separator, npos + 1 is 0 and the bare file name
  // is left.
  beside = beside.substr(0, beside.find_last_of(L"\\/") + 1) + L"gdbserver.exe";
  return isFile(beside) ? beside : L"Z:\\usr\\share\\win32\\gdbserver.exe";
}

int observeUnderGdb(const ObservedRun& run, unsigned port, std::string& failure) {
  // Volatile, since another process writes the state while this one holds the view.
  auto* state = static_cast<const volatile ObservedState*>(
      MapViewOfFile(run.shared, FILE_MAP_READ, 0, 0, sizeof(ObservedState)));
  if (state == nullptr) {
    failure = "cannot read the section shared with the plug-in's process (" +
              windowsError(GetLastError()) + ")";
    return -1;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring server = gdbServerPath();
  std::wstring commandLine = L"\"" + server + L"\" --once :" + std::to_wstring(port) + L" \"" +
                             self + L"\" " + run.arguments;
  PROCESS_INFORMATION started{};
  DWORD createError = 0;
  // The child writes to the same standard output, so what is buffered here has to go out first to
  // keep its place.
  std::cout.flush();
  std::cerr << "wyciszak-host: the plug-in's process waits under gdbserver for "
               "i686-w64-mingw32-gdb -ex 'target remote :"
            << port << "'\n";
  std::cerr.flush();
  const bool created =
      startWithHandles(server, commandLine, run.input, GetStdHandle(STD_OUTPUT_HANDLE),
                       GetStdHandle(STD_ERROR_HANDLE), 0, started, createError);
  if (!created) {
    failure = "cannot start gdbserver " + fromWide(server) + " (" +
              windowsError(createError, fromWide(server)) +
              "); install gdb-mingw-w64-target or name it in WYCISZAK_GDBSERVER";
    UnmapViewOfFile(const_cast<ObservedState*>(state));
    return -1;
  }
  CloseHandle(started.hThread);
  // No time limit applies: a debugging session lasts as long as its user wants.
  WaitForSingleObject(started.hProcess, INFINITE);
  CloseHandle(started.hProcess);
  const uint32_t finished = state->finished;
  UnmapViewOfFile(const_cast<ObservedState*>(state));
  // finished holds the status plus one, so that 0 can mean the run never ended: 1 gives status 0,
  // and 3 gives status 2.
  if (finished != 0) return static_cast<int>(finished - 1);
  std::cerr << "wyciszak-host: the plug-in's process ended under gdb before the run did; what "
               "ended it, gdb saw\n";
  return EXIT_PLUGIN_FAULT;
}
