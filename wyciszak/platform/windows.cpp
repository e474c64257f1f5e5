/*
 * Forwards each platform call to one Win32 function and returns its answer unchanged, except that
 * closeHandle drops the success flag.
 */
#include <windows.h>

#include "wyciszak/platform/platform.h"

namespace platform {

uint32_t lastError() { return GetLastError(); }

uint32_t resumeThread(void* thread) { return ResumeThread(thread); }

uint32_t waitForObject(void* handle, uint32_t milliseconds, bool alertable) {
  return WaitForSingleObjectEx(handle, milliseconds, alertable ? TRUE : FALSE);
}

void closeHandle(void* handle) { CloseHandle(handle); }

}  // namespace platform
