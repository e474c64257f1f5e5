/// @file
/// The search that both flavours of the extended parameters share (support/ext_param.h): where
/// a named value begins in a text and where the next one does. A plug-in reads and writes the
/// values with getExtParam and setExtParam; these two serve one that walks a text itself.
#pragma once

#include <cstddef>

/// The position extParamFindKey answers when the name is not in the text.
constexpr std::size_t EXT_PARAM_ABSENT = static_cast<std::size_t>(-1);

/// Position of the first separator, name and "=" in text[0, length), or EXT_PARAM_ABSENT.
std::size_t extParamFindKey(const char* text, std::size_t length, const char* name,
                            std::size_t nameLength);
/// Position of the first separator in text[from, length), or length when there is none.
std::size_t extParamNextSeparator(const char* text, std::size_t length, std::size_t from);
