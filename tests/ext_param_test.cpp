#include "wyciszak/support/ext_param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A text with every ^ turned into the separator, so that cases read as they are written.
std::string Z(const std::string& text) {  // NOLINT(readability-identifier-naming): reads as ^Z
  std::string result = text;
  for (char& c : result) {
    if (c == '^') c = EXT_PARAM_SEPARATOR;
  }
  return result;
}

// A zero-terminated copy in a heap block of exactly its size: AddressSanitizer catches any
// read past the terminator.
std::vector<char> exact(const std::string& text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

constexpr std::size_t kGuard = 8;
constexpr char kCanary = '\x5C';
constexpr char kFill = '\xAA';

/// An output buffer of cap bytes between canaries, filled with a pattern or holding a source
/// text for editing in place.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(uint32_t cap) : bytes_(kGuard, kCanary) {
    bytes_.insert(bytes_.end(), cap, kFill);
    bytes_.insert(bytes_.end(), kGuard, kCanary);
  }
  GuardedBuffer(uint32_t cap, const std::string& source) : GuardedBuffer(cap) {
    std::copy(source.c_str(), source.c_str() + source.size() + 1, data());
  }

  char* data() { return bytes_.data() + kGuard; }
  /// All cap bytes, terminators and whatever follows them included.
  std::string contents() const {
    return std::string(bytes_.begin() + kGuard, bytes_.end() - kGuard);
  }
  bool canariesIntact() const {
    const auto intact = [](char c) { return c == kCanary; };
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, intact) &&
           std::all_of(bytes_.end() - kGuard, bytes_.end(), intact);
  }

 private:
  std::vector<char> bytes_;
};

// The bytes a buffer should hold: what it held before, with text and its terminator laid
// over its start.
std::string overlay(std::string before, const std::string& text) {
  before.replace(0, text.size() + 1, text + '\0');
  return before;
}

// Reads name at one capacity and checks the answer, the whole buffer and its canaries
// against the value the text holds (found) or its absence.
void checkGet(const std::string& text, const std::string& name, bool found,
              const std::string& value, uint32_t cap) {
  SCOPED_TRACE("getExtParam, cap " + std::to_string(cap));
  const std::vector<char> source = exact(text);
  GuardedBuffer out(cap);
  const std::string before = out.contents();
  const bool ok = getExtParam(source.data(), name.c_str(), out.data(), cap);
  EXPECT_TRUE(out.canariesIntact());
  if (cap == 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.contents(), before);
    return;
  }
  EXPECT_EQ(ok, found);
  EXPECT_EQ(out.contents(), overlay(before, found ? value.substr(0, cap - 1) : ""));
}

/// What the buffer flavour of a write should leave: written when it fits; otherwise, for a
/// present parameter, kept (source without its old occurrence).
struct SetOutcome {
  std::string written;
  bool present;
  std::string kept;
};

// Writes name=value at one capacity, into a separate buffer or in place, and checks the
// answer, the whole buffer and its canaries.
void checkSet(const std::string& text, const std::string& name, const std::string& value,
              const SetOutcome& expected, uint32_t cap, bool inPlace) {
  SCOPED_TRACE(std::string("setExtParam ") + (inPlace ? "in place" : "separate") + ", cap " +
               std::to_string(cap));
  const std::vector<char> separate = exact(text);
  GuardedBuffer out = inPlace ? GuardedBuffer(cap, text) : GuardedBuffer(cap);
  const std::string before = out.contents();
  const char* source = inPlace ? out.data() : separate.data();
  const bool ok = setExtParam(source, name.c_str(), value.c_str(), out.data(), cap);
  EXPECT_TRUE(out.canariesIntact());
  const bool fits = !name.empty() && cap >= expected.written.size() + 1;
  EXPECT_EQ(ok, fits);
  if (fits) {
    EXPECT_EQ(out.contents(), overlay(before, expected.written));
  } else if (name.empty() || !expected.present || cap == 0) {
    EXPECT_EQ(out.contents(), before);
  } else {
    EXPECT_EQ(out.contents(), overlay(before, expected.kept.substr(0, cap - 1)));
  }
}

