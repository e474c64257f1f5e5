// What IMessageProc must answer and which host calls it must make, worked out from the rules
// of the dispatch, the message filter and the two settings requests, with records built byte
// by byte here rather than by the plug-in's own initialisers and helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_host.h"

// The rules' own numbers, written down here apart from the plug-in's headers.
namespace rules {
constexpr uint32_t RQ_FIND_CONTACT = 200;
constexpr uint32_t RQ_DEFINE_COLUMN = 1102;
constexpr uint32_t RQ_ADD_ITEM = 10101;
constexpr uint32_t RQ_SHOW_NOTICE = 10204;
constexpr uint32_t COL_IGNORE = 136012;
constexpr uint32_t COL_SHOW_NOTICE = 136016;
constexpr uint32_t GROUP_SETTINGS = 136017;
constexpr uint32_t TABLE_CONFIG = 0;
constexpr uint32_t TABLE_CONTACTS = 1;
constexpr uint32_t POS_SET_STATUS = 5;
constexpr uint32_t POS_SEND = 7;
constexpr uint32_t POS_GET_CELL = 21;
/// The longest notice: the buffer's 200 bytes less the terminator.
constexpr size_t NOTICE_LONGEST = 199;
}  // namespace rules

/// The fields of an arriving message that the rules read, as the target built them.
struct ModelMessage {
  uint32_t network = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t senderAddress = 0;  ///< where the sender text lies; the lookup hands it on
  std::string sender;          ///< up to its terminator
  std::string body;            ///< up to its terminator
};

/// One request as the target delivers it.
struct ModelRequest {
  uint32_t code = 0;
  uint16_t size = 0;                      ///< the size field; parameters only from 30 on
  int startHost = -1;                     ///< 20001: the object in param1, 0 or 1; -1 for null
  const ModelMessage* message = nullptr;  ///< 20100: the message in param1
};

/// The answer and the calls that a request must give.
struct Expected {
  uint32_t answer = 0;          ///< the answer, unless text is set
  const char* text = nullptr;   ///< when set, the answer is the address of a text equal to it
  std::vector<HostCall> calls;  ///< every host call, in order
  bool suppressed = false;      ///< the message's flags must read 64 afterwards
};

/// The plug-in as its rules describe it: which object it was started with, and what each
/// request then gives.
class MessageModel {
 public:
  explicit MessageModel(const HostAnswers& answers) : answers_(answers) {}

  /// The expected outcome of one request; a start changes the model's object as it would the
  /// plug-in's.
  Expected deliver(const ModelRequest& request);

 private:
  void notHandled(Expected& expected) const;
  void filter(const ModelMessage& message, Expected& expected) const;
  void defineColumns(Expected& expected) const;
  void buildInterface(Expected& expected) const;
  // The settings requests send the same records every time; only the object differs.
  void expectFixedCalls(const std::vector<HostCall>& fixed, Expected& expected) const;
  HostCall call(uint32_t position, std::initializer_list<uint32_t> arguments) const;
  uint32_t readInt(uint32_t table, uint32_t row, uint32_t column) const;

  const HostAnswers& answers_;
  int host_ = -1;  ///< the object of the last start, -1 while there is none
};
