// The floor of the per-message benchmarks: what any plug-in must execute for request 20100,
// written as one plain function. It makes IMessageProc's decisions and its host calls with the
// same arguments, in the same order, and composes the same notice, with nothing between.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/requests.h"

/// The message paths the benchmarks measure, in the order they print them.
enum MessagePath : int {
  PATH_EMPTY_SENDER,
  PATH_NOT_IGNORED,
  PATH_IGNORED_QUIET,
  PATH_IGNORED_NOTICE,
  MESSAGE_PATHS,
};

/// The name a benchmark prints for a path.
const char* messagePathName(int path);

/// Answers request 20001 (keeps the host) and 20100 as the plug-in does; anything else 0.
extern "C" uint32_t WYC_STDCALL floorMessageProc(const RequestHeader* request);
