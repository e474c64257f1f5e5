// A plug-in that uses what a plug-in DLL cannot have, one thing per build (REFUSED_<what>):
// wyciszak_add_plugin must refuse each, naming the call or the symbol of this file that needs
// it, and what to use instead.
#include <cstdio>
#include <string>

#include "wyciszak/protocol/host_api.h"

#ifdef REFUSED_new
int* gKept;  // seen outside the file, so that the allocation stays
#endif

namespace {
#ifdef REFUSED_string
std::string gName;
#endif
#ifdef REFUSED_constructor
struct Counter {
  Counter() : value(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & 1)) {}
  uint32_t value;
};
Counter gCounter;
#endif
}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
#ifdef REFUSED_printf
  printf("request %u\n", static_cast<unsigned>(request->code));
#endif
#ifdef REFUSED_puts
  puts("request");
#endif
#ifdef REFUSED_fprintf
  fprintf(stderr, "request %u\n", static_cast<unsigned>(request->code));
#endif
#ifdef REFUSED_new
  gKept = new int(3);
  return *gKept + request->code;
#endif
#ifdef REFUSED_string
  gName = "x";
  return static_cast<uint32_t>(gName.size()) + request->code;
#endif
#ifdef REFUSED_constructor
  return gCounter.value + request->code;
#endif
  return request->code;
}
