#include "wyciszak/host/child/standard_handles_windows.h"

#include <fcntl.h>
#include <io.h>

#include <iostream>
#include <string>

#include "wyciszak/host/child/plugin_guard_windows.h"
#include "wyciszak/host/messenger/debug_output.h"

namespace {

// One of the plug-in's streams: the pipe's end the host reads (on a thread of its own, so that
// the plug-in's writes never wait), what came and has not been shown yet, and its lines.
struct PluginStream {
  HANDLE read = nullptr;
  PluginOutputLines* lines = nullptr;
  CRITICAL_SECTION lock;
  std::string came;
  volatile LONG waiting = 0;  // came holds bytes: the one word each call's end looks at
  volatile LONG idle = 1;     // the reader has kept all it read and waits in the pipe
};

PluginStream gStreams[2];

DWORD WINAPI readStream(void* context) {
  hostThreadRuns();
  auto& stream = *static_cast<PluginStream*>(context);
  static char blocks[2][16 * 1024];
  char* block = blocks[&stream == &gStreams[0] ? 0 : 1];
  for (;;) {
    DWORD got = 0;
    InterlockedExchange(&stream.idle, 1);
    const BOOL read = ReadFile(stream.read, block, sizeof blocks[0], &got, nullptr);
    InterlockedExchange(&stream.idle, 0);
    if (!read || got == 0) break;
    EnterCriticalSection(&stream.lock);
    // What a call floods with beyond a MiB is dropped unseen: only its lines' count is lost.
    if (stream.came.size() < 1024 * 1024) stream.came.append(block, got);
    InterlockedExchange(&stream.waiting, 1);
    LeaveCriticalSection(&stream.lock);
  }
  return 0;
}

// The stream's pipe put in place of standard handle which and C runtime descriptor.
void replace(PluginStream& stream, DWORD which, int descriptor, const char* kind) {
  HANDLE write = nullptr;
  // Large enough for what a call writes: a write into a full pipe waits for the call's end.
  if (!CreatePipe(&stream.read, &write, nullptr, 1024 * 1024)) return;
  stream.lines = new PluginOutputLines(std::cout, kind);
  InitializeCriticalSection(&stream.lock);
  SetStdHandle(which, write);
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY | _O_WRONLY);
  // The descriptor's own handle goes with it; the process's standard handle stays the pipe's.
  if (opened >= 0) {
    HANDLE again = copyOfHandle(write);
    _dup2(opened, descriptor);
    _close(opened);
    SetStdHandle(which, again);
  }
  CloseHandle(CreateThread(nullptr, 64 * 1024, &readStream, &stream, 0, nullptr));
}

}  // namespace

HANDLE copyOfHandle(HANDLE handle, bool inheritable) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0,
                       inheritable ? TRUE : FALSE, DUPLICATE_SAME_ACCESS)) {
    return handle;
  }
  return copy;
}

HostHandles takeStandardHandles() {
  const HostHandles host{copyOfHandle(GetStdHandle(STD_OUTPUT_HANDLE)),
                         copyOfHandle(GetStdHandle(STD_ERROR_HANDLE))};
  replace(gStreams[0], STD_OUTPUT_HANDLE, 1, "standard output");
  replace(gStreams[1], STD_ERROR_HANDLE, 2, "standard error");
  return host;
}

void standardOutputCallEnded(bool settle) {
  for (PluginStream& stream : gStreams) {
    if (stream.lines == nullptr) continue;
    // Before a report or the unload: what is in the pipe still is read first (a moment at most),
    // until the pipe is empty and its reader waits in it, twice a millisecond apart: bytes the
    // reader took from the pipe but has not kept yet are no longer in the pipe.
    for (int wait = 0, quiet = 0; settle && wait < 100 && quiet < 2; ++wait) {
      DWORD inPipe = 0;
      const bool empty =
          (!PeekNamedPipe(stream.read, nullptr, 0, nullptr, &inPipe, nullptr) || inPipe == 0) &&
          stream.idle != 0;
      quiet = empty ? quiet + 1 : 0;
      if (quiet < 2) Sleep(1);
    }
    if (stream.waiting == 0) continue;
    std::string came;
    EnterCriticalSection(&stream.lock);
    came.swap(stream.came);
    InterlockedExchange(&stream.waiting, 0);
    LeaveCriticalSection(&stream.lock);
    stream.lines->addBytes(came);
    stream.lines->flushPartial();
    stream.lines->callEnded();
  }
}

void journalStandardStreams(JournalWriter* journal) {
  for (unsigned at = 0; at < 2; ++at) {
    if (gStreams[at].lines != nullptr) gStreams[at].lines->setJournal(journal, 1 + at);
  }
}
