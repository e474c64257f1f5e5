// The headers as a plug-in written in C reads them (C11): the protocol layer and the support
// functions that C reaches, each function's address and each constant's value as C sees
// them, for c_api_test.cpp to compare with C++'s. That this file compiles is the records'
// layout checked in C.
#include <stdint.h>

#include "wyciszak/protocol.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/items.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"
#include "wyciszak/wyciszak.h"  // the umbrella header reads as C too

/// A function's address as C has it.
typedef void (*CFunction)(void);

const CFunction kCFunctions[] = {
#define WYC_C_FUNCTION(name) (CFunction) & name,
#define WYC_C_CONSTANT(name)
#include "c_api.def"
};

const uint32_t kCConstants[] = {
#define WYC_REQUEST(NAME, code, shown, RECORD, ANSWER, TEXT) (uint32_t) NAME,
#include "wyciszak/protocol/requests.def"
#define WYC_C_FUNCTION(name)
#define WYC_C_CONSTANT(name) (uint32_t) name,
#include "c_api.def"
};

/// A log record built in C and sent through the host's table, as a C plug-in calls the host.
uint32_t cSendLog(HostApi* api, const char* text, uint32_t level) {
  Request request = {{sizeof(Request), RQ_LOG, 0, 0, 0, 0}, (uint32_t)(uintptr_t)text, level};
  return api->operations->send(api, &request);
}

/// A formatted log line written from C through the support library (gHostApi).
uint32_t cWriteLog(const char* name, int value) {
  return writeLogAt(LOG_DEFAULT_LEVEL, "%s is %d", name, value);
}
