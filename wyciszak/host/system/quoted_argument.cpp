#include "wyciszak/host/system/quoted_argument.h"

std::string quotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char letter : argument) {
    if (letter == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(letter == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += letter;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}
