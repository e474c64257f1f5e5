// The emulated host: hands a plug-in its HostApi, answers what the plug-in asks of it, runs
// the start sequence, plays a scenario and stops, writing a transcript of all it sees.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/scenario.h"
#include "protocol/host_api.h"

/// The plug-in's export, as the host calls it.
using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader* request);
/// Creates a thread, with the arguments and answer of the Windows call.
using ThreadStarter = void* (*)(void* security, uint32_t stackSize, ThreadRoutine routine,
                                void* argument, uint32_t creationFlags, uint32_t* threadId);

/// Exit status when the plug-in called a table position the host does not offer.
constexpr int EXIT_UNOFFERED_POSITION = 3;

/// Answer of defaultTarget: the host's main window.
constexpr uint32_t HOST_DEFAULT_TARGET = 1;

/// One host and the plug-in it runs. The host answers on the thread that calls it and locks
/// nothing: a plug-in's worker thread may call it only while the starting thread waits.
class EmulatedHost {
 public:
  /// A host for the plug-in behind proc, writing its transcript to out and the scenario's
  /// errors to err. With trace, every call the plug-in makes is shown field by field.
  EmulatedHost(MessageProc proc, std::ostream& out, std::ostream& err, bool trace);
  EmulatedHost(const EmulatedHost&) = delete;
  EmulatedHost& operator=(const EmulatedHost&) = delete;

  /// Lets startThread create threads; without one it answers null.
  void setThreadStarter(ThreadStarter starter) { threadStarter_ = starter; }

  /// The object handed to the plug-in with request 20001.
  HostApi* api() { return &object_.api; }

  /// The identification queries, then 20001, 21001 and 22000.
  void start();
  /// Plays the commands in order. A command that cannot be played is reported to err as
  /// file:line: what is wrong; nothing after it runs, and the answer is false.
  bool play(const std::vector<Command>& commands, const std::string& file);
  /// Request 20002.
  void stop();

  /// Delivers one request with two parameters; answers the plug-in's answer.
  uint32_t deliver(uint32_t code, uint32_t param1, uint32_t param2);
  /// Delivers one chat message (request 20100) and reports whether the host shows it.
  bool deliverMessage(uint32_t network, const std::string& sender, uint32_t kind,
                      const std::string& text);

  const HostTables& tables() const { return tables_; }
  HostTables& tables() { return tables_; }
  const ItemTree& items() const { return items_; }
  /// setStatus calls during the request being delivered.
  unsigned statusCalls() const { return statusCalls_; }

  /// Prints the interface tree and the tables, as the scenario commands do.
  void printTree();
  void printTables();

 private:
  struct Object {
    HostApi api;
    EmulatedHost* owner;
  };
  friend struct HostOperations;

  uint32_t answerSend(const void* record);
  uint32_t defineColumnFrom(const uint8_t* record);
  uint32_t addItemFrom(const uint8_t* definition);
  void traceRecord(const uint8_t* record);
  [[noreturn]] void unoffered(uint32_t position);
  void printItem(const Item& item, unsigned depth, std::vector<uint32_t>& path);
  void setOption(const Command& command, const Item& item, uint32_t row);

  Object object_;
  MessageProc proc_;
  std::ostream& out_;
  std::ostream& err_;
  bool trace_;
  ThreadStarter threadStarter_ = nullptr;
  HostTables tables_;
  ItemTree items_;
  std::vector<std::pair<std::string, uint32_t>> contactRows_;  // scenario name, row
  unsigned statusCalls_ = 0;
};
