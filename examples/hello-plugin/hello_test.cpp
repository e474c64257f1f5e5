// Hello's unit tests, over the recording fake host (Wyciszak::test_host): the plug-in's
// IMessageProc called directly, and every call it makes into the host checked as recorded.
#include <gtest/gtest.h>
#include <wyciszak/protocol/cell_records.h>
#include <wyciszak/protocol/host_api.h>
#include <wyciszak/support/log.h>
#include <wyciszak/testing/fake_host.h>

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request);

namespace {

constexpr uint32_t COL_QUOTE = 424201;

uint32_t deliver(uint32_t code, uint32_t param1 = 0) {
  Request request;
  initRequest(request, code, param1, 0);
  return IMessageProc(&request.header);
}

// A host that has started the plug-in and wants every log level.
struct StartedHello : ::testing::Test {
  FakeHost host;
  void SetUp() override {
    host.enabledLogLevels = {LOG_DEFAULT_LEVEL};
    ASSERT_EQ(deliver(RQ_START, toWord(host.api())), 1u);
  }
  // A chat message from jan on network 1, delivered; answers the plug-in's answer.
  uint32_t messageFromJan() {
    ChatMessage message;
    message.network = 1;
    message.type = MESSAGE_CHAT;
    message.sender = "jan";
    message.body = "Dzień dobry";
    return deliver(RQ_MESSAGE_ARRIVED, toWord(&message));
  }
};

// The option decides what the log line says; the message is shown either way.
TEST_F(StartedHello, LogsEachMessageQuotingItWhenTheOptionIsOn) {
  EXPECT_EQ(messageFromJan(), 0u);
  host.cells[{TABLE_CONFIG, 0, COL_QUOTE}] = 1;
  EXPECT_EQ(messageFromJan(), 0u);

  const std::vector<HostCall> lines = host.sent(RQ_LOG);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].texts.at(0), "hello: a message from jan (network 1)");
  // Texts reach the host in Windows-1250: "ń" is the one byte 0xF1.
  EXPECT_EQ(lines[1].texts.at(0), "hello: jan (network 1) wrote \"Dzie\xF1 dobry\"");
}

// A request the plug-in does not know is reported as not handled with setStatus(1).
TEST_F(StartedHello, AnswersAnUnknownRequestAsNotHandled) {
  EXPECT_EQ(deliver(12345), 0u);
  const std::vector<HostCall> statuses = host.callsAt(POS_SET_STATUS);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].args, std::vector<uint32_t>{1});
}

}  // namespace
