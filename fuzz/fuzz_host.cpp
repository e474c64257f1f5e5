/*
 * Records each call a plug-in makes into a fake host and answers it from values chosen beforehand.
 * A HostApi pointer leads an operation to its FuzzHost and from there to the FuzzHostState that
 * the hosts share; the operation first appends a HostCall there, then reads its answer.
 * beginRequest must run before each request, since it empties the call list and restarts the
 * choice of send answers. Records are copied with the plug-in's own addresses zeroed, so that
 * calls can be compared with == and printed with describe.
 */
#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/host_table.h"
#include "wyciszak/protocol/request_table.h"

namespace {

// Does nothing when the four bytes would pass the end: a request is copied only as long as its own
// size says, so a short one may stop before the parameter. With 6 bytes, offset 4 is skipped.
void blank32(std::vector<uint8_t>& bytes, size_t offset) {
  if (bytes.size() >= offset + 4) std::memset(bytes.data() + offset, 0, 4);
}

std::vector<uint8_t> copyBytes(const void* at, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(at);
  return std::vector<uint8_t>(bytes, bytes + length);
}

// True when an address is one of the arriving message's texts, which are the host's own.
bool isMessageText(const ChatMessage* message, uint32_t address) {
  if (message == nullptr) return false;
  for (const char* text :
       {message->sender, message->body, message->extraText1, message->extraText2}) {
    if (toWord(text) == address) return true;
  }
  return false;
}

}  // namespace

// Nothing checks the count against the array; getCell and setCell, with table, row and column,
// fill all three places.
void HostCall::setArguments(std::initializer_list<uint32_t> values) {
  argumentCount = 0;
  for (uint32_t value : values) arguments[argumentCount++] = value;
}

bool HostCall::operator==(const HostCall& other) const {
  // The counts are compared before the arguments, so only places in use on both sides are read.
  return host == other.host && position == other.position && argumentCount == other.argumentCount &&
         std::equal(arguments, arguments + argumentCount, other.arguments) &&
         record == other.record && detail == other.detail && text == other.text &&
         flags == other.flags;
}

const HostCell* HostAnswers::findCell(uint32_t table, uint32_t row, uint32_t column) const {
  for (const HostCell& cell : cells) {
    if (cell.table == table && cell.row == row && cell.column == column) return &cell;
  }
  return nullptr;
}

// With the counter back at 0, the first send of every request is answered by sends[0].
void FuzzHostState::beginRequest(const ChatMessage* arriving) {
  calls.clear();
  sendsInRequest = 0;
  message = arriving;
}

// The operations of the table, each finding its host behind the object.
struct FuzzHostOperations {
  // Valid only because api is the first member of FuzzHost, so both share one address.
  static FuzzHost& host(HostApi* self) { return *reinterpret_cast<FuzzHost*>(self); }

  // The reference points into the calls vector, so it holds only until the next call is recorded.
  // The flags are read now, not at the end of the request, so a change the plug-in makes between
  // two calls shows.
  static HostCall& record(HostApi* self, uint32_t position,
                          std::initializer_list<uint32_t> arguments) {
    FuzzHost& h = host(self);
    HostCall call;
    call.host = h.id;
    call.position = position;
    call.setArguments(arguments);
    if (h.state->message != nullptr) call.flags = h.state->message->flags;
    h.state->calls.push_back(std::move(call));
    return h.state->calls.back();
  }

  // Copies a request as it arrives, with the text or record its parameters point to as the
  // request table has them (the one walker); a code the host does not know is kept as bytes
  // alone. Addresses of the plug-in's own texts and records are blanked.
  static void recordRequest(HostCall& call, const void* request, const ChatMessage* message) {
    // The request's first half-word gives its length in bytes.
    call.record = copyBytes(request, loadHalf(request));
    PointedCopy copy = copyPointed(decodeRequest(request));
    call.detail = std::move(copy.record);
    if (!copy.texts.empty()) call.text = copy.texts.back();
    for (const PointedCopy::Address& address : copy.addresses) {
      // An offset counts from the start of the pointed-to record or of the request, whichever
      // holds the address. In the request, an address of the message's own text stays, so handing
      // on that text differs from handing on a copy.
      if (address.inRecord) {
        blank32(call.detail, address.offset);
      } else if (!isMessageText(message, address.value)) {
        blank32(call.record, address.offset);
      }
    }
  }

