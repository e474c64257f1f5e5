#include "wyciszak/host/text/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Polish, Cyrillic, the euro sign and a character beyond the first plane cross between UTF-16
// and UTF-8 unchanged both ways.
TEST(WideText, ConvertsBothWays) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } kCases[] = {
      {u"", ""},
      {u"plain/path.txt", "plain/path.txt"},
      {u"żółw/Wyciszak.dll", "żółw/Wyciszak.dll"},
      {u"кот/scen-ż.txt", "кот/scen-ż.txt"},
      {u"ąż€", "ąż€"},
      {u"\U0001F422", "\U0001F422"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.utf8);
    EXPECT_EQ(utf16ToUtf8(row.utf16), row.utf8);
    EXPECT_EQ(utf8ToUtf16(row.utf8), row.utf16);
  }
}

// A Windows file name may hold an unpaired surrogate; it survives the way through UTF-8 and
// back, so such a file can still be opened.
TEST(WideText, UnpairedSurrogatesSurviveTheRoundTrip) {
  for (const std::u16string& name :
       {std::u16string(u"a\xD800.txt"), std::u16string(u"\xDC00"), std::u16string(u"\xDBFF")}) {
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(name)), name);
  }
  EXPECT_EQ(utf16ToUtf8(u"a\xD800.txt"), "a\xED\xA0\x80.txt");
}

// Bytes that are not UTF-8 become U+FFFD one by one, never read past the end.
TEST(WideText, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(utf8ToUtf16("a\xFF"
                        "b"),
            u"a\xFFFD"
            u"b");
  EXPECT_EQ(utf8ToUtf16("\xC5"), u"\xFFFD");            // cut sequence
  EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // overlong '/'
}

// A console read can end between the two halves of a pair: the pieces join into the one
// character; a high half the input ends after is kept, unpaired.
TEST(WideText, PiecesJoinASplitPair) {
  Utf16Pieces pieces;
  std::string out;
  pieces.append(u"a\xD83D", out);
  EXPECT_EQ(out, "a");
  pieces.append(
      u"\xDC22"
      u"b",
      out);
  EXPECT_EQ(out, "a\U0001F422b");
  pieces.append(u"\xD83D", out);
  pieces.append(u"c", out);
  EXPECT_EQ(out,
            "a\U0001F422b\xED\xA0\xBD"
            "c");
  pieces.append(u"\xD83D", out);
  pieces.finish(out);
  EXPECT_EQ(out,
            "a\U0001F422b\xED\xA0\xBD"
            "c\xED\xA0\xBD");
}

}  // namespace
