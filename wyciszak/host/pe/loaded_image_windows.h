// A module as it lies loaded in this process: its headers, and the memory it occupies.
#pragma once

#include <windows.h>

#include <cstdint>

/// The headers of a module in memory.
const IMAGE_NT_HEADERS32* ntHeadersOf(HMODULE module);
/// The memory a loaded module occupies, from its own header.
void imageOf(HMODULE module, uint32_t& begin, uint32_t& end);
