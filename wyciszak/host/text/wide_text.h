// UTF-16, the text of Windows' wide calls (command line, file names, console input), to and
// from UTF-8, the host's own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Appends a code point as UTF-8 (a surrogate as its three-byte form).
void appendUtf8(std::string& out, uint32_t character);

/// Decodes the sequence at text[at] and steps past it: no overlong forms, nothing above
/// U+10FFFF, surrogates allowed. False, at unchanged, when it is malformed.
bool decodeUtf8Sequence(std::string_view text, size_t& at, uint32_t& character);

/// UTF-16 as UTF-8. An unpaired surrogate becomes the three-byte form of its code point, so
/// that any Windows file name comes back unchanged from utf8ToUtf16.
std::string utf16ToUtf8(std::u16string_view text);

/// UTF-8 as UTF-16; the three-byte form of a surrogate comes back as that surrogate, and a
/// byte that starts no well-formed sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

/// UTF-16 that arrives in pieces (a console read at a time) as UTF-8: a surrogate pair split
/// between two pieces is joined, not turned into two unpaired halves.
class Utf16Pieces {
 public:
  /// Appends piece to out as UTF-8; a high surrogate at its end waits for the next piece.
  void append(std::u16string_view piece, std::string& out);
  /// Appends a high surrogate still waiting, unpaired: the input ended after it.
  void finish(std::string& out);

 private:
  char16_t pending_ = 0;
};
