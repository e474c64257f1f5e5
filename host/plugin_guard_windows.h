// How the host watches the plug-in on Windows: every call into it runs under the host's own
// exception frame and a time limit; the host operations it calls are named in a report; its
// own threads, abort, ends of the process and DllMain are watched too. Whatever goes wrong is
// reported by a thread of the host's own, from a stack the plug-in has not used up, in one line
// of the transcript and of standard error, and the host ends with the status of that case.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/emulated_host.h"
#include "host/output.h"

/// A sink over a Windows handle: the bytes as they are, or to a console as UTF-16.
class HandleSink : public OutputSink {
 public:
  /// A sink writing to handle.
  explicit HandleSink(HANDLE handle);
  bool write(const char* bytes, std::size_t count) override;
  std::string error() const override;
  /// True when the handle is a console.
  bool console() const { return console_; }

 private:
  HANDLE handle_;
  bool console_;
  DWORD error_ = 0;
  std::string pending_;  // the start of a UTF-8 sequence a console write cut off
};

/// A UTF-8 text (a path) in the form of Windows' wide calls.
std::wstring toWide(const std::string& text);
/// A text of Windows' wide calls in UTF-8.
std::string fromWide(const std::wstring& text);

/// The memory a loaded module occupies, from its own header.
void imageOf(HMODULE module, uint32_t& begin, uint32_t& end);

/// A Windows error as its number and the system's text for it; each insert the text leaves
/// for a caller to fill (%1) names subject instead.
std::string windowsError(DWORD error, const std::string& subject = std::string());

/// Starts watching, before the plug-in is loaded: the reporting thread, the handlers, the
/// host's lock (held by this thread from now on, except inside calls into the plug-in). The
/// transcript is flushed before a report; timeoutMs 0 sets no time limit.
void startGuard(OutputBuffer& transcript, const std::string& pluginName, uint32_t timeoutMs);
/// Loads the plug-in at its full path, its own folder searched first for the DLLs it needs,
/// with its DllMain watched; null with GetLastError's error when it fails.
HMODULE loadWatched(const std::wstring& fullPath);
/// After loading: where the plug-in lies; its calls that end the process, or that would set its
/// own unhandled-exception filter, routed to the host.
void watchPlugin(HMODULE module, MessageProc proc, const EmulatedHost* host);
/// The plug-in's export as the host calls it, under the guard.
uint32_t WYC_STDCALL guardedProc(const RequestHeader* request);
/// In interactive mode: Ctrl+C (or Ctrl+Break) while the host waits for input stops the plug-in
/// (20002), unloads it and ends the host with EXIT_INTERRUPTED; during a call into the plug-in
/// it does so once the call has returned. A second one ends the host at once. Null for both
/// once the host stops the plug-in itself.
void stopOnInterrupt(EmulatedHost* host, HMODULE module);
/// Unloads the plug-in with its DllMain watched; then the blocks it left on its heap end the run.
BOOL unloadPlugin(HMODULE module);
/// Ends the run with what the plug-in's checked heap found, in the words that follow the
/// plug-in's name: a misuse, or with leak the blocks it left.
[[noreturn]] void reportHeapFault(bool leak, const char* words);
