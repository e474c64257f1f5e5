/// @file
/// Waiting on a worker thread while the host keeps working. The one operation,
/// HostApi::runThreadAndWait, is a support operation on a HostApi (protocol/host_api.h): the
/// host starts the thread, the caller waits for it in short alertable slices and lets the host
/// process what is pending between them. There is no free form over gHostApi.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/host_api.h"

/// Length of one wait slice, in milliseconds.
constexpr uint32_t THREAD_WAIT_SLICE_MS = 10;
