// The plug-in's side of the host on Windows, in the process that plays the scenario: it
// publishes what the observer (the process the user started, its debugger) reads when it stops
// this one, and tells it in notes what only this side sees: an answer the host cannot read, a
// call that left the FPU state changed, abort, the plug-in unloaded, the run done. Faults,
// threads and the ends of the process the observer sees for itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "wyciszak/host/child/observed_state.h"
#include "wyciszak/host/messenger/emulated_host.h"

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
