// A host for the message target whose every answer the input chooses, and which records each
// call the plug-in makes into it as the call runs: the position, the arguments, the records
// and texts they point to. Two objects share one state, so that a second start can hand the
// plug-in another object and the record tells which one each call reached.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "wyciszak/protocol/host_api.h"

/// One call into a host, as the host saw it while the call ran. Addresses of the plug-in's
/// own records and texts are blanked to 0 in `record` and `detail`: they are the plug-in's
/// choice, and what they point to is in `detail` and `text`.
struct HostCall {
  uint32_t host = 0;           ///< which object: 0 or 1
  uint32_t position = 0;       ///< table position of the operation
  uint32_t arguments[3] = {};  ///< the integer arguments after the object, in order
  uint32_t argumentCount = 0;
  std::vector<uint8_t> record;  ///< send: the request; getCell, setCell: the CellValue
  std::vector<uint8_t>
      detail;          ///< the record a request's parameter points to (10101: the item definition)
  std::string text;    ///< the text a request or a findColumn points to
  uint32_t flags = 0;  ///< the arriving message's flags during the call

  /// Sets the arguments, at most three.
  void setArguments(std::initializer_list<uint32_t> values);
  bool operator==(const HostCall& other) const;
};

/// A cell the host holds, and what a read of it gives.
struct HostCell {
  uint32_t table = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  bool filled = false;  ///< false: a read leaves the record as it came
  uint32_t value = 0;   ///< the value word a read stores
  uint32_t extra = 0;   ///< the extra word a read stores
};

/// What the hosts answer; chosen by the input.
struct HostAnswers {
  std::vector<HostCell> cells;  ///< looked up by table, row and column; the first match counts
  uint32_t sends[4] = {};       ///< send and sendTo: the n-th call of a request gets sends[n % 4]
  uint32_t status = 0;          ///< setStatus
  uint32_t cellResult = 0;      ///< getCell and setCell
  uint32_t foundColumn = 0;     ///< findColumn

  /// The cell a read of table, row and column finds, or null.
  const HostCell* findCell(uint32_t table, uint32_t row, uint32_t column) const;
};

/// The state both objects share: the answers, the calls so far and the arriving message.
struct FuzzHostState {
  HostAnswers answers;
  std::vector<HostCall> calls;           ///< every call of the current request
  uint32_t sendsInRequest = 0;           ///< send and sendTo calls of the current request
  const ChatMessage* message = nullptr;  ///< the message of the current request, if any

  /// Forgets the calls, ready for the next request.
  void beginRequest(const ChatMessage* arriving);
};

/// One host object; the table's operations find it behind the object's address.
struct FuzzHost {
  HostApi api;  ///< the object handed to the plug-in; must stay first
  uint32_t id;
  FuzzHostState* state;

  FuzzHost(uint32_t hostId, FuzzHostState& shared);
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;
};

/// A readable form of a call, for the report of a mismatch.
std::string describe(const HostCall& call);
