// The pipes the judge reads the plug-in's process through: its transcript, written on as it
// comes, and its standard error (the host's messages there), relayed to the judge's own, each
// by a thread of the judge's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <streambuf>
#include <string>

// The transcript as it comes through the pipe, written on by a thread of its own until the
// observer closes it to write the end itself.
class ReplicaThread;
struct Relay {
  HANDLE pipe = nullptr;
  std::streambuf* out = nullptr;
  ReplicaThread* replica = nullptr;  ///< takes the bytes instead of out: they are a journal
  CRITICAL_SECTION lock;
  HANDLE progress = nullptr;  // set after each block
  volatile uint32_t received = 0;
  volatile bool broken = false;  // the pipe ended: nothing more comes
  bool closed = false;
  bool atLineStart = true;
};

/// Reads the transcript's pipe to its end (a thread's routine; context: the Relay).
DWORD WINAPI relayPipe(void* context);

// The child's standard error, the host's messages there: through a pipe of the observer's to its
// own, so that the plug-in's process holds none of the user's handles.
struct ErrorRelay {
  ErrorRelay() { InitializeCriticalSection(&lock); }
  ErrorRelay(const ErrorRelay&) = delete;
  ErrorRelay& operator=(const ErrorRelay&) = delete;
  HANDLE pipe = nullptr;
  /// Where the judge reports the scenario itself, what comes once the plug-in's code may run is
  /// held (HELD); once the plug-in was loaded it is dropped (DROPPED), so that nothing the
  /// plug-in writes there reaches the user as the host's. Held, it is shown at the run's end:
  /// the reason the load failed.
  enum Mode : LONG { LIVE, HELD, DROPPED };
  volatile LONG mode = LIVE;
  CRITICAL_SECTION lock;
  std::string held;
  volatile LONG idle = 0;   // the reader has written all it read and waits in the pipe
  volatile LONG moved = 0;  // counts the blocks written
};

/// Reads the child's standard error to its end onto the judge's (a thread's routine; context:
/// the ErrorRelay).
DWORD WINAPI relayErrors(void* context);
/// Until what the child wrote to its standard error is through (the child stands still): the
/// pipe empty and its reader waiting in it, twice a millisecond apart with nothing moved.
void settle(ErrorRelay& relay);
/// What comes from now on is held; dropped, with what was held; what was held written out,
/// unless the journal was written over (it is then no load's reason, but the plug-in's words).
void holdErrors(ErrorRelay& relay);
void dropErrors(ErrorRelay& relay);
void showHeldErrors(ErrorRelay& relay, bool journalWrittenOver);
