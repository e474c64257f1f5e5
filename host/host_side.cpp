/*
 * Answers every call a plug-in makes through the host's operation table. Each operation recovers
 * its HostSide from the object it is called on, then runs its body through guarded, inside an
 * OperationScope, except trap, which ends the process. The two send operations hand their record
 * to answerSend, which checks its length against the request table before the answer for its kind
 * reads any fields. Cell operations go to readCell and writeCell, which translate between the
 * plug-in's byte layout and the cells in tables_. Refused calls mostly answer 0, while the lookups
 * have their own "not found" values.
 */
#include "host/host_side.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/byte_loads.h"
#include "host/operation_scope.h"
#include "host/reports.h"
#include "host/request_table.h"
#include "host/transcript.h"
#include "protocol/cell_records.h"
#include "protocol/host_table.h"

namespace {

// No length check is made here: callers rely on answerSend having compared the record's size with
// the table's leastSize first.
uint32_t param1Of(const uint8_t* record) { return loadWord(record + offsetof(Request, param1)); }

uint32_t param2Of(const uint8_t* record) { return loadWord(record + offsetof(Request, param2)); }

// An empty text the host's text cells answer before anything is written.
const char kEmptyCellText[] = "";

}  // namespace

// The table's operations: each finds its host behind the object it is called on.
struct HostSide::Operations {
  // The cast works because api is the first member of Object, so both share one address. Moving
  // api within Object would break every operation.
  static HostSide& host(HostApi* self) { return *reinterpret_cast<Object*>(self)->owner; }

  // Runs an operation's body inside its scope. Nothing thrown may reach the plug-in, whose code
  // has no unwind tables: running out of memory ends the run. Inlined into each operation, so
  // that the return address is the plug-in's call site and the function its name.
  template <typename Body>
  [[gnu::always_inline]] static inline auto guarded(
      HostApi* self, Body body, const char* operation = __builtin_FUNCTION()) noexcept
      -> decltype(body(host(self))) {
    // Declared outside the try block, so the scope is still open while outOfMemory writes its
    // report.
    const OperationScope scope(operation, __builtin_return_address(0));
    HostSide& h = host(self);
    try {
      return body(h);
    } catch (const std::exception&) {
      // Does not return, so no answer has to be made up for the plug-in. Every std::exception is
      // reported as lack of memory; anything else thrown meets noexcept and terminates the
      // process.
      h.outOfMemory();
    }
  }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "defaultTarget -> " << HOST_DEFAULT_TARGET << '\n';
      }
      return HOST_DEFAULT_TARGET;
    });
  }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t status) {
    return guarded(self, [&](HostSide& h) {
      // Counted with or without trace. The status value itself is not kept.
      ++h.statusCalls_;
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "setStatus " << status << " -> 0\n";
      return 0;
    });
  }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "send\n";
      return h.answerSend(record);
    });
  }

  // The target shows only in the trace; the record is answered exactly as send answers it.
  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t target, const void* record) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "sendTo target " << target << '\n';
      return h.answerSend(record);
    });
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t table, const char* name) {
    return guarded(self, [&](HostSide& h) {
      // Only the low byte of table counts, so 0x0102 means table 2. A null name answers NO_COLUMN
      // without a lookup.
      const uint32_t column =
          name != nullptr ? h.tables_.findColumn(table & 0xFF, name) : NO_COLUMN;
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "findColumn table " << (table & 0xFF) << ", name "
               << quoteText(name) << " -> " << column << '\n';
      }
      return column;
    });
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "processPending -> 0\n";
      return 0;
    });
  }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    return guarded(self, [&](HostSide& h) {
      table &= 0xFF;
      auto* bytes = reinterpret_cast<uint8_t*>(value);
      // Traced before the read, because readCell may overwrite the value and the buffer fields
      // shown here.
      if (h.trace_) traceCell(h.out_, "getCell", table, row, column, bytes, false);
      // A null value record is answered 0, the same answer as for a missing cell.
      const uint32_t answer = bytes != nullptr ? h.readCell(table, row, column, bytes) : 0;
      if (h.trace_) traceCellAnswer(h.out_, answer, bytes);
      return answer;
    });
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    return guarded(self, [&](HostSide& h) {
      table &= 0xFF;
      auto* bytes = reinterpret_cast<uint8_t*>(value);
      if (h.trace_) traceCell(h.out_, "setCell", table, row, column, bytes, true);
      const uint32_t answer = bytes != nullptr ? h.writeCell(table, row, column, bytes) : 0;
      if (h.trace_) h.out_ << TRANSCRIPT_FIELD_INDENT << "-> " << answer << '\n';
      return answer;
    });
  }

  static void* WYC_STDCALL startThread(HostApi* self, void* security, uint32_t stackSize,
                                       ThreadRoutine routine, void* argument,
                                       uint32_t creationFlags, uint32_t* threadId) {
    return guarded(self, [&](HostSide& h) {
      // The arguments are passed on unchanged, and the starter runs inside this operation's scope.
      // Without a starter the plug-in gets null, as from a failed thread creation.
      void* thread =
          h.threadStarter_ != nullptr
              ? h.threadStarter_(security, stackSize, routine, argument, creationFlags, threadId)
              : nullptr;
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "startThread stackSize " << stackSize << ", creationFlags "
               << creationFlags << " -> " << (thread != nullptr ? "a thread" : "null") << '\n';
      }
      return thread;
    });
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    return guarded(self, [&](HostSide& h) {
      // The set holds the disabled levels, so a level nobody has mentioned answers 1.
      const uint32_t answer = h.disabledLogLevels_.count(level) == 0 ? 1 : 0;
      if (h.trace_)
        h.out_ << TRANSCRIPT_INDENT << "logLevelEnabled " << level << " -> " << answer << '\n';
      return answer;
    });
  }

  // A position the host does not offer: its arguments are unknown, so it must not return.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi* self) {
    // Under stdcall the called function removes the arguments, so returning with an unknown
    // argument count would leave the plug-in's stack unbalanced.
    host(self).unoffered(Position);
  }

  static const HostApiTable& table() {
    // Built on first use and shared by every HostSide; being static, it outlives the pointers to
    // it kept in each object_.
    static const HostApiTable operations = makeHostTable<Operations>();
    return operations;
  }
};

