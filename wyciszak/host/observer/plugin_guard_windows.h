// The plug-in's side of the host on Windows, in the process that plays the scenario: it
// publishes what the observer (the process the user started, its debugger) reads when it stops
// this one, and tells it in notes what only this side sees: an answer the host cannot read, a
// call that left the FPU state changed, abort, the plug-in unloaded, the run done. Faults,
// threads and the ends of the process the observer sees for itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "wyciszak/host/messenger/emulated_host.h"
#include "wyciszak/host/observer/observation.h"
#include "wyciszak/host/text/output_buffer.h"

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

/// Starts the plug-in's side, before the plug-in is loaded: the state the observer reads, in the
/// section shared (kSharedSize bytes), and the first note; the host's lock (held by this thread
/// from now on, except inside calls into the plug-in); abort; a thread that waits for
/// interruptEvent (null for none), the observer's Ctrl+C.
volatile ObservedState& startGuard(HANDLE shared, HANDLE interruptEvent);
/// Called first by each thread the host starts in the plug-in's process: the unload's wait for
/// threads that have not run yet passes it by without opening it (an open the observer stops
/// the process at, as it stops a plug-in's).
void hostThreadRuns();
/// The transcript's buffer in the shared section, kTranscriptCapacity bytes.
char* transcriptStorage();
/// Before startGuard: the process runs under a debugger of the user's (gdbserver), not the
/// host's observer. The notes that only tell the observer how the run goes are not raised, so
/// that the debugger stops only where the host finds a fault.
void runUnderDebugger();
/// Ends the run with status, the transcript written out: the observer ends this process.
[[noreturn]] void finishObserved(int status);
/// Loads the plug-in at its full path, its own folder searched first for the DLLs it needs,
/// with its DllMain watched; null with GetLastError's error when it fails.
HMODULE loadWatched(const std::wstring& fullPath);
/// After loading: where the plug-in lies and its export, for the calls into it.
void watchPlugin(HMODULE module, MessageProc proc, const EmulatedHost* host);
/// The plug-in's export as the host calls it: the call published for the observer, and the
/// FPU control word and MXCSR compared before and after it, and the stack pointer.
uint32_t WYC_STDCALL guardedProc(const RequestHeader* request);
/// In interactive mode: the observer's Ctrl+C stops the plug-in (20002) once no call into it is
/// under way, unloads it and ends the run with EXIT_INTERRUPTED. Null for both once the host
/// stops the plug-in itself.
void stopOnInterrupt(EmulatedHost* host, HMODULE module);
/// Unloads the plug-in with its DllMain watched; the observer checks that none of its threads
/// is left running, then the blocks it left on its heap end the run.
BOOL unloadPlugin(HMODULE module, UnloadReason reason = UNLOAD_AT_END);
/// Ends the run with what the plug-in's checked heap found: status EXIT_HEAP_MISUSE or
/// EXIT_HEAP_LEAK, words the report's after the plug-in's name. After a call into the plug-in
/// the report names that call.
[[noreturn]] void reportHeapFault(int status, const std::string& words);
