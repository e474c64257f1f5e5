// The host's side of the operation table: the object handed to the plug-in, the operations
// behind it (host_operations.cpp), the answers to the requests the plug-in sends
// (host_answers.cpp), and the cells and texts marshalled into its records (host_cells.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "wyciszak/host/messenger/tables_and_items.h"
#include "wyciszak/host/scenario/language.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/protocol/request_table.h"

class JournalWriter;

/// Creates a thread, with the arguments and answer of the Windows call.
using ThreadStarter = void* (*)(void* security, uint32_t stackSize, ThreadRoutine routine,
                                void* argument, uint32_t creationFlags, uint32_t* threadId);

/// Answer of defaultTarget: the host's main window.
constexpr uint32_t HOST_DEFAULT_TARGET = 1;

/// The item that shows a contact-table column for one contact: its id is the column's with
/// these bits in the top byte, its parent the contact's page (what request 10118 answers), its
/// contact the row.
constexpr uint32_t CONTACT_ITEM_ID_BITS = 0x13000000;
constexpr uint32_t CONTACT_ITEM_ID_MASK = 0xFF000000;

/// What the host answers such a request until the scenario says otherwise: 0, and for 200
/// NO_CONTACT_ROW.
uint32_t defaultAnswer(uint32_t code);

/// The host interface a plug-in calls, over the host's tables and items. It answers on the
/// thread that calls it; each operation runs in an OperationScope, through which the host
/// program holds its one lock around it (host/messenger/operation_scope.h), so that calls from
/// several threads run one at a time.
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
  /// Tells journal of every operation the plug-in calls, as it calls it (host/messenger/journal.h).
  void setJournal(JournalWriter* journal) { journal_ = journal; }
  /// What logLevelEnabled answers for a level; every level is enabled at first.
  void enableLogLevel(uint32_t level, bool enabled);
  /// What a request whose answer the scenario sets is answered from now on (answerIsScenarios).
  void setAnswer(uint32_t code, uint32_t answer) { answers_[code] = answer; }
  /// What it is answered now, and whether the scenario set it.
  uint32_t answerOf(uint32_t code, bool& set) const;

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

  // A request record sent through table position position (to target).
  uint32_t answerSend(const void* record, uint8_t position, uint32_t target);
  // The answers to the requests the plug-in sends, as the request table says, each from the
  // record decoded once (complete: at least as long as the table says for its code).
  uint32_t answerRequest(const RequestView& view);
  uint32_t answerLog(const RequestView& view);
  uint32_t answerFindContact(const RequestView& view);
  uint32_t answerDefineColumn(const RequestView& view);
  uint32_t answerAddItem(const RequestView& view);
  uint32_t answerShowNotice(const RequestView& view);
  uint32_t answerGetFields(const RequestView& view);
  uint32_t answerSetFields(const RequestView& view);
  uint32_t answerGetValue(const RequestView& view);
  uint32_t answerSetValue(const RequestView& view);
  uint32_t answerFindParent(const RequestView& view);
  uint32_t answerFromScenario(const RequestView& view);
  // The item an item request addresses, or null after saying why in the transcript.
  Item* addressedItem(const RequestView& view, const char* what);
  // The cell that shows the value of the item a request addresses, or false after saying why.
  bool valueCell(const RequestView& view, Binding& binding, uint32_t& row);
  // Copies text into the plug-in's buffer of capacity bytes, cut to fit; false when cut.
  bool copyOut(const std::string& text, char* buffer, uint32_t capacity, const char* what);
  uint32_t readCell(uint32_t table, uint32_t row, uint32_t column, uint8_t* cell) const;
  uint32_t writeCell(uint32_t table, uint32_t row, uint32_t column, const uint8_t* cell);
  [[noreturn]] void unoffered(uint32_t position);
  // Ends the run from inside an operation, saying why on err.
  [[noreturn]] void endRun(const std::string& failure);
  /// quoteText, into a text the host keeps for the next one: a log or notice line costs no
  /// allocation of its own.
  std::string_view quotedText(const char* text);

  Object object_;
  std::ostream& out_;
  std::ostream& err_;
  bool trace_;
  ThreadStarter threadStarter_ = nullptr;
  JournalWriter* journal_ = nullptr;
  HostTables tables_;
  ItemTree items_;
  std::set<uint32_t> disabledLogLevels_;
  std::map<uint32_t, uint32_t> answers_;  // set by the scenario, by request code
  std::string valueText_;                 // the last value 10106 gave without a buffer
  std::string quoted_;  // a text of the plug-in's as the last log or notice line showed it
  unsigned statusCalls_ = 0;
};
