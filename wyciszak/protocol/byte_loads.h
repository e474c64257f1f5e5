/// @file
/// Little-endian loads and stores at any alignment, for reading the records a plug-in passes
/// as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// The value of width bytes (1, 2 or 4) at bytes, low byte first.
inline uint32_t loadUnsigned(const void* bytes, std::size_t width) {
  uint32_t value = 0;  // the host is little-endian too: the low bytes land first
  std::memcpy(&value, bytes, width);
  return value;
}

/// The 16-bit word at bytes.
inline uint16_t loadHalf(const void* bytes) {
  return static_cast<uint16_t>(loadUnsigned(bytes, 2));
}

/// The 32-bit word at bytes.
inline uint32_t loadWord(const void* bytes) { return loadUnsigned(bytes, 4); }

/// Stores a 32-bit word at bytes.
inline void storeWord(void* bytes, uint32_t word) { std::memcpy(bytes, &word, sizeof word); }
