/// @file
/// Calling convention and word size shared with the host.
#pragma once

#include <cstdint>

/// The host's operations and the plug-in's export clean their own arguments off the stack,
/// as Windows system interfaces do. 32-bit Linux honours the same attribute, so both targets
/// agree on every call through the host's table.
#define WYC_STDCALL __attribute__((stdcall))

/// A log format is checked as the C99 printf that the library's formatter follows on every
/// target (support/format.h), not as the Windows runtime's. Clang knows only the one name.
#ifdef __clang__
#define WYC_LOG_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))
#else
#define WYC_LOG_FORMAT(formatArg, firstArg) __attribute__((format(gnu_printf, formatArg, firstArg)))
#endif

static_assert(sizeof(void*) == 4, "the host's records carry 32-bit pointers");

/// A pointer as it travels in a 32-bit parameter word.
inline uint32_t toWord(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// A parameter word taken back as a pointer.
template <typename T>
inline T* fromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}
