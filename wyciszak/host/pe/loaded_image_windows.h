// A module as it lies loaded, in this process or in another: its headers, and the memory it
// occupies.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

/// Reads size bytes of a process's memory at address into into; false when they cannot be read.
using ReadMemory = std::function<bool(uint32_t address, void* into, std::size_t size)>;

/// The headers of the module loaded at base, read through read: the DOS header, then the PE
/// headers it points to; false when either cannot be read.
bool readImageHeaders(const ReadMemory& read, uint32_t base, IMAGE_NT_HEADERS32& headers);
/// The headers of a module loaded in this process.
IMAGE_NT_HEADERS32 headersOf(HMODULE module);
/// The memory a loaded module occupies, from its own header.
void imageOf(HMODULE module, uint32_t& begin, uint32_t& end);