// Runs checkSet at the capacities where answers change: 0, 1, around the kept text, around
// the written text, and a roomy one; in place only where the source itself fits.
void checkSetAtCaps(const std::string& text, const std::string& name, const std::string& value,
                    const SetOutcome& expected) {
  const uint32_t kept = static_cast<uint32_t>(expected.kept.size());
  const uint32_t written = static_cast<uint32_t>(expected.written.size());
  for (uint32_t cap : {0u, 1u, kept, kept + 1, written, written + 1, 64u}) {
    checkSet(text, name, value, expected, cap, false);
    if (cap >= text.size() + 1) checkSet(text, name, value, expected, cap, true);
  }
}

struct GetCase {
  const char* what;
  std::string text;
  std::string name;
  bool found;
  std::string value;  // whole; also what getExtParamStr answers
};

// Each way a search can wrongly match or miss (partial names, a name without its separator,
// a later occurrence), and a value cut, empty or ending at the text's end, in both flavours
// and at capacities 0, 1, one short, exact and roomy, with canaries.
TEST(ExtParam, ReadCases) {
  const GetCase cases[] = {
      {"second parameter", Z("^a=1^b=2"), "b", true, "2"},
      {"absent name", Z("^a=1^b=2"), "c", false, ""},
      {"name is a suffix of the parameter's", Z("^xab=1"), "ab", false, ""},
      {"name is a prefix of the parameter's", Z("^abc=1"), "ab", false, ""},
      {"no separator before the name", "a=1", "a", false, ""},
      {"long value", Z("^a=vwxyz"), "a", true, "vwxyz"},
      {"empty value", Z("^a="), "a", true, ""},
      {"empty name, though ^= is there", Z("^=1^a=2"), "", false, ""},
      {"first of two occurrences", Z("^a=1^a=2"), "a", true, "1"},
      {"content before the parameters", Z("hello^a=1"), "a", true, "1"},
      {"prefix match before the real one", Z("^ab=1^a=2"), "a", true, "2"},
      {"adjacent separators", Z("^^a=1^"), "a", true, "1"},
      {"value holding =", Z("^a==1=^b"), "a", true, "=1="},
      {"key cut by the end of the text", Z("x^a"), "a", false, ""},
      {"name holding the separator, after a partial match", Z("^a^a^b=1"), Z("a^b"), true, "1"},
      {"8-bit characters", Z("^\xB9\xE6=\xF3\x9C"), "\xB9\xE6", true, "\xF3\x9C"},
      {"empty text", "", "a", false, ""},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t valueSize = static_cast<uint32_t>(c.value.size());
    for (uint32_t cap : {0u, 1u, 3u, valueSize, valueSize + 1, 16u}) {
      checkGet(c.text, c.name, c.found, c.value, cap);
    }
    EXPECT_EQ(getExtParamStr(c.text, c.name), c.value);
  }
}

struct SetCase {
  const char* what;
  std::string text;
  std::string name;
  std::string value;
  SetOutcome buffer;
  std::string str;  // what setExtParamStr answers
};

