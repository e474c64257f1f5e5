#include "wyciszak/host/text/cp1250.h"

#include <gtest/gtest.h>

#include <string>

#include "wyciszak/host/messenger/trace.h"

namespace {

// The upper half of Windows-1250 as UTF-8, one row of 16 bytes a line; the five bytes the code
// page leaves undefined appear as their escapes.
const char kUpperHalfUtf8[] =
    "€\\x81‚\\x83„…†‡\\x88‰Š‹ŚŤŽŹ"  // 80
    "\\x90‘’“”•–—\\x98™š›śťžź"      // 90
    "\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż"    // A0
    "°±˛ł´µ¶·¸ąş»Ľ˝ľż"              // B0
    "ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎ"              // C0
    "ĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"              // D0
    "ŕáâăäĺćçčéęëěíîď"              // E0
    "đńňóôőö÷řůúűüýţ˙";             // F0

std::string upperHalf() {
  std::string bytes;
  for (int byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// A wrong entry anywhere in the conversion table shows a wrong letter in every transcript.
TEST(Cp1250, UpperHalfConvertsToItsUnicodeLetters) {
  EXPECT_EQ(cp1250ToUtf8(upperHalf()), kUpperHalfUtf8);
  EXPECT_EQ(cp1250ToUtf8("Ala ma kota\n"), "Ala ma kota\n");
}

// The scenario's Polish reaches the plug-in as the code page's bytes, and every defined byte
// survives the way back: a reverse mapping that drifts from the forward one fails here.
TEST(Cp1250, EveryDefinedByteRoundTrips) {
  std::string polish;
  ASSERT_TRUE(utf8ToCp1250("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ", polish).ok());
  EXPECT_EQ(polish,
            "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF");
  for (int byte = 1; byte <= 0xFF; ++byte) {
    if (cp1250ToUnicode(static_cast<uint8_t>(byte)) == 0) continue;
    const std::string one(1, static_cast<char>(byte));
    std::string back;
    ASSERT_TRUE(utf8ToCp1250(cp1250ToUtf8(one), back).ok()) << byte;
    EXPECT_EQ(back, one) << byte;
  }
}

struct Refused {
  const char* utf8;
  Utf8Problem::Kind kind;
  uint32_t character;
  const char* description;
};

const Refused kRefused[] = {
    {"abc\x80", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},           // lone continuation
    {"\xC5", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},              // cut short
    {"\xC0\xAF", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},          // overlong '/'
    {"\xED\xA0\x80", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},      // a surrogate
    {"\xF4\x90\x80\x80", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},  // past U+10FFFF
    {"\xC4\x85\xC4", Utf8Problem::INVALID_UTF8, 0, "not valid UTF-8"},      // good, then cut
    {"ma\xC3\xB1"
     "ana",
     Utf8Problem::NOT_IN_CP1250, 0xF1, "'\xC3\xB1' (U+00F1) is not in Windows-1250"},
    {"\xE4\xB8\xAD", Utf8Problem::NOT_IN_CP1250, 0x4E2D,
     "'\xE4\xB8\xAD' (U+4E2D) is not in Windows-1250"},
    {"\xF0\x9F\x98\x80", Utf8Problem::NOT_IN_CP1250, 0x1F600,
     "'\xF0\x9F\x98\x80' (U+1F600) is not in Windows-1250"},
};

// Text the plug-in could not receive faithfully is refused, never passed on mangled or cut.
TEST(Cp1250, RefusesWhatHasNoWindows1250Form) {
  for (const Refused& refused : kRefused) {
    SCOPED_TRACE(refused.description);
    std::string out;
    const Utf8Problem problem = utf8ToCp1250(refused.utf8, out);
    EXPECT_EQ(problem.kind, refused.kind);
    EXPECT_EQ(problem.character, refused.character);
    EXPECT_EQ(describe(problem), refused.description);
  }
  std::string out;
  const Utf8Problem nul = utf8ToCp1250(std::string("a\0b", 3), out);
  EXPECT_EQ(nul.kind, Utf8Problem::NUL_CHARACTER);
}

// Quoted texts show control characters and undefined bytes as escapes, so a transcript line
// never breaks and never hides a byte.
TEST(Cp1250, QuotedTextsEscapeWhatIsNotPrintable) {
  EXPECT_EQ(quote("jan cos wysyla!\nhej"), "\"jan cos wysyla!\\nhej\"");
  EXPECT_EQ(quote("a\"b\\c\td\re\x01\x7F"), "\"a\\\"b\\\\c\\td\\re\\x01\\x7F\"");
  EXPECT_EQ(quote("\x9C"
                  "ci\xB9g\x81"),
            "\"ściąg\\x81\"");
  EXPECT_EQ(quoteText(nullptr), "null");
}

}  // namespace
