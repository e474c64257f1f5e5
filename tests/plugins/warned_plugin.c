/* A plug-in whose one function has a variable it never uses: built with the compiler's warnings
 * (wyciszak_add_plugin's default), the build says so; built without, it says nothing. */
#include "wyciszak/protocol.h"

static const char kName[] = "warned";

uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  uint32_t unused = 1;
  return request->code == RQ_IDENT_30016 ? (uint32_t)(uintptr_t)kName : 0;
}