// Where the written parameter goes in each flavour (moved to the end, or kept in its place),
// what is removed and what is kept, and the answer and buffer at every capacity where it
// changes, separate and in place, with canaries.
TEST(ExtParam, WriteCases) {
  const SetCase cases[] = {
      {"first of two", Z("^a=1^b=2"), "a", "9", {Z("^b=2^a=9"), true, Z("^b=2")}, Z("^a=9^b=2")},
      {"the only one", Z("^a=1"), "a", "2", {Z("^a=2"), true, ""}, Z("^a=2")},
      {"absent, behind content",
       Z("hello^a=1"),
       "b",
       "2",
       {Z("hello^a=1^b=2"), false, ""},
       Z("hello^a=1^b=2")},
      {"first of two occurrences",
       Z("^a=1^a=2"),
       "a",
       "3",
       {Z("^a=2^a=3"), true, Z("^a=2")},
       Z("^a=3^a=2")},
      {"longer value",
       Z("^a=1^b=2"),
       "a",
       "vwxyz",
       {Z("^b=2^a=vwxyz"), true, Z("^b=2")},
       Z("^a=vwxyz^b=2")},
      {"middle one",
       Z("^a=1^b=2^c=3"),
       "b",
       "9",
       {Z("^a=1^c=3^b=9"), true, Z("^a=1^c=3")},
       Z("^a=1^b=9^c=3")},
      {"last one, behind content",
       Z("hi^a=1^b=2"),
       "b",
       "",
       {Z("hi^a=1^b="), true, Z("hi^a=1")},
       Z("hi^a=1^b=")},
      {"empty value", Z("^a=1"), "b", "", {Z("^a=1^b="), false, ""}, Z("^a=1^b=")},
      {"empty text", "", "a", "1", {Z("^a=1"), false, ""}, Z("^a=1")},
      {"no separator before the name", "a=1", "a", "2", {Z("a=1^a=2"), false, ""}, Z("a=1^a=2")},
      {"empty name, though ^= is there", Z("^=1^a=2"), "", "2", {"", false, ""}, Z("^=1^a=2")},
      {"name holding the separator",
       Z("^a^b=1^c=2"),
       Z("a^b"),
       "9",
       {Z("^b=1^c=2^a^b=9"), true, Z("^b=1^c=2")},
       Z("^a^b=9^b=1^c=2")},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    checkSetAtCaps(c.text, c.name, c.value, c.buffer);
    EXPECT_EQ(setExtParamStr(c.text, c.name, c.value), c.str);
  }
}

// A written value reads back through both flavours, and with a second occurrence of the name
// each flavour reads the one its write left first.
TEST(ExtParam, WrittenValuesReadBack) {
  struct ReadBack {
    std::string text;
    std::string name;
    std::string value;
    std::string bufferReads;
    std::string strReads;
  };
  const ReadBack cases[] = {
      {Z("^a=1^b=2"), "a", "9", "9", "9"},
      {Z("^a=1"), "b", "", "", ""},
      {Z("^a=1^a=2"), "a", "3", "2", "3"},
  };
  for (const ReadBack& c : cases) {
    SCOPED_TRACE(c.text + " " + c.name);
    char written[32];
    char value[32];
    ASSERT_TRUE(
        setExtParam(c.text.c_str(), c.name.c_str(), c.value.c_str(), written, sizeof written));
    EXPECT_TRUE(getExtParam(written, c.name.c_str(), value, sizeof value));
    EXPECT_STREQ(value, c.bufferReads.c_str());
    EXPECT_EQ(getExtParamStr(setExtParamStr(c.text, c.name, c.value), c.name), c.strReads);
  }
}

// The capacity test cannot be fooled by lengths whose 32-bit sum with 3 wraps around to a
// small number, and is exact at its boundary.
TEST(ExtParam, CapacityTestDoesNotWrap) {
  struct Fit {
    uint32_t cap;
    std::size_t text, name, value;
    bool fits;
  };
  const std::size_t kMax = static_cast<std::size_t>(-1);
  const Fit cases[] = {
      {0, 0, 0, 0, false},
      {2, 0, 0, 0, false},
      {3, 0, 0, 0, true},
      {16, 10, 2, 1, true},
      {15, 10, 2, 1, false},
      {0xFFFFFFFF, 0xFFFFFFFC, 0, 0, true},
      {0xFFFFFFFF, 0xFFFFFFFC, 1, 0, false},
      {0xFFFFFFFF, 0xFFFFFFF0, 0x10, 0, false},  // the 32-bit sum is 3
      {16, kMax, kMax, 8, false},                // the sum wraps in any width
      {16, 1, kMax - 2, 1, false},
      {16, 4, 4, kMax, false},
  };
  for (const Fit& f : cases) {
    SCOPED_TRACE(std::to_string(f.cap) + " " + std::to_string(f.text) + " " +
                 std::to_string(f.name) + " " + std::to_string(f.value));
    EXPECT_EQ(extParamFits(f.cap, f.text, f.name, f.value), f.fits);
  }
}