// object_ points back to this very HostSide, so an instance must stay at one address for as long
// as a plug-in holds api().
HostSide::HostSide(std::ostream& out, std::ostream& err, bool trace)
    : object_{HostApi{&Operations::table()}, this}, out_(out), err_(err), trace_(trace) {}

void HostSide::enableLogLevel(uint32_t level, bool enabled) {
  if (enabled) {
    disabledLogLevels_.erase(level);
  } else {
    disabledLogLevels_.insert(level);
  }
}

// Disabled log levels and the setStatus count are left as they are.
void HostSide::forgetPlugin() {
  items_ = ItemTree();
  tables_.forgetPluginColumns();
}

void HostSide::unoffered(uint32_t position) {
  out_ << TRANSCRIPT_INDENT << "the plug-in called host table position " << position
       << ", which this host does not offer; stopping\n";
  out_.flush();
  err_ << "wyciszak-host: the plug-in called host table position " << position
       << ", which this host does not offer\n";
  err_.flush();
  // std::exit does not unwind the stack, so control never goes back through the plug-in's frames.
  std::exit(EXIT_UNOFFERED_POSITION);
}

void HostSide::outOfMemory() {
  // The transcript is flushed before the error is written, so what was played up to this point
  // comes out first.
  out_.flush();
  err_ << "wyciszak-host: out of memory\n";
  err_.flush();
  std::exit(EXIT_FAILED);
}

