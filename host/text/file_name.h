// The file name at the end of a path, with either kind of slash.
#pragma once

#include <string_view>

/// What follows the last slash or backslash of path; all of it when it has none.
inline std::string_view baseName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
