// How the emulated host shows a text it did not write itself: a plug-in's Windows-1250 text
// quoted in UTF-8, and a scenario's own words echoed back in a message, with every byte that
// would not print, or would mislead a terminal, written as an escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

/// Appends the four characters \xHH for a byte.
inline void appendHexEscape(std::string& out, uint8_t byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

/// A word in hexadecimal as the transcript and the reports show it: 0x and upper-case digits,
/// no leading zeros.
std::string hexText(uint32_t value);

/// A Windows-1250 text as UTF-8. Undefined bytes come out as the four characters \xHH, so
/// nothing the plug-in sends is lost or invents a character.
std::string cp1250ToUtf8(std::string_view text);

/// A Windows-1250 text in double quotes, in UTF-8, with \\, \", \n, \r, \t and \xHH escapes
/// for the backslash, the quote, control characters and bytes the code page leaves undefined.
std::string quote(std::string_view text);
/// quote, appended to out.
void appendQuoted(std::string& out, std::string_view text);
/// As quote, for a text the plug-in passed by address: null shows as null.
std::string quoteText(const char* text);

/// The longest echo, in characters; a longer one keeps its start and says its length.
constexpr std::size_t ECHO_LIMIT = 40;

/// Part of a scenario line (UTF-8) as a message shows it: printable characters and tabs as
/// they are, a backslash as \\, control characters and bytes that are no UTF-8 as \xHH;
/// longer than ECHO_LIMIT characters, its start and "... (<n> bytes)".
std::string echo(std::string_view text);
/// echo in single quotes, as messages name a word: 'word'.
std::string echoWord(std::string_view text);
