// logLastError in a unit of its own: it alone of the logging functions asks Windows for
// something, so a plug-in that only writes log lines links and imports nothing of the platform.
#include "wyciszak/platform/platform.h"
#include "wyciszak/support/log.h"

uint32_t logLastError() {
  const int32_t code = static_cast<int32_t>(platform::lastError());
  if (code == 0) return 0;
  return writeLog("E[%d] ...", code);
}
