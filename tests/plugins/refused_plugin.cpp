// A plug-in that uses what a plug-in DLL cannot have, one thing per build (REFUSED_<what>):
// wyciszak_add_plugin must refuse each, naming the call or the symbol of this file that needs
// it, and what to use instead.
#include <cstdio>
#include <string>

#include "wyciszak/protocol/host_api.h"

#ifdef REFUSED_new
int* gKept;  // seen outside the file, so that the allocation stays
#endif
#ifdef REFUSED_snprintf
char gLine[32];
#endif

// The entry as a plug-in must declare it, or, refused, without WYC_STDCALL.
#ifdef REFUSED_stdcall
#define WYC_ENTRY_CONVENTION
#else
#define WYC_ENTRY_CONVENTION WYC_STDCALL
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

extern "C" uint32_t WYC_ENTRY_CONVENTION IMessageProc(const RequestHeader* request) {
#ifdef REFUSED_printf
  printf("request %u\n", static_cast<unsigned>(request->code));
#endif
#ifdef REFUSED_puts
  puts("request");
#endif
#ifdef REFUSED_fprintf
  fprintf(stderr, "request %u\n", static_cast<unsigned>(request->code));
#endif
#ifdef REFUSED_snprintf
  return static_cast<uint32_t>(
      snprintf(gLine, sizeof gLine, "request %u", static_cast<unsigned>(request->code)));
#endif
#ifdef REFUSED_sprintf
  static char line[32];
  return static_cast<uint32_t>(sprintf(line, "request %u", static_cast<unsigned>(request->code)));
#endif
#ifdef REFUSED_dropped_new
  // An allocation that the optimiser would drop with its release, so that only Debug builds
  // once refused it.
  int* scratch = new int(static_cast<int>(request->code));
  const uint32_t code = static_cast<uint32_t>(*scratch);
  delete scratch;
  return code;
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
