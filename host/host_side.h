// The host's side of the operation table: the object handed to the plug-in, the operations
// behind it, and the answers to the requests the plug-in sends.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>

#include "host/exit_status.h"
#include "host/host_state.h"
#include "host/request_table.h"
#include "protocol/host_api.h"

/// Creates a thread, with the arguments and answer of the Windows call.
using ThreadStarter = void* (*)(void* security, uint32_t stackSize, ThreadRoutine routine,
                                void* argument, uint32_t creationFlags, uint32_t* threadId);

/// Answer of defaultTarget: the host's main window.
constexpr uint32_t HOST_DEFAULT_TARGET = 1;

/// The host interface a plug-in calls, over the host's tables and items. It answers on the
/// thread that calls it; each operation runs in an OperationScope, through which the host
/// program holds its one lock around it (host/operation_scope.h), so that calls from several
/// threads run one at a time.
class HostSide {
 public:
  /// Operations write to out what they do; with trace, every call field by field. A call
  /// that cannot be answered is reported to err as well.
  HostSide(std::ostream& out, std::ostream& err, bool trace);
  HostSide(const HostSide&) = delete;
  HostSide& operator=(const HostSide&) = delete;

  /// The object handed to the plug-in with request 20001.
  HostApi* api() { return &object_.api; }
  /// Lets startThread create threads; without one it answers null.
  void setThreadStarter(ThreadStarter starter) { threadStarter_ = starter; }
  /// What logLevelEnabled answers for a level; every level is enabled at first.
  void enableLogLevel(uint32_t level, bool enabled);

  /// The tables and the items the plug-in added, as they stand.
  const HostTables& tables() const { return tables_; }
  HostTables& tables() { return tables_; }
  const ItemTree& items() const { return items_; }
  /// Forgets the plug-in's items and column definitions before it starts again; the cells
  /// stay, and show again once their columns are defined again.
  void forgetPlugin();
  /// setStatus calls since the last resetStatusCalls.
  unsigned statusCalls() const { return statusCalls_; }
  /// Counts setStatus calls from 0 again, as each request delivered does.
  void resetStatusCalls() { statusCalls_ = 0; }

 private:
  struct Object {
    HostApi api;
    HostSide* owner;
  };
  struct Operations;

  uint32_t answerSend(const void* record);
  // The answers to the requests the plug-in sends, as the request table says; each record is
  // at least as long as the table says for its code.
  uint32_t answerRequest(HostAnswer how, uint32_t code, const uint8_t* record);
  uint32_t answerLog(const uint8_t* record);
  uint32_t answerFindContact(const uint8_t* record);
  uint32_t answerDefineColumn(const uint8_t* record);
  uint32_t answerAddItem(const uint8_t* record);
  uint32_t answerShowNotice(const uint8_t* record);
  uint32_t readCell(uint32_t table, uint32_t row, uint32_t column, uint8_t* cell) const;
  uint32_t writeCell(uint32_t table, uint32_t row, uint32_t column, const uint8_t* cell);
  [[noreturn]] void unoffered(uint32_t position);
  [[noreturn]] void outOfMemory();

  Object object_;
  std::ostream& out_;
  std::ostream& err_;
  bool trace_;
  ThreadStarter threadStarter_ = nullptr;
  HostTables tables_;
  ItemTree items_;
  std::set<uint32_t> disabledLogLevels_;
  unsigned statusCalls_ = 0;
};
