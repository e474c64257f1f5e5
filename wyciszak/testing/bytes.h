// Byte helpers for golden-record tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/// The bytes of any record.
template <typename T>
std::vector<uint8_t> bytesOf(const T& record) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &record, sizeof(T));
  return bytes;
}

/// A little-endian 32-bit word as four bytes, for writing golden records.
#define LE32(w)                                                            \
  static_cast<uint8_t>((w)&0xFF), static_cast<uint8_t>(((w) >> 8) & 0xFF), \
      static_cast<uint8_t>(((w) >> 16) & 0xFF), static_cast<uint8_t>(((w) >> 24) & 0xFF)
/// A little-endian 16-bit value as two bytes.
#define LE16(h) static_cast<uint8_t>((h)&0xFF), static_cast<uint8_t>(((h) >> 8) & 0xFF)
