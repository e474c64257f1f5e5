/// @file
/// A recording fake host for tests: a HostApi whose operations the test programs, and which
/// records every call with copies of the records and texts the plug-in passed, taken during
/// the call (the plug-in's records live on its stack and are gone afterwards).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "wyciszak/protocol/host_api.h"

/// One call the plug-in made into the host.
struct HostCall {
  uint32_t position = 0;           ///< table position
  std::vector<uint32_t> args;      ///< the arguments after the object, as 32-bit words
  std::vector<uint8_t> record;     ///< send/sendTo: the record; getCell/setCell: the CellValue
                                   ///< as the plug-in passed it, before the host filled it
  std::vector<uint8_t> payload;    ///< what param1 of the record points at, by request code
  std::vector<std::string> texts;  ///< the texts that the record or payload point to

  /// Request code of a send/sendTo record.
  uint32_t code() const { return word(2); }
  /// The record's 16-bit value at an offset.
  uint16_t half(size_t offset) const;
  /// The record's 32-bit value at an offset.
  uint32_t word(size_t offset) const;
  /// The payload's 16-bit value at an offset.
  uint16_t payloadHalf(size_t offset) const;
  /// The payload's 32-bit value at an offset.
  uint32_t payloadWord(size_t offset) const;
};

/// A recording fake host: hand api() to the plug-in, program the answers, read calls.
class FakeHost {
 public:
  /// A cell's place: table, row, column.
  using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // table, row, column

  /// A host with every answer 0 and no cells.
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  /// The object to hand to the plug-in.
  HostApi* api() { return &object_.api; }

  /// Only these positions may be called; any other named position fails the test. Positions
  /// the plug-in never uses always abort the run.
  void allowOnly(std::set<uint32_t> positions) { allowed_ = std::move(positions); }

  // What the host answers.
  /// Answer of send/sendTo; called with the call as recorded and the live record. When unset,
  /// request 200 answers from contactRows (unknownContactRow when absent), others sendAnswer.
  std::function<uint32_t(const HostCall&, void* liveRecord)> onSend;
  /// Answer of send/sendTo when onSend is unset, request 200 excepted.
  uint32_t sendAnswer = 0;
  std::map<std::pair<uint32_t, std::string>, uint32_t> contactRows;  ///< (network, sender)
  /// Answer of request 200 for a sender not in contactRows.
  uint32_t unknownContactRow = 0xFFFFFFFF;
  std::map<Key, uint64_t> cells;            ///< integer cells: int, or int64 as low | high << 32
  std::map<Key, std::string> textCells;     ///< text cells
  std::map<std::string, uint32_t> columns;  ///< findColumn answers by name
  uint32_t defaultTargetAnswer = 0;         ///< answer of defaultTarget
  uint32_t setCellAnswer = 0;               ///< answer of setCell
  uint32_t setStatusAnswer = 0;             ///< answer of setStatus
  uint32_t processPendingAnswer = 0;        ///< answer of processPending
  std::function<void()> onProcessPending;   ///< called at each processPending
  std::set<uint32_t> enabledLogLevels;      ///< levels logLevelEnabled accepts
  std::function<void*(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                      uint32_t creationFlags, uint32_t* threadId)>
      onStartThread;  ///< what startThread does and answers

  // What the plug-in did.
  std::vector<HostCall> calls;  ///< every call, in order
  /// The calls made at one position, in order.
  std::vector<HostCall> callsAt(uint32_t position) const;
  /// The positions of all calls, in order.
  std::vector<uint32_t> positions() const;
  /// The send/sendTo calls with one request code, in order.
  std::vector<HostCall> sent(uint32_t code) const;

 private:
  struct Object {
    HostApi api;
    FakeHost* owner;
  };
  friend struct FakeHostOperations;

  HostCall& record(uint32_t position, std::vector<uint32_t> args);

  Object object_;
  std::set<uint32_t> allowed_;
};
