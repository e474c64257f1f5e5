// A plug-in that calls the string flavour of the extended parameters, which needs the C++
// runtime: wyciszak_add_plugin refuses to build it, naming the buffer flavour instead.
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/ext_param.h"

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  return getExtParamStr(
             "\x1a"
             "a=1",
             "a")
             .size() +
         request->code;
}
