/// @file
/// The plug-in's link to its host: the stored interface through which every free function of
/// the support library sends, and the answer to a request the plug-in does not handle.
#pragma once

#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/host_api.h"

/// The host's interface, stored by request 20001; null until then, never cleared.
extern HostApi* gHostApi;

/// The answer to a request the plug-in does not handle: tells the host so, once it is started.
uint32_t notHandled(void) WYC_CXX_SYMBOL("_Z10notHandledv");