uint32_t HostSide::answerSend(const void* record) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  uint32_t answer = 0;
  if (bytes == nullptr) {
    out_ << TRANSCRIPT_INDENT << "a request without a record, ignored\n";
  } else {
    if (trace_) traceRecord(out_, bytes);
    // The record's first two bytes give its size, which decides how much more may be read.
    const uint16_t size = loadHalf(bytes);
    // A size below the header's leaves no code to read, so 0 is looked up instead.
    const uint32_t code =
        size >= sizeof(RequestHeader) ? loadWord(bytes + offsetof(RequestHeader, code)) : 0;
    const RequestInfo& info = requestInfo(code);
    // Each answer may read fields up to leastSize without checking again, so a new request kind
    // needs a leastSize covering all it reads.
    if (size < info.leastSize) {
      out_ << TRANSCRIPT_INDENT << "a request of " << size << " bytes, too short for request "
           << code << ", ignored\n";
    } else {
      answer = answerRequest(info.answer, code, bytes);
    }
  }
  // Reached by ignored records too, so a traced send always ends with its answer.
  if (trace_) out_ << TRANSCRIPT_FIELD_INDENT << "-> " << answer << '\n';
  return answer;
}

uint32_t HostSide::answerRequest(HostAnswer how, uint32_t code, const uint8_t* record) {
  switch (how) {
    case HostAnswer::LOG:
      return answerLog(record);
    case HostAnswer::FIND_CONTACT:
      return answerFindContact(record);
    case HostAnswer::DEFINE_COLUMN:
      return answerDefineColumn(record);
    case HostAnswer::ADD_ITEM:
      return answerAddItem(record);
    case HostAnswer::SHOW_NOTICE:
      return answerShowNotice(record);
    case HostAnswer::NONE:
      break;
  }
  // Reached for NONE; the line is written even without trace, and the plug-in gets 0.
  out_ << TRANSCRIPT_INDENT << "request " << code << " is not one this host answers\n";
  return 0;
}

// Disabled levels are not filtered here: only logLevelEnabled consults them, and a log request
// sent anyway is written.
uint32_t HostSide::answerLog(const uint8_t* record) {
  out_ << TRANSCRIPT_INDENT << "log " << param2Of(record) << ' '
       << quoteText(fromWord<const char>(param1Of(record))) << '\n';
  return 1;
}

uint32_t HostSide::answerFindContact(const uint8_t* record) {
  const char* sender = fromWord<const char>(param2Of(record));
  // A null sender gets NO_CONTACT_ROW rather than 0, and the tables are not searched.
  return sender != nullptr ? tables_.findContact(param1Of(record), sender) : NO_CONTACT_ROW;
}

uint32_t HostSide::answerDefineColumn(const uint8_t* record) {
  ColumnDefinition definition;
  // Copies a whole ColumnDefinition, so the request table's leastSize for this code must be at
  // least that large.
  std::memcpy(static_cast<void*>(&definition), record, sizeof definition);
  const uint32_t table = definition.table;
  const uint32_t column = definition.columnId;
  if (table != TABLE_CONFIG && table != TABLE_CONTACTS) {
    out_ << TRANSCRIPT_INDENT << "column " << column << " not defined: there is no table " << table
         << '\n';
    return 0;
  }
  // A second definition of the same column is refused with 0 and reported in the transcript.
  if (!tables_.defineColumn(table, column)) {
    out_ << TRANSCRIPT_INDENT << "column " << column << " not defined: " << tableName(table)
         << " has it already\n";
    return 0;
  }
  out_ << TRANSCRIPT_INDENT << "column " << column << " defined in " << tableName(table) << '\n';
  return 1;
}

uint32_t HostSide::answerAddItem(const uint8_t* record) {
  const auto* definition = fromWord<const uint8_t>(param1Of(record));
  if (definition == nullptr) {
    out_ << TRANSCRIPT_INDENT << "an item without a definition, ignored\n";
    return 0;
  }
  const uint16_t size = loadHalf(definition);
  // The definition is a separate block with its own size, which the check in answerSend does not
  // cover.
  if (size < sizeof(ItemDefinition)) {
    out_ << TRANSCRIPT_INDENT << "an item definition of " << size << " bytes, too short, ignored\n";
    return 0;
  }
  ItemDefinition fields;
  std::memcpy(static_cast<void*>(&fields), definition, sizeof fields);
  Item item;
  item.id = fields.ref.id;
  item.parent = fields.ref.parent;
  item.contact = fields.ref.contact;
  item.status = fields.status;
  item.param = fields.param;
  const char* text = fields.text;
  const uint32_t fieldMask = fields.fieldMask;
  // Text counts only when the pointer is set and the mask names it; a pointer without the mask bit
  // is ignored, and the item is shown as "without text".
  item.hasText = text != nullptr && (fieldMask & ITEM_FIELD_TEXT) != 0;
  if (item.hasText) item.text = text;
  items_.add(item);
  out_ << TRANSCRIPT_INDENT << ((item.status & ITEM_STATUS_GROUP) != 0 ? "group " : "item ")
       << item.id << ' ' << (item.hasText ? quote(item.text) : "without text") << " added under "
       << item.parent << '\n';
  return 1;
}

