// Windows-1250, the plug-in's code page, to and from UTF-8, the terminal's and the scenario's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The Unicode character of a Windows-1250 byte; 0 for the five bytes the code page leaves
/// undefined (0x81, 0x83, 0x88, 0x90, 0x98).
uint32_t cp1250ToUnicode(uint8_t byte);

/// Decodes the UTF-8 character at text[at] and steps past it, strictly: no overlong forms, no
/// surrogates, nothing above U+10FFFF. False on a malformed sequence.
bool decodeUtf8(std::string_view text, std::size_t& at, uint32_t& character);

/// Why a UTF-8 text has no Windows-1250 form; ok when it has one.
struct Utf8Problem {
  enum Kind { NONE, INVALID_UTF8, NOT_IN_CP1250, NUL_CHARACTER } kind = NONE;
  uint32_t character = 0;  ///< for NOT_IN_CP1250: the character that has no byte
  bool ok() const { return kind == NONE; }
};

/// A UTF-8 text in Windows-1250 into out; on a problem out is unspecified. U+0000 is refused
/// too, since the plug-in's texts end at the first zero byte.
Utf8Problem utf8ToCp1250(std::string_view text, std::string& out);

/// What is wrong, for a message: "not valid UTF-8", "'ś' (U+015B) is not in Windows-1250"...
std::string describe(const Utf8Problem& problem);
