#include "wyciszak/host/observer/standard_handles_windows.h"

#include <fcntl.h>
#include <io.h>

#include <iostream>

#include "wyciszak/host/messenger/debug_output.h"

namespace {

// One of the plug-in's streams: the pipe's end the host reads, and its lines.
struct PluginStream {
  HANDLE read = nullptr;
  PluginOutputLines* lines = nullptr;
};

PluginStream gStreams[2];

HANDLE ownCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return handle;
  }
  return copy;
}

// The stream's pipe put in place of standard handle which and C runtime descriptor.
void replace(PluginStream& stream, DWORD which, int descriptor, const char* kind) {
  HANDLE write = nullptr;
  // Large enough for what a call writes: a write into a full pipe waits for the call's end.
  if (!CreatePipe(&stream.read, &write, nullptr, 1024 * 1024)) return;
  stream.lines = new PluginOutputLines(std::cout, kind);
  SetStdHandle(which, write);
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY | _O_WRONLY);
  // The descriptor's own handle goes with it; the process's standard handle stays the pipe's.
  if (opened >= 0) {
    HANDLE again = ownCopy(write);
    _dup2(opened, descriptor);
    _close(opened);
    SetStdHandle(which, again);
  }
}

}  // namespace

HostHandles takeStandardHandles() {
  const HostHandles host{ownCopy(GetStdHandle(STD_OUTPUT_HANDLE)),
                         ownCopy(GetStdHandle(STD_ERROR_HANDLE))};
  replace(gStreams[0], STD_OUTPUT_HANDLE, 1, "standard output");
  replace(gStreams[1], STD_ERROR_HANDLE, 2, "standard error");
  return host;
}

void standardOutputCallEnded() {
  static char block[64 * 1024];
  for (PluginStream& stream : gStreams) {
    if (stream.lines == nullptr) continue;
    DWORD waiting = 0;
    while (PeekNamedPipe(stream.read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      DWORD got = 0;
      if (!ReadFile(stream.read, block, waiting < sizeof block ? waiting : sizeof block, &got,
                    nullptr) ||
          got == 0) {
        break;
      }
      stream.lines->addBytes(std::string_view(block, got));
    }
    stream.lines->flushPartial();
    stream.lines->callEnded();
  }
}
