#include "wyciszak/protocol/requests.h"

#include <gtest/gtest.h>

#include "wyciszak/protocol/item_ref.h"
#include "wyciszak/testing/bytes.h"

namespace {

// Every initialiser writes every byte of its form, and the finished record carries its whole
// length rather than the header's 22.
TEST(RequestInitialisers, WriteExactBytes) {
  Request request;
  std::memset(&request, 0xAA, sizeof request);
  initRequest(request, 200, 7, 0x11223344);
  // clang-format off
  const std::vector<uint8_t> shortForm = {
      LE16(30),          // size: the whole record
      LE32(200),         // code
      LE32(0), LE32(0),  // headerWord1, headerWord2
      LE32(0), LE32(0),  // headerWord3, headerWord4
      LE32(7),           // param1
      LE32(0x11223344),  // param2
  };
  // clang-format on
  EXPECT_EQ(bytesOf(request), shortForm);

  std::memset(&request, 0xAA, sizeof request);
  initRequest(request, 1, 0x55, 0x66, 8, 9);
  // clang-format off
  const std::vector<uint8_t> fullForm = {
      LE16(30),     // size
      LE32(1),      // code
      LE32(0),      // headerWord1
      LE32(0x55),   // headerWord2 = word2
      LE32(0x66),   // headerWord3 = word3
      LE32(0),      // headerWord4
      LE32(8),      // param1
      LE32(9),      // param2
  };
  // clang-format on
  EXPECT_EQ(bytesOf(request), fullForm);

  RequestEx extended;
  std::memset(&extended, 0xAA, sizeof extended);
  initRequestEx(extended, 234, 1, 2, 3);
  // clang-format off
  const std::vector<uint8_t> extendedForm = {
      LE16(34),                            // size
      LE32(234),                           // code
      LE32(0), LE32(0), LE32(0), LE32(0),  // header words
      LE32(1), LE32(2), LE32(3),           // param1, param2, param3
  };
  // clang-format on
  EXPECT_EQ(bytesOf(extended), extendedForm);
}

// The header forms alone say 22, and the short form clears the words the full form sets.
TEST(RequestInitialisers, HeaderForms) {
  RequestHeader header;
  std::memset(&header, 0xAA, sizeof header);
  initHeader(header, 5, 6, 7);
  EXPECT_EQ(bytesOf(header),
            (std::vector<uint8_t>{LE16(22), LE32(5), LE32(0), LE32(6), LE32(7), LE32(0)}));
  initHeader(header, 9);
  EXPECT_EQ(bytesOf(header),
            (std::vector<uint8_t>{LE16(22), LE32(9), LE32(0), LE32(0), LE32(0), LE32(0)}));
}

// The three-value form takes parent first although the record stores id first.
TEST(ItemRefForms, Bytes) {
  EXPECT_EQ(bytesOf(ItemRef()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bytesOf(ItemRef(46, 136017, -2)),
            (std::vector<uint8_t>{0x51, 0x13, 0x02, 0x00,     // id 136017
                                  0x2E, 0x00, 0x00, 0x00,     // parent 46
                                  0xFE, 0xFF, 0xFF, 0xFF}));  // contact -2
}

}  // namespace