// A value read from a long text does not keep the long text's storage alive with it.
TEST(ExtParam, StringReadHoldsOnlyTheValue) {
  const std::string text = std::string(1 << 16, 'x') + Z("^a=1");
  const std::string value = getExtParamStr(text, "a");
  EXPECT_EQ(value, "1");
  EXPECT_LT(value.capacity(), 64u);
}

// The first occurrence of the key, by trying every position.
std::size_t modelFind(const std::string& text, const std::string& name) {
  const std::string key = Z("^") + name + "=";
  for (std::size_t p = 0; p + key.size() <= text.size(); ++p) {
    if (text.compare(p, key.size(), key) == 0) return p;
  }
  return std::string::npos;
}

std::string randomText(std::mt19937& random, const std::string& alphabet, std::size_t maxLength) {
  std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

// On many random texts both flavours read and write as the plain model does, agree with each
// other on what they both define, and keep every buffer write within its capacity.
TEST(ExtParam, RandomTextsAgreeWithModel) {
  std::mt19937 random(20261218);
  const std::string textChars = Z("ab=^^x\xE9");
  for (int round = 0; round < 1500 && !::testing::Test::HasFailure(); ++round) {
    const std::string text = randomText(random, textChars, 24);
    std::string name = randomText(random, "ab=\xE9", 3);
    if (round % 5 == 0) name = name.substr(0, 1);
    const std::string value = randomText(random, "ab=x\xE9", 5);
    SCOPED_TRACE("text \"" + text + "\" name \"" + name + "\" value \"" + value + "\"");

    const std::size_t at = name.empty() ? std::string::npos : modelFind(text, name);
    const bool found = at != std::string::npos;
    std::string read;
    std::string kept = text;
    std::string tail;
    if (found) {
      const std::size_t start = at + name.size() + 2;
      read = text.substr(start, text.find(EXT_PARAM_SEPARATOR, start) - start);
      const std::size_t next = text.find(EXT_PARAM_SEPARATOR, at + 1);
      tail = next == std::string::npos ? "" : text.substr(next);
      kept = text.substr(0, at) + tail;
    }
    const std::string param = Z("^") + name + "=" + value;

    const uint32_t readSize = static_cast<uint32_t>(read.size());
    for (uint32_t cap : {0u, 1u, readSize, readSize + 1, 64u}) {
      checkGet(text, name, found, read, cap);
    }
    EXPECT_EQ(getExtParamStr(text, name), read);
    if (name.empty()) continue;

    checkSetAtCaps(text, name, value, {kept + param, found, kept});
    const std::string str = setExtParamStr(text, name, value);
    EXPECT_EQ(str, found ? text.substr(0, at) + param + tail : text + param);
    EXPECT_EQ(getExtParamStr(str, name), value);

    // The buffer flavour's result reads the same through both flavours: the new value unless
    // a later occurrence of the name now comes first.
    char written[64];
    char again[64];
    ASSERT_TRUE(setExtParam(text.c_str(), name.c_str(), value.c_str(), written, sizeof written));
    const bool readable = getExtParam(written, name.c_str(), again, sizeof again);
    EXPECT_TRUE(readable);
    EXPECT_EQ(again, getExtParamStr(written, name));
    if (modelFind(kept, name) == std::string::npos) {
      EXPECT_EQ(again, value);
    }
    // Where a write appends (absent, or present as the last parameter), the flavours agree.
    if (tail.empty()) {
      EXPECT_EQ(str, written);
    }
  }
}

}  // namespace
