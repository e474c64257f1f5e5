// The requests the test programs send to the test plug-ins, beside the host's own.
#pragma once

#include <cstdint>

/// format_plugin: answers the number of rows of the format table.
constexpr uint32_t RQ_TEST_FORMAT_ROWS = 40001;
/// format_plugin: writes the log line of the row in param1; answers what writeLog answers.
constexpr uint32_t RQ_TEST_FORMAT_ROW = 40002;
/// support_plugin: calls every support operation once, in each of its forms; answers 1.
constexpr uint32_t RQ_TEST_CALL_ALL = 40003;