uint32_t HostSide::answerShowNotice(const uint8_t* record) {
  out_ << TRANSCRIPT_INDENT << "notice " << quoteText(fromWord<const char>(param1Of(record)))
       << '\n';
  return 1;
}

// Fills the plug-in's CellValue from the stored cell; 0 when there is no such cell or the
// kind does not match what is stored, leaving the record as it was.
uint32_t HostSide::readCell(uint32_t table, uint32_t row, uint32_t column, uint8_t* cell) const {
  // Past this check the row and column both exist, so a null stored below means a cell without a
  // value, which reads as 0 or as empty text.
  if (!tables_.hasRow(table, row) || !tables_.hasColumn(table, column)) return 0;
  const StoredCell* stored = tables_.cell(table, row, column);
  // The first two bytes hold the kind the plug-in asks for; the value or buffer pointer starts at
  // offset 2, the high half or capacity at offset 6.
  switch (loadHalf(cell)) {
    case CELL_INT:
      if (stored != nullptr && stored->isText) return 0;
      // Only the low 32 bits fit: a stored 0x100000005 reads as 5.
      storeWord(cell + 2, stored != nullptr ? static_cast<uint32_t>(stored->number) : 0);
      return 1;
    case CELL_INT64: {
      if (stored != nullptr && stored->isText) return 0;
      const uint64_t number = stored != nullptr ? stored->number : 0;
      // The low half goes first: 0x200000001 puts 1 at offset 2 and 2 at offset 6.
      storeWord(cell + 2, static_cast<uint32_t>(number));
      storeWord(cell + 6, static_cast<uint32_t>(number >> 32));
      return 1;
    }
    case CELL_TEXT: {
      if (stored != nullptr && !stored->isText) return 0;
      const char* text = stored != nullptr ? stored->text.c_str() : kEmptyCellText;
      auto* buffer = fromWord<char>(loadWord(cell + 2));
      const uint32_t capacity = loadWord(cell + 6);
      // A zero capacity counts as no buffer, which also keeps capacity - 1 from wrapping around.
      if (buffer != nullptr && capacity != 0) {
        // One byte is kept for the terminator: with capacity 5, "abcdefg" is cut to "abcd". The
        // plug-in still gets 1 and is not told of the cut.
        const size_t length = std::min<size_t>(std::strlen(text), capacity - 1);
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
      } else {
        // No buffer: the plug-in gets the host's own copy, valid until the cell changes.
        storeWord(cell + 2, toWord(text));
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Unlike readCell, no comparison is made here with the kind already stored; the new value is built
// whole and handed to setCell.
uint32_t HostSide::writeCell(uint32_t table, uint32_t row, uint32_t column, const uint8_t* cell) {
  StoredCell stored;
  switch (loadHalf(cell)) {
    case CELL_INT:
      stored.number = loadWord(cell + 2);
      break;
    case CELL_INT64:
      // The high half is widened before the shift, since shifting a 32-bit value by 32 is
      // undefined. Halves 1 and 2 give 0x200000001.
      stored.number = loadWord(cell + 2) | static_cast<uint64_t>(loadWord(cell + 6)) << 32;
      break;
    case CELL_TEXT: {
      const char* text = fromWord<const char>(loadWord(cell + 2));
      stored.isText = true;
      // A null pointer is stored as empty text, so the cell still counts as text when read.
      stored.text = text != nullptr ? text : "";
      break;
    }
    default:
      // An unknown kind is refused before setCell is reached, so the tables stay unchanged.
      return 0;
  }
  return tables_.setCell(table, row, column, stored) ? 1 : 0;
}
