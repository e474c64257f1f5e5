#include "wyciszak/protocol/chat_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/test_heap.h"

namespace {

class ChatMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { test_heap::reset(); }
  void TearDown() override {
    EXPECT_EQ(test_heap::allocations(), test_heap::releases()) << "blocks leaked";
    test_heap::reset();
  }

  // A host record whose every field holds something distinct.
  static ChatMessage sample() {
    ChatMessage m;
    m.extraWord1 = 0x01020304;
    m.network = 5;
    m.type = 1;
    m.sender = "jan";
    m.extraText1 = "x1";
    m.body = "hej";
    m.extraText2 = "x2";
    m.flags = 3;
    m.itemRef = ItemRef(7, 8, 9);
    m.extraWord2 = 0x0A0B0C0D;
    m.extraValue64 = 0x1122334455667788ULL;
    return m;
  }
};

// The default state: size 58, numbers 0, all four texts the one shared empty text.
TEST_F(ChatMessageTest, DefaultState) {
  const ChatMessage m;
  EXPECT_EQ(+m.size, 58);
  EXPECT_EQ(+m.extraWord1 | m.network | m.type | m.flags | m.extraWord2, 0u);
  EXPECT_EQ(+m.extraValue64, 0u);
  EXPECT_STREQ(m.sender, "");
  EXPECT_EQ(+m.sender, textOrEmpty(nullptr));
  EXPECT_EQ(+m.extraText1, +m.sender);
  EXPECT_EQ(+m.body, +m.sender);
  EXPECT_EQ(+m.extraText2, +m.sender);
  EXPECT_EQ(bytesOf(m.itemRef), bytesOf(ItemRef()));
}

// textOrEmpty hands back any real address and one stable empty text for null.
TEST_F(ChatMessageTest, TextOrEmpty) {
  const char text[] = "abc";
  EXPECT_EQ(textOrEmpty(text), text);
  EXPECT_STREQ(textOrEmpty(nullptr), "");
  EXPECT_EQ(textOrEmpty(nullptr), textOrEmpty(nullptr));
}

// A duplicate equals the source field for field, with texts of its own.
TEST_F(ChatMessageTest, DuplicateCopiesEveryFieldAndOwnsItsTexts) {
  const ChatMessage source = sample();
  ChatMessage* copy = duplicateChatMessage(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(test_heap::allocations(), 5);

  const char* sourceTexts[] = {source.sender, source.extraText1, source.body, source.extraText2};
  const char* copyTexts[] = {copy->sender, copy->extraText1, copy->body, copy->extraText2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(copyTexts[i], sourceTexts[i]);
    EXPECT_STREQ(copyTexts[i], sourceTexts[i]);
  }
  // Every other byte is the source's.
  ChatMessage withSourceTexts = *copy;
  withSourceTexts.sender = source.sender;
  withSourceTexts.extraText1 = source.extraText1;
  withSourceTexts.body = source.body;
  withSourceTexts.extraText2 = source.extraText2;
  EXPECT_EQ(bytesOf(withSourceTexts), bytesOf(source));

  const_cast<char*>(copy->body)[0] = 'X';
  EXPECT_STREQ(source.body, "hej");
  freeChatMessage(copy);
  EXPECT_EQ(test_heap::releases(), 5);
}

// Duplicating the default state gives four distinct heap texts, none the shared one.
TEST_F(ChatMessageTest, DuplicateOfDefaultHasFourDistinctTexts) {
  const ChatMessage source;
  ChatMessage* copy = duplicateChatMessage(source);
  ASSERT_NE(copy, nullptr);
  const char* texts[] = {copy->sender, copy->extraText1, copy->body, copy->extraText2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(texts[i], textOrEmpty(nullptr));
    EXPECT_STREQ(texts[i], "");
    for (int j = 0; j < i; ++j) EXPECT_NE(texts[i], texts[j]);
  }
  freeChatMessage(copy);
}

// A null text in the source stays null and costs no allocation.
TEST_F(ChatMessageTest, NullTextStaysNull) {
  ChatMessage source = sample();
  source.extraText1 = nullptr;
  ChatMessage* copy = duplicateChatMessage(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(+copy->extraText1, nullptr);
  EXPECT_EQ(test_heap::allocations(), 4);
  freeChatMessage(copy);
}

// Failing each allocation in turn until a copy needs no more: the record's own gives no record
// at all, a text's gives exactly that text null with the rest complete; nothing leaks either
// way. Texts are copied body, extraText2, sender, extraText1.
TEST_F(ChatMessageTest, AllocationFailures) {
  const ChatMessage source = sample();
  const int points = test_heap::failEachAllocation([&](int failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
    ChatMessage* copy = duplicateChatMessage(source);
    if (test_heap::failures() > 0 && failing == 0) {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(test_heap::allocations(), 0);
      return;
    }
    ASSERT_NE(copy, nullptr);
    const char* texts[] = {copy->body, copy->extraText2, copy->sender, copy->extraText1};
    const char* expected[] = {"hej", "x2", "jan", "x1"};
    for (int i = 0; i < 4; ++i) {
      if (test_heap::failures() > 0 && i + 1 == failing) {
        EXPECT_EQ(texts[i], nullptr);
      } else {
        EXPECT_STREQ(texts[i], expected[i]);
      }
    }
    EXPECT_EQ(+copy->network, 5u);
    EXPECT_EQ(+copy->extraValue64, 0x1122334455667788ULL);
    freeChatMessage(copy);
    EXPECT_EQ(test_heap::allocations(), test_heap::releases());
  });
  // The record and its four texts; a new allocation point needs its outcome checked above.
  EXPECT_EQ(points, 5);
}

}  // namespace
