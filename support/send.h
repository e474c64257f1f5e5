// Sending requests to the host and writing log lines. Each operation exists as a support
// operation on a HostApi (protocol/host_api.h) and, below, as a free function through
// gHostApi; a few exist only here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/host_api.h"
#include "support/host_link.h"

/// Level of every log line written without one.
constexpr uint32_t LOG_DEFAULT_LEVEL = 256;
/// Size of the log line buffer; a line reaches the host cut to LOG_TEXT_CAPACITY - 1 characters.
constexpr std::size_t LOG_TEXT_CAPACITY = 255;

/// Sends a Request (code, header words 0, param1, param2); answers the host's result.
uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2);
/// As sendRequest, with word2 in headerWord2 and word3 in headerWord3.
uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                          uint32_t param2);
/// Sends a Request to a target; target 0 is replaced by the host's default target.
uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2);
/// Sends a record the caller built, unchanged.
uint32_t sendRecord(const void* record);
/// Sends a record the caller built to a target, both unchanged (0 included).
uint32_t sendRecordTo(uint32_t target, const void* record);
/// Sends request 234 with three parameters.
uint32_t sendRequest234(uint32_t param1, uint32_t param2, uint32_t param3);
/// Sends request 246 with param1 0 and the two given parameters.
uint32_t sendRequest246(uint32_t param2, uint32_t param3);
/// Lets the host work through what is pending, once.
uint32_t processHostPending();
/// Writes a formatted log line at LOG_DEFAULT_LEVEL.
uint32_t writeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes a formatted log line at a level, when the host wants that level; else answers 0.
uint32_t writeLogAt(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Logs the calling thread's last system error, if there is one; else answers 0.
uint32_t logLastError();