  static uint32_t sendAnswer(HostApi* self) {
    FuzzHostState& state = *host(self).state;
    // The fifth send wraps round to sends[0]; both hosts advance the same counter.
    return state.answers.sends[state.sendsInRequest++ % 4];
  }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) {
    record(self, POS_DEFAULT_TARGET, {});
    return 0;
  }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t status) {
    record(self, POS_SET_STATUS, {status});
    return host(self).state->answers.status;
  }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* request) {
    recordRequest(record(self, POS_SEND, {}), request, host(self).state->message);
    return sendAnswer(self);
  }

  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t target, const void* request) {
    recordRequest(record(self, POS_SEND_TO, {target}), request, host(self).state->message);
    return sendAnswer(self);
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t table, const char* name) {
    record(self, POS_FIND_COLUMN, {table}).text = name;
    return host(self).state->answers.foundColumn;
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) {
    record(self, POS_PROCESS_PENDING, {});
    return 0;
  }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    // Copied before the answer overwrites it, so the record shows what the plug-in passed in.
    record(self, POS_GET_CELL, {table, row, column}).record = copyBytes(value, sizeof *value);
    const HostCell* cell = host(self).state->answers.findCell(table, row, column);
    if (cell != nullptr && cell->filled) {
      value->value = cell->value;
      value->extra = cell->extra;
    }
    // The same result is returned whether or not a cell was found or filled.
    return host(self).state->answers.cellResult;
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    // The value is only recorded: a later getCell still reads the prepared cells.
    record(self, POS_SET_CELL, {table, row, column}).record = copyBytes(value, sizeof *value);
    return host(self).state->answers.cellResult;
  }

  static void* WYC_STDCALL startThread(HostApi* self, void*, uint32_t stackSize, ThreadRoutine,
                                       void*, uint32_t creationFlags, uint32_t*) {
    // No thread is started, and the null handle tells the plug-in so.
    record(self, POS_START_THREAD, {stackSize, creationFlags});
    return nullptr;
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    record(self, POS_LOG_LEVEL_ENABLED, {level});
    return 0;
  }

  // A position the plug-in must not call: its argument count is unknown, so the run stops.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi*) {
    std::fprintf(stderr, "broken: the plug-in called host position %d\n", Position);
    std::abort();
  }

  static const HostApiTable& table() {
    static const HostApiTable operations = makeHostTable<FuzzHostOperations>();
    return operations;
  }
};

// The state is borrowed and must outlive the host.
FuzzHost::FuzzHost(uint32_t hostId, FuzzHostState& shared)
    : api{&FuzzHostOperations::table()}, id(hostId), state(&shared) {}

std::string describe(const HostCall& call) {
  std::string out;
  char part[64];
  std::snprintf(part, sizeof part, "host %u position %u (", call.host, call.position);
  out += part;
  for (uint32_t i = 0; i < call.argumentCount; ++i) {
    std::snprintf(part, sizeof part, " %u", call.arguments[i]);
    out += part;
  }
  out += " ) record";
  for (uint8_t byte : call.record) {
    std::snprintf(part, sizeof part, " %02x", byte);
    out += part;
  }
  out += " detail";
  for (uint8_t byte : call.detail) {
    std::snprintf(part, sizeof part, " %02x", byte);
    out += part;
  }
  std::snprintf(part, sizeof part, " flags %u text[%zu] \"", call.flags, call.text.size());
  // The text is joined as a string, since part would cut a long one at 63 characters.
  out += part + call.text + "\"";
  return out;
}
