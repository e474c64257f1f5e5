#include "wyciszak/plugin/msgs.h"

#include <gtest/gtest.h>

#include <string>

#include "wyciszak/plugin/version.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/testing/deliver.h"
#include "wyciszak/testing/fake_host.h"

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { gHostApi = nullptr; }
  void TearDown() override { gHostApi = nullptr; }

  FakeHost host;
};

struct Identification {
  uint32_t code;
  uint32_t number;   // the numeric answer, when text is null
  const char* text;  // the text the answer points at
};

const Identification kIdentification[] = {
    {30010, 136, nullptr}, {30011, 656, nullptr}, {30012, 0, WYC_VERSION_TEXT}, {30013, 0, "EX3"},
    {30016, 0, "msgs"},    {30017, 0, nullptr},   {RQ_STOP, 1, nullptr},        {20020, 2, nullptr},
};

// The constant answers come before and after the start, at any request size, and never
// touch the host; text answers are one static text each.
TEST_F(DispatchTest, ConstantAnswersWithoutHostCalls) {
  for (bool started : {false, true}) {
    if (started) {
      ASSERT_EQ(start(host.api()), 1u);
    }
    host.calls.clear();
    for (const Identification& id : kIdentification) {
      for (uint16_t size : {uint16_t{22}, uint16_t{29}, uint16_t{30}, uint16_t{34}}) {
        SCOPED_TRACE("code " + std::to_string(id.code) + ", size " + std::to_string(size) +
                     (started ? ", started" : ", not started"));
        const uint32_t answer = deliver(id.code, size);
        if (id.text != nullptr) {
          EXPECT_STREQ(fromWord<const char>(answer), id.text);
          EXPECT_EQ(answer, deliver(id.code, size));
        } else {
          EXPECT_EQ(answer, id.number);
        }
      }
    }
    EXPECT_TRUE(host.calls.empty());
  }
}

// The version the host is told is the one the DLL's version resource and the release archive
// are given: the text of plugin/version.h, which spells its four numbers.
TEST_F(DispatchTest, VersionAnswerIsTheVersionHeader) {
  EXPECT_STREQ(fromWord<const char>(deliver(RQ_VERSION)), WYC_VERSION_TEXT);
  EXPECT_EQ(std::to_string(WYC_VERSION_MAJOR) + "." + std::to_string(WYC_VERSION_MINOR) + "." +
                std::to_string(WYC_VERSION_PATCH) + "." + std::to_string(WYC_VERSION_BUILD),
            WYC_VERSION_TEXT);
}

// Codes the plug-in does not know, 30014 and 30015 among them, report setStatus(1) once the
// plug-in is started, and nothing before.
TEST_F(DispatchTest, UnknownCodesTakeTheNotHandledPath) {
  const uint32_t unknown[] = {30014, 30015, 0, 1, 20000, 20003, 0xFFFFFFFF};
  for (uint32_t code : unknown) EXPECT_EQ(deliver(code), 0u) << code;
  EXPECT_TRUE(host.calls.empty());

  ASSERT_EQ(start(host.api()), 1u);
  for (uint32_t code : unknown) {
    host.calls.clear();
    EXPECT_EQ(deliver(code, 22), 0u) << code;
    ASSERT_EQ(host.calls.size(), 1u) << code;
    EXPECT_EQ(host.calls[0].position, POS_SET_STATUS);
    EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{1});
  }
}

// The start request stores the interface, and a later one replaces it; a start too short to
// carry its parameter stores nothing.
TEST_F(DispatchTest, StartStoresAndReplacesTheInterface) {
  FakeHost second;
  EXPECT_EQ(deliver(RQ_START, 29, toWord(host.api())), 0u);
  EXPECT_EQ(gHostApi, nullptr);
  ASSERT_EQ(start(host.api()), 1u);
  EXPECT_EQ(gHostApi, host.api());
  EXPECT_EQ(deliver(RQ_START, 22, toWord(second.api())), 0u);
  EXPECT_EQ(gHostApi, host.api());
  ASSERT_EQ(start(second.api()), 1u);

  deliver(30014);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(second.callsAt(POS_SET_STATUS).size(), 1u);
}

// The stop request keeps the interface: requests after it still reach the same host.
TEST_F(DispatchTest, StopKeepsTheInterface) {
  ASSERT_EQ(start(host.api()), 1u);
  EXPECT_EQ(deliver(RQ_STOP), 1u);
  EXPECT_EQ(gHostApi, host.api());
  ChatMessage message;
  message.type = 2;
  EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, sizeof(Request), toWord(&message)), 0u);
  EXPECT_EQ(host.positions(), std::vector<uint32_t>{POS_SET_STATUS});
}

// The feature's requests never call through a null interface (a chat message from a sender
// would go to the contact lookup), and a message request too short to carry its record is
// answered without reading it.
TEST_F(DispatchTest, FeatureRequestsBeforeStartOrWithoutParameters) {
  ChatMessage message;
  message.type = MESSAGE_CHAT;
  message.sender = "jan";
  message.flags = 3;
  for (uint32_t code : {RQ_DEFINE_COLUMNS, RQ_BUILD_INTERFACE, RQ_MESSAGE_ARRIVED}) {
    EXPECT_EQ(deliver(code, sizeof(Request), toWord(&message)), 0u) << code;
  }
  EXPECT_EQ(+message.flags, 3u);
  ASSERT_EQ(start(host.api()), 1u);
  host.calls.clear();
  EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, 22), 0u);
  EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, 29), 0u);
  EXPECT_TRUE(host.calls.empty());
}

// A message of another kind than chat is not the plug-in's: setStatus(1), answer 0, no lookup.
TEST_F(DispatchTest, OtherMessageKindIsNotHandled) {
  ASSERT_EQ(start(host.api()), 1u);
  ChatMessage message;
  message.type = 2;
  message.sender = "jan";
  message.flags = 3;
  EXPECT_EQ(deliver(RQ_MESSAGE_ARRIVED, sizeof(Request), toWord(&message)), 0u);
  EXPECT_EQ(host.positions(), std::vector<uint32_t>{POS_SET_STATUS});
  EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{1});
  EXPECT_EQ(+message.flags, 3u);
}

}  // namespace
