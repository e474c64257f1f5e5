// The file name at the end of a path, with either kind of slash; a name in lower case.
#pragma once

#include <string>
#include <string_view>

/// What follows the last slash or backslash of path; all of it when it has none.
inline std::string_view baseName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// text with its ASCII capitals made small, as names of files and modules are compared.
inline std::string lowerCase(std::string text) {
  for (char& letter : text) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  }
  return text;
}
