// Texts in heap blocks of exactly their length and terminator, so that AddressSanitizer
// reports any read past a terminator.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

/// A heap copy of text up to its first zero byte, in a block of exactly that and the
/// terminator; released with std::free.
inline char* placeText(const std::string& text) {
  const std::string upToZero = text.c_str();
  char* placed = static_cast<char*>(std::malloc(upToZero.size() + 1));
  std::memcpy(placed, upToZero.c_str(), upToZero.size() + 1);
  return placed;
}

/// A text placed for the length of a scope.
struct PlacedText {
  explicit PlacedText(const std::string& text) : at(placeText(text)) {}
  ~PlacedText() { std::free(at); }
  PlacedText(const PlacedText&) = delete;
  PlacedText& operator=(const PlacedText&) = delete;

  char* at;
};
