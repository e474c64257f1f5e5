// The small DLLs of the loading tests, one source for all: a plug-in that answers 0 to every
// request and, built with WYC_IMPORTS, calls that function of another DLL at the start, so
// that it cannot load without it; built with WYC_EXPORTS, a DLL that offers that function
// (calling WYC_IMPORTS' in turn when both are given).
#include <windows.h>

#include "wyciszak/protocol/host_api.h"

#ifdef WYC_IMPORTS
extern "C" int WYC_IMPORTS();
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#ifdef WYC_EXPORTS
extern "C" int WYC_EXPORTS() {
#ifdef WYC_IMPORTS
  return WYC_IMPORTS() + 1;
#else
  return 1;
#endif
}
#else
extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  const uint32_t code = request->code;
#ifdef WYC_IMPORTS
  if (code == RQ_START) return static_cast<uint32_t>(WYC_IMPORTS());
#endif
  return code == RQ_START ? 1 : 0;
}
#endif
