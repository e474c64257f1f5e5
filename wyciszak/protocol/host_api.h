/// @file
/// The host's interface object: its table of operations and the support operations on it.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/item_ref.h"
#include "wyciszak/protocol/requests.h"

WYC_C_TYPE(HostApi);
WYC_C_TYPE(CellValue);

/// A thread's start routine, as the Windows thread-creation call takes it.
typedef uint32_t(WYC_STDCALL* ThreadRoutine)(void* argument);

WYC_C_TYPE(HostApiTable);
/// The host's table of operations. Each takes the object first and cleans its own arguments
/// off the stack. Only the positions the plug-in calls are named; the rest are placeholders.
struct HostApiTable {
  void* position0;  ///< not called by the plug-in
  /// 1: the target sendTo uses when its caller gave 0.
  uint32_t(WYC_STDCALL* defaultTarget)(HostApi* self);
  void* position2;  ///< not called by the plug-in
  void* position3;  ///< not called by the plug-in
  void* position4;  ///< not called by the plug-in
  /// 5: called with 1 for each request the plug-in does not handle.
  uint32_t(WYC_STDCALL* setStatus)(HostApi* self, uint32_t status);
  void* position6;  ///< not called by the plug-in
  /// 7: sends a request record; answers the host's result.
  uint32_t(WYC_STDCALL* send)(HostApi* self, const void* record);
  /// 8: sends a request record to a target.
  uint32_t(WYC_STDCALL* sendTo)(HostApi* self, uint32_t target, const void* record);
  void* position9;   ///< not called by the plug-in
  void* position10;  ///< not called by the plug-in
  void* position11;  ///< not called by the plug-in
  void* position12;  ///< not called by the plug-in
  void* position13;  ///< not called by the plug-in
  void* position14;  ///< not called by the plug-in
  /// 15: the id of a column found by its name.
  uint32_t(WYC_STDCALL* findColumn)(HostApi* self, uint32_t table, const char* name);
  void* position16;  ///< not called by the plug-in
  void* position17;  ///< not called by the plug-in
  void* position18;  ///< not called by the plug-in
  /// 19: lets the host work through what is pending.
  uint32_t(WYC_STDCALL* processPending)(HostApi* self);
  void* position20;  ///< not called by the plug-in
  /// 21: fills a CellValue from a cell.
  uint32_t(WYC_STDCALL* getCell)(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                 CellValue* value);
  /// 22: stores a CellValue in a cell.
  uint32_t(WYC_STDCALL* setCell)(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                 CellValue* value);
  void* position23;  ///< not called by the plug-in
  void* position24;  ///< not called by the plug-in
  void* position25;  ///< not called by the plug-in
  void* position26;  ///< not called by the plug-in
  void* position27;  ///< not called by the plug-in
  void* position28;  ///< not called by the plug-in
  /// 29: creates a thread as Windows does; answers its handle, or null.
  void*(WYC_STDCALL* startThread)(HostApi* self, void* security, uint32_t stackSize,
                                  ThreadRoutine routine, void* argument, uint32_t creationFlags,
                                  uint32_t* threadId);
  /// 30: nonzero when log lines at the level are wanted.
  uint32_t(WYC_STDCALL* logLevelEnabled)(HostApi* self, uint32_t level);
};

/// Table positions, counted from 0.
enum HostPosition {
  POS_DEFAULT_TARGET = 1,
  POS_SET_STATUS = 5,
  POS_SEND = 7,
  POS_SEND_TO = 8,
  POS_FIND_COLUMN = 15,
  POS_PROCESS_PENDING = 19,
  POS_GET_CELL = 21,
  POS_SET_CELL = 22,
  POS_START_THREAD = 29,
  POS_LOG_LEVEL_ENABLED = 30,
  HOST_TABLE_POSITIONS = 31,
};

WYC_LAYOUT_CHECK(sizeof(HostApiTable) == HOST_TABLE_POSITIONS * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, defaultTarget) == POS_DEFAULT_TARGET * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, setStatus) == POS_SET_STATUS * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, send) == POS_SEND * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, sendTo) == POS_SEND_TO * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, findColumn) == POS_FIND_COLUMN * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, processPending) == POS_PROCESS_PENDING * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, getCell) == POS_GET_CELL * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, setCell) == POS_SET_CELL * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, startThread) == POS_START_THREAD * 4);
WYC_LAYOUT_CHECK(offsetof(HostApiTable, logLevelEnabled) == POS_LOG_LEVEL_ENABLED * 4);

