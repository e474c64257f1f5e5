#include "wyciszak/host/system/system_message.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string systemMessage(uint32_t code, std::string_view text, std::string_view subject) {
  std::string filled;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%' || at + 1 == text.size() || text[at + 1] < '1' || text[at + 1] > '9') {
      filled += text[at];
      continue;
    }
    filled += subject;
    ++at;
    while (at + 1 < text.size() && isDigit(text[at + 1])) ++at;
    if (at + 1 < text.size() && text[at + 1] == '!') {  // a format: %1!s!
      const size_t end = text.find('!', at + 2);
      if (end != std::string_view::npos) at = end;
    }
  }
  while (!filled.empty() && (filled.back() == '\n' || filled.back() == '\r' ||
                             filled.back() == ' ' || filled.back() == '.')) {
    filled.pop_back();
  }
  std::string message = "Windows error " + std::to_string(code);
  if (!filled.empty()) message += ": " + filled;
  return message;
}
