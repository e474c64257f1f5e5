// A plug-in that moves the process's current folder as it starts: to the root of the drive,
// where a path relative to the folder the host started in names no file.
#include <windows.h>

#include "wyciszak/protocol/host_api.h"

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  const uint32_t code = request->code;
  if (code == RQ_START) {
    SetCurrentDirectoryW(L"\\");
    return 1;
  }
  return 0;
}
