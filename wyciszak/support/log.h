/// @file
/// Writing log lines: a printf-style text formatted on the stack and sent to the host as
/// request 1 with a level. writeLog and writeLogAt also exist as support operations on a HostApi
/// (protocol/host_api.h); below they are free functions through gHostApi.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/host_link.h"

/// Level of every log line written without one.
WYC_CONSTANT(uint32_t, LOG_DEFAULT_LEVEL, 256);
/// Size of the log line buffer; a line reaches the host cut to LOG_TEXT_CAPACITY - 1 characters.
WYC_CONSTANT(size_t, LOG_TEXT_CAPACITY, 255);

/// Writes a formatted log line at LOG_DEFAULT_LEVEL. The compiler checks the format against the
/// values as it checks printf's (WYC_LOG_FORMAT); every conversion prints as support/format.h
/// says.
uint32_t writeLog(const char* format, ...) WYC_CXX_SYMBOL("_Z8writeLogPKcz") WYC_LOG_FORMAT(1, 2);
/// Writes a formatted log line at a level, when the host wants that level; else answers 0. The
/// format is checked as writeLog's.
uint32_t writeLogAt(uint32_t level, const char* format, ...) WYC_CXX_SYMBOL("_Z10writeLogAtjPKcz")
    WYC_LOG_FORMAT(2, 3);
/// Logs the calling thread's last system error, if there is one; else answers 0.
uint32_t logLastError(void) WYC_CXX_SYMBOL("_Z12logLastErrorv");
