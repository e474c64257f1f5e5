#include "wyciszak/support/host_link.h"

HostApi* gHostApi = nullptr;

uint32_t notHandled() {
  if (gHostApi != nullptr) gHostApi->operations->setStatus(gHostApi, 1);
  return 0;
}