WYC_C_TYPE(HostApi);
/// The host's interface object: its first word points to the table of operations. The
/// support operations below are the plug-in's own, non-virtual, and add nothing to the
/// object; none of them tests the object for null.
struct HostApi {
  const HostApiTable* operations;  ///< the host's table of operations

#ifdef __cplusplus
  // Sending and logging (support/send).
  /// Sends a Request; see the free sendRequest (support/send.h).
  uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2);
  /// Sends a Request with headerWord2 and headerWord3 given.
  uint32_t sendRequestWords(uint32_t code, uint32_t word2, uint32_t word3, uint32_t param1,
                            uint32_t param2);
  /// Sends a Request to a target; 0 is the host's default target.
  uint32_t sendRequestTo(uint32_t code, uint32_t target, uint32_t param1, uint32_t param2);
  /// Sends a record the caller built, unchanged.
  uint32_t sendRecord(const void* record);
  /// Writes a formatted log line at a level, when the host wants that level.
  uint32_t writeLogV(uint32_t level, const char* format, va_list args);
  /// Writes a formatted log line at LOG_DEFAULT_LEVEL.
  uint32_t writeLog(const char* format, ...) WYC_LOG_FORMAT(2, 3);
  /// Writes a formatted log line at a level, when the host wants that level.
  uint32_t writeLogAt(uint32_t level, const char* format, ...) WYC_LOG_FORMAT(3, 4);

  // Table cells and columns (support/cells).
  /// Reads an integer cell (0 when the host leaves the value unfilled).
  uint32_t getCellInt(uint8_t table, uint32_t row, uint32_t column);
  /// Writes an integer cell under a mask; answers the host's result.
  uint32_t setCellInt(uint8_t table, uint32_t row, uint32_t column, uint32_t value, uint32_t mask);
  /// Reads a text cell into the buffer; answers the address the host left.
  const char* getCellText(uint8_t table, uint32_t row, uint32_t column, char* buffer,
                          uint32_t size);
  /// Writes a text cell; answers the host's result.
  uint32_t setCellText(uint8_t table, uint32_t row, uint32_t column, const char* text);
  /// Reads a 64-bit integer cell.
  uint64_t getCellInt64(uint8_t table, uint32_t row, uint32_t column);
  /// Writes a 64-bit integer cell under a 64-bit mask, each as two halves.
  uint32_t setCellInt64(uint8_t table, uint32_t row, uint32_t column, uint32_t valueLow,
                        uint32_t valueHigh, uint32_t maskLow, uint32_t maskHigh);
  /// getCellInt of the column found by name (findColumn).
  uint32_t getCellIntByName(uint8_t table, uint32_t row, const char* name);
  /// setCellInt of the column found by name.
  uint32_t setCellIntByName(uint8_t table, uint32_t row, const char* name, uint32_t value,
                            uint32_t mask);
  /// getCellText of the column found by name.
  const char* getCellTextByName(uint8_t table, uint32_t row, const char* name, char* buffer,
                                uint32_t size);
  /// setCellText of the column found by name.
  uint32_t setCellTextByName(uint8_t table, uint32_t row, const char* name, const char* text);
  /// getCellInt64 of the column found by name.
  uint64_t getCellInt64ByName(uint8_t table, uint32_t row, const char* name);
  /// setCellInt64 of the column found by name.
  uint32_t setCellInt64ByName(uint8_t table, uint32_t row, const char* name, uint32_t valueLow,
                              uint32_t valueHigh, uint32_t maskLow, uint32_t maskHigh);
  /// Defines a column with request 1102; answers the host's result.
  uint32_t defineColumn(uint8_t table, uint32_t columnId, uint32_t attr1, uint32_t attr2,
                        uint32_t attr3);

  // Interface items (support/items).
  /// Adds an item from a 74-byte definition; answers the host's result.
  uint32_t addBasicItemFull(uint32_t parent, uint32_t id, uint32_t extraA, uint32_t status,
                            const char* text, uint32_t param, uint16_t extraF, uint16_t extraG,
                            uint32_t extraE, uint32_t extraD);

  // Waiting on a worker thread (support/thread_wait).
  /// Has the host start a worker thread and waits for its end, letting the host work meanwhile.
  void runThreadAndWait(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                        uint32_t creationFlags, uint32_t* threadId);
#endif
};

static_assert(sizeof(HostApi) == 4, "support operations add no data to the host's object");
WYC_LAYOUT_CHECK(offsetof(HostApi, operations) == 0);
