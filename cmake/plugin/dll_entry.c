// The library's entry point: it keeps no state, so every reason it is called for succeeds.
// Compiled as C, or as C++ in a project that has no C (wyciszak_add_plugin).
#include <windows.h>

#ifdef __cplusplus
#define WYC_ENTRY_LINKAGE extern "C"
#else
#define WYC_ENTRY_LINKAGE
#endif

WYC_ENTRY_LINKAGE BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
