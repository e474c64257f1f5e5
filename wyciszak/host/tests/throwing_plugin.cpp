// A plug-in whose export lets a C++ exception out on request 40000. Built with exceptions and
// the C++ runtime, which a real plug-in must not carry: its point is to misbehave.
#include <windows.h>

#include <stdexcept>

#include "wyciszak/protocol/host_api.h"

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* header) {
  const uint32_t code = header->code;
  if (code == 40000) throw std::runtime_error("out of the export");
  return code == RQ_START ? 1 : 0;
}
