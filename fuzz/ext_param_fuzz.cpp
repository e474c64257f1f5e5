// The extended parameter functions on arbitrary texts, names, values and capacities. Output
// buffers are heap blocks of exactly their capacity, so any write at or beyond out[cap] is
// caught; the texts, names and values that the buffer flavour reads are heap blocks of exactly
// their length and terminator, so any read past a terminator is caught too. Every result is
// checked against a model of the rules, and the two flavours against each other where their
// rules agree: the text before the first separator never changes, and a parameter just
// written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "placed_text.h"
#include "wyciszak/support/ext_param.h"

namespace {

bool hasSeparator(const std::string& s) { return s.find(EXT_PARAM_SEPARATOR) != std::string::npos; }

size_t occurrences(const std::string& text, const std::string& key) {
  size_t count = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++count;
  return count;
}

// What stands before the first separator.
std::string head(const std::string& text) { return text.substr(0, text.find(EXT_PARAM_SEPARATOR)); }

/// The rules worked out with the string type's own search, apart from the code under test.
struct Model {
  Model(const std::string& text, const std::string& name)
      : key(std::string(1, EXT_PARAM_SEPARATOR) + name + "="),
        at(name.empty() ? std::string::npos : text.find(key)) {
    if (at == std::string::npos) {
      kept = text;
      return;
    }
    const size_t start = at + key.size();
    value = text.substr(start, text.find(EXT_PARAM_SEPARATOR, start) - start);
    const size_t next = text.find(EXT_PARAM_SEPARATOR, at + 1);
    tail = next == std::string::npos ? "" : text.substr(next);
    kept = text.substr(0, at) + tail;
  }
  bool found() const { return at != std::string::npos; }

  std::string key;
  size_t at;
  std::string value;  ///< what reading the name gives, whole
  std::string tail;   ///< from the separator behind the found parameter
  std::string kept;   ///< the text without the found parameter
};

void fuzzRead(const std::string& text, const std::string& name, uint32_t cap) {
  char* out = static_cast<char*>(std::malloc(cap));
  const PlacedText placedText(text), placedName(name);
  const bool found = getExtParam(placedText.at, placedName.at, out, cap);
  const std::string whole = getExtParamStr(text, name);
  const Model model(text, name);
  CHECK(whole == model.value);
  if (cap > 0) CHECK(found == model.found() && std::string(out) == model.value.substr(0, cap - 1));
  if (cap == 0) {
    CHECK(!found);
  } else {
    CHECK(std::memchr(out, 0, cap) != nullptr);
    if (!found) CHECK(out[0] == '\0' && whole.empty());
    if (found) CHECK(std::string(out) == whole.substr(0, cap - 1));
  }
  std::free(out);
}

void fuzzWrite(const std::string& text, const std::string& name, const std::string& value,
               uint32_t cap, bool inPlace) {
  if (inPlace && cap < text.size() + 1) cap = static_cast<uint32_t>(text.size() + 1);
  char* out = static_cast<char*>(std::malloc(cap));
  if (cap > 0) std::memset(out, 0x5A, cap);
  if (inPlace) std::memcpy(out, text.c_str(), text.size() + 1);
  const std::string before(out, cap);

  const PlacedText placedText(text), placedName(name), placedValue(value);
  const bool written =
      setExtParam(inPlace ? out : placedText.at, placedName.at, placedValue.at, out, cap);
  const std::string rewritten = setExtParamStr(text, name, value);
  const std::string key = std::string(1, EXT_PARAM_SEPARATOR) + name + "=";
  const Model model(text, name);
  if (!name.empty()) {
    const std::string param = key + value;
    CHECK(rewritten ==
          (model.found() ? text.substr(0, model.at) + param + model.tail : text + param));
    CHECK(written == (model.kept.size() + param.size() < cap));
    if (written) CHECK(std::string(out) == model.kept + param);
    // Too small even for the kept text, out holds as much of it as fits.
    if (!written && model.found() && cap > 0) {
      CHECK(std::string(out) == model.kept.substr(0, cap - 1));
    }
  }

  if (name.empty()) {
    CHECK(!written && std::string(out, cap) == before && rewritten == text);
  } else if (written) {
    const std::string result(out);
    CHECK(result.size() < cap);
    CHECK(result.compare(0, head(text).size(), head(text)) == 0);
    // Absent before: both flavours append the same parameter at the end.
    if (occurrences(text, key) == 0) CHECK(result == rewritten);
    if (!hasSeparator(name) && !hasSeparator(value) && occurrences(text, key) <= 1) {
      CHECK(getExtParamStr(result, name) == value);
    }
  } else if (occurrences(text, key) == 0) {
    CHECK(std::string(out, cap) == before);
  } else if (cap > 0) {
    CHECK(std::memchr(out, 0, cap) != nullptr);
  }
  CHECK(rewritten.compare(0, head(text).size(), head(text)) == 0);
  if (!name.empty() && !hasSeparator(name) && !hasSeparator(value)) {
    CHECK(getExtParamStr(rewritten, name) == value);
  }
  std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The buffer flavour sees C texts: each up to its first zero byte.
  const std::string name = input.ConsumeRandomLengthString(16).c_str();
  const std::string value = input.ConsumeRandomLengthString(64).c_str();
  const bool inPlace = input.ConsumeBool();
  const uint32_t slack = input.ConsumeIntegralInRange<uint32_t>(0, 80);
  const bool tight = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString().c_str();
  const uint32_t needed = static_cast<uint32_t>(text.size() + name.size() + value.size() + 3);
  const uint32_t cap = tight ? (slack < needed ? needed - slack : 0) : needed + slack;
  fuzzRead(text, name, cap);
  fuzzWrite(text, name, value, cap, inPlace);
  return 0;
}
