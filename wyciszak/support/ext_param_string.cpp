// The string flavour of the extended parameters, in a unit of its own: it reports running out
// of memory as the string type does, by throwing, so it is built with exceptions and needs the
// C++ runtime. Kept apart, it is linked only into what calls it; the buffer flavour
// (ext_param.cpp) carries nothing of the runtime.
#include "wyciszak/support/ext_param.h"
#include "wyciszak/support/ext_param_scan.h"

std::string getExtParamStr(std::string text, std::string name) {
  if (name.empty()) return std::string();
  const std::size_t at = extParamFindKey(text.data(), text.size(), name.data(), name.size());
  if (at == EXT_PARAM_ABSENT) return std::string();
  const std::size_t start = at + name.size() + 2;
  return text.substr(start, extParamNextSeparator(text.data(), text.size(), start) - start);
}

std::string setExtParamStr(std::string text, std::string name, std::string value) {
  if (name.empty()) return text;
  const std::size_t at = extParamFindKey(text.data(), text.size(), name.data(), name.size());
  const std::size_t head = at == EXT_PARAM_ABSENT ? text.size() : at;
  const std::size_t tail = at == EXT_PARAM_ABSENT
                               ? text.size()
                               : extParamNextSeparator(text.data(), text.size(), at + 1);
  std::string result;
  result.reserve(head + name.size() + value.size() + 2 + (text.size() - tail));
  result.append(text, 0, head)
      .append(1, EXT_PARAM_SEPARATOR)
      .append(name)
      .append(1, '=')
      .append(value)
      .append(text, tail, std::string::npos);
  return result;
}
