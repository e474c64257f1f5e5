// The feature's two settings: their columns in the host's tables and their interface items.
#pragma once

#include <cstdint>

/// Contact-table column of the ignore mark: 1 suppresses the contact's messages.
constexpr uint32_t COL_IGNORE = 136012;
/// Configuration column of the notice option: 1 or more shows a notice per suppressed message.
constexpr uint32_t COL_SHOW_NOTICE = 136016;
/// Id of the plug-in's settings group.
constexpr uint32_t GROUP_SETTINGS = 136017;

/// Answers request 21001: defines both columns.
uint32_t defineColumns();
/// Answers request 22000: adds the group and the items.
uint32_t buildInterface();
