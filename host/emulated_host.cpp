#include "host/emulated_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/cp1250.h"
#include "host/transcript.h"
#include "protocol/host_table.h"
#include "protocol/cell_records.h"

namespace {

// The fields of the records the plug-in sends, as the trace shows them.
constexpr Field kHeaderFields[] = {
    {"size", offsetof(RequestHeader, size), Shown::U16},
    {"code", offsetof(RequestHeader, code), Shown::U32},
    {"headerWord1", offsetof(RequestHeader, headerWord1), Shown::U32},
    {"headerWord2", offsetof(RequestHeader, headerWord2), Shown::U32},
    {"headerWord3", offsetof(RequestHeader, headerWord3), Shown::U32},
    {"headerWord4", offsetof(RequestHeader, headerWord4), Shown::U32},
};
constexpr Field kColumnFields[] = {
    {"table", offsetof(ColumnDefinition, table), Shown::U8},
    {"columnId", offsetof(ColumnDefinition, columnId), Shown::U32},
    {"attr1", offsetof(ColumnDefinition, attr1), Shown::U32},
    {"attr2", offsetof(ColumnDefinition, attr2), Shown::U32},
    {"attr3", offsetof(ColumnDefinition, attr3), Shown::U32},
};
constexpr uint16_t kRefAt = offsetof(ItemDefinition, ref);
constexpr Field kItemFields[] = {
    {"size", offsetof(ItemDefinition, size), Shown::U16},
    {"id", kRefAt + offsetof(ItemRef, id), Shown::U32},
    {"parent", kRefAt + offsetof(ItemRef, parent), Shown::U32},
    {"contact", kRefAt + offsetof(ItemRef, contact), Shown::I32},
    {"extraA", offsetof(ItemDefinition, extraA), Shown::I32},
    {"extraB", offsetof(ItemDefinition, extraB), Shown::U32},
    {"fieldMask", offsetof(ItemDefinition, fieldMask), Shown::HEX32},
    {"status", offsetof(ItemDefinition, status), Shown::HEX32},
    {"statusMask", offsetof(ItemDefinition, statusMask), Shown::HEX32},
    {"extraC", offsetof(ItemDefinition, extraC), Shown::U32},
    {"text", offsetof(ItemDefinition, text), Shown::TEXT},
    {"textSize", offsetof(ItemDefinition, textSize), Shown::U32},
    {"extraD", offsetof(ItemDefinition, extraD), Shown::U32},
    {"param", offsetof(ItemDefinition, param), Shown::U32},
    {"extraE", offsetof(ItemDefinition, extraE), Shown::U32},
    {"extraF", offsetof(ItemDefinition, extraF), Shown::U16},
    {"extraG", offsetof(ItemDefinition, extraG), Shown::U16},
};
constexpr Field kItemExFields[] = {
    {"extraH", offsetof(ItemDefinitionEx, extraH), Shown::U16},
    {"extraI", offsetof(ItemDefinitionEx, extraI), Shown::U16},
};
constexpr Field kCellFields[] = {
    {"kind", offsetof(CellValue, kind), Shown::U16},
    {"value", offsetof(CellValue, value), Shown::U32},
    {"extra", offsetof(CellValue, extra), Shown::U32},
};
constexpr Field kParam1 = {"param1", offsetof(Request, param1), Shown::U32};
constexpr Field kParam2 = {"param2", offsetof(Request, param2), Shown::U32};
constexpr Field kParam3 = {"param3", offsetof(RequestEx, param3), Shown::U32};

constexpr const char* kIndent = "  ";
constexpr const char* kFieldIndent = "    ";
constexpr const char* kNestedIndent = "      ";

// The texts the host gives the plug-in's fixed answers.
const uint32_t kTextAnswers[] = {RQ_VERSION, RQ_IDENT_30013, RQ_IDENT_30016};

uint16_t loadHalf(const uint8_t* bytes) {
  uint16_t half;
  std::memcpy(&half, bytes, sizeof half);
  return half;
}

uint32_t loadWord(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void storeWord(uint8_t* bytes, uint32_t word) {
  std::memcpy(bytes, &word, sizeof word);
}

const char* requestName(uint32_t code) {
  switch (code) {
    case RQ_START:
      return " start";
    case RQ_STOP:
      return " stop";
    case RQ_DEFINE_COLUMNS:
      return " define columns";
    case RQ_BUILD_INTERFACE:
      return " build interface";
    case RQ_VERSION:
      return " version";
    case RQ_LOG:
      return " (log)";
    case RQ_FIND_CONTACT:
      return " (find contact)";
    case RQ_DEFINE_COLUMN:
      return " (define column)";
    case RQ_ADD_ITEM:
      return " (add item)";
    case RQ_SHOW_NOTICE:
      return " (show notice)";
    default:
      return "";
  }
}

const char* tableName(uint32_t table) {
  return table == TABLE_CONFIG ? "configuration" : "contacts";
}

// How the parameters of a request the host knows are shown; others as plain numbers.
Field shownParam(uint32_t code, Field param) {
  const bool first = param.offset == kParam1.offset;
  if ((first && (code == RQ_LOG || code == RQ_SHOW_NOTICE)) ||
      (!first && code == RQ_FIND_CONTACT)) {
    param.shown = Shown::TEXT;
  }
  return param;
}

std::string showCell(const StoredCell* cell) {
  if (cell == nullptr) return "unset";
  if (cell->isText) return quote(cell->text);
  if (cell->number <= 0xFFFFFFFFu) {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(cell->number)));
  }
  return std::to_string(static_cast<int64_t>(cell->number));
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

std::string inCp1250(const std::string& utf8) {
  std::string converted;
  utf8ToCp1250(utf8, converted);
  return converted;
}

/// An arriving message as the host hands it over: the default record with the sender, the
/// network, the kind and the text.
ChatMessage& initArrivedMessage(ChatMessage& message, uint32_t network, uint32_t kind,
                                const char* sender, const char* body) {
  message = ChatMessage();
  message.network = network;
  message.type = kind;
  message.sender = sender;
  message.body = body;
  return message;
}

// An empty text the host's text cells answer before anything is written.
const char kEmptyCellText[] = "";

}  // namespace

// The table's operations: each finds its host behind the object it is called on.
struct HostOperations {
  static EmulatedHost& host(HostApi* self) {
    return *reinterpret_cast<EmulatedHost::Object*>(self)->owner;
  }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) {
    EmulatedHost& h = host(self);
    if (h.trace_) h.out_ << kIndent << "defaultTarget -> " << HOST_DEFAULT_TARGET << '\n';
    return HOST_DEFAULT_TARGET;
  }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t status) {
    EmulatedHost& h = host(self);
    ++h.statusCalls_;
    if (h.trace_) h.out_ << kIndent << "setStatus " << status << " -> 0\n";
    return 0;
  }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
    EmulatedHost& h = host(self);
    if (h.trace_) h.out_ << kIndent << "send\n";
    return h.answerSend(record);
  }

  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t target, const void* record) {
    EmulatedHost& h = host(self);
    if (h.trace_) h.out_ << kIndent << "sendTo target " << target << '\n';
    return h.answerSend(record);
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t table, const char* name) {
    EmulatedHost& h = host(self);
    const uint32_t column = name != nullptr ? h.tables_.findColumn(table & 0xFF, name) : NO_COLUMN;
    if (h.trace_) {
      h.out_ << kIndent << "findColumn table " << (table & 0xFF) << ", name " << quoteText(name)
             << " -> " << column << '\n';
    }
    return column;
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) {
    EmulatedHost& h = host(self);
    if (h.trace_) h.out_ << kIndent << "processPending -> 0\n";
    return 0;
  }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    EmulatedHost& h = host(self);
    table &= 0xFF;
    auto* bytes = reinterpret_cast<uint8_t*>(value);
    if (h.trace_) traceCell(h, "getCell", table, row, column, bytes);
    const uint32_t answer = bytes != nullptr ? readCell(h, table, row, column, bytes) : 0;
    if (h.trace_) traceCellAnswer(h, answer, bytes);
    return answer;
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    EmulatedHost& h = host(self);
    table &= 0xFF;
    auto* bytes = reinterpret_cast<uint8_t*>(value);
    if (h.trace_) traceCell(h, "setCell", table, row, column, bytes);
    const uint32_t answer = bytes != nullptr ? writeCell(h, table, row, column, bytes) : 0;
    if (h.trace_) h.out_ << kFieldIndent << "-> " << answer << '\n';
    return answer;
  }

  static void* WYC_STDCALL startThread(HostApi* self, void* security, uint32_t stackSize,
                                       ThreadRoutine routine, void* argument,
                                       uint32_t creationFlags, uint32_t* threadId) {
    EmulatedHost& h = host(self);
    void* thread = h.threadStarter_ != nullptr ? h.threadStarter_(security, stackSize, routine,
                                                                  argument, creationFlags, threadId)
                                               : nullptr;
    if (h.trace_) {
      h.out_ << kIndent << "startThread stackSize " << stackSize << ", creationFlags "
             << creationFlags << " -> " << (thread != nullptr ? "a thread" : "null") << '\n';
    }
    return thread;
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    EmulatedHost& h = host(self);
    if (h.trace_) h.out_ << kIndent << "logLevelEnabled " << level << " -> 1\n";
    return 1;
  }

  // A position the host does not offer: its arguments are unknown, so it must not return.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi* self) {
    host(self).unoffered(Position);
  }

  static const HostApiTable& table() {
    static const HostApiTable operations = makeHostTable<HostOperations>();
    return operations;
  }

  static void traceCell(EmulatedHost& h, const char* operation, uint32_t table, uint32_t row,
                        uint32_t column, const uint8_t* bytes) {
    h.out_ << kIndent << operation << " table " << table << ", row " << row << ", column " << column
           << '\n';
    if (bytes == nullptr) {
      h.out_ << kFieldIndent << "null CellValue\n";
      return;
    }
    // A text cell's value word is an address: a written text is shown, a read's buffer only
    // said to be there, so that traces do not change with where the plug-in's stack lies.
    std::string value = showField(bytes, kCellFields[1]);
    if (loadHalf(bytes) == CELL_TEXT) {
      const char* text = fromWord<const char>(loadWord(bytes + 2));
      const bool write = std::strcmp(operation, "setCell") == 0;
      value = write ? quoteText(text) : text != nullptr ? "a buffer" : "null";
    }
    h.out_ << kFieldIndent << "kind " << showField(bytes, kCellFields[0]) << '\n';
    h.out_ << kFieldIndent << "value " << value << '\n';
    h.out_ << kFieldIndent << "extra " << showField(bytes, kCellFields[2]) << '\n';
  }

  static void traceCellAnswer(EmulatedHost& h, uint32_t answer, const uint8_t* bytes) {
    h.out_ << kFieldIndent << "-> " << answer;
    if (answer != 0) {
      const bool text = loadHalf(bytes) == CELL_TEXT;
      h.out_ << ": value "
             << (text ? quoteText(fromWord<const char>(loadWord(bytes + 2)))
                      : showField(bytes, kCellFields[1]))
             << ", extra " << showField(bytes, kCellFields[2]);
    }
    h.out_ << '\n';
  }

  // Fills the plug-in's CellValue from the stored cell; 0 when there is no such cell or the
  // kind does not match what is stored, leaving the record as it was.
  static uint32_t readCell(EmulatedHost& h, uint32_t table, uint32_t row, uint32_t column,
                           uint8_t* bytes) {
    if (!h.tables_.hasRow(table, row) || !h.tables_.hasColumn(table, column)) return 0;
    const StoredCell* stored = h.tables_.cell(table, row, column);
    switch (loadHalf(bytes)) {
      case CELL_INT:
        if (stored != nullptr && stored->isText) return 0;
        storeWord(bytes + 2, stored != nullptr ? static_cast<uint32_t>(stored->number) : 0);
        return 1;
      case CELL_INT64: {
        if (stored != nullptr && stored->isText) return 0;
        const uint64_t number = stored != nullptr ? stored->number : 0;
        storeWord(bytes + 2, static_cast<uint32_t>(number));
        storeWord(bytes + 6, static_cast<uint32_t>(number >> 32));
        return 1;
      }
      case CELL_TEXT: {
        if (stored != nullptr && !stored->isText) return 0;
        const char* text = stored != nullptr ? stored->text.c_str() : kEmptyCellText;
        auto* buffer = fromWord<char>(loadWord(bytes + 2));
        const uint32_t capacity = loadWord(bytes + 6);
        if (buffer != nullptr && capacity != 0) {
          const size_t length = std::min<size_t>(std::strlen(text), capacity - 1);
          std::memcpy(buffer, text, length);
          buffer[length] = '\0';
        } else {
          // No buffer: the plug-in gets the host's own copy, valid until the cell changes.
          storeWord(bytes + 2, toWord(text));
        }
        return 1;
      }
      default:
        return 0;
    }
  }

  static uint32_t writeCell(EmulatedHost& h, uint32_t table, uint32_t row, uint32_t column,
                            const uint8_t* bytes) {
    StoredCell cell;
    switch (loadHalf(bytes)) {
      case CELL_INT:
        cell.number = loadWord(bytes + 2);
        break;
      case CELL_INT64:
        cell.number = loadWord(bytes + 2) | static_cast<uint64_t>(loadWord(bytes + 6)) << 32;
        break;
      case CELL_TEXT: {
        const char* text = fromWord<const char>(loadWord(bytes + 2));
        cell.isText = true;
        cell.text = text != nullptr ? text : "";
        break;
      }
      default:
        return 0;
    }
    return h.tables_.setCell(table, row, column, cell) ? 1 : 0;
  }
};

EmulatedHost::EmulatedHost(MessageProc proc, std::ostream& out, std::ostream& err, bool trace)
    : object_{HostApi{&HostOperations::table()}, this},
      proc_(proc),
      out_(out),
      err_(err),
      trace_(trace) {}

void EmulatedHost::unoffered(uint32_t position) {
  out_ << kIndent << "the plug-in called host table position " << position
       << ", which this host does not offer; stopping\n";
  out_.flush();
  err_ << "wyciszak-host: the plug-in called host table position " << position
       << ", which this host does not offer\n";
  err_.flush();
  std::exit(EXIT_UNOFFERED_POSITION);
}

void EmulatedHost::traceRecord(const uint8_t* record) {
  const uint16_t size = loadHalf(record);
  if (size < sizeof(RequestHeader)) {
    out_ << kFieldIndent << "size " << size << '\n';
    return;
  }
  printFields(out_, kFieldIndent, record, kHeaderFields);
  const uint32_t code = loadWord(record + 2);
  if (code == RQ_DEFINE_COLUMN) {
    if (size >= sizeof(ColumnDefinition)) printFields(out_, kFieldIndent, record, kColumnFields);
    return;
  }
  if (size < sizeof(Request)) return;
  const Field param1 = shownParam(code, kParam1);
  const uint8_t* item = fromWord<const uint8_t>(loadWord(record + kParam1.offset));
  if (code == RQ_ADD_ITEM && item != nullptr) {
    const uint16_t itemSize = loadHalf(item);
    out_ << kFieldIndent << "param1 -> item definition of " << itemSize << " bytes\n";
    if (itemSize >= sizeof(ItemDefinition)) printFields(out_, kNestedIndent, item, kItemFields);
    if (itemSize >= sizeof(ItemDefinitionEx)) {
      printFields(out_, kNestedIndent, item, kItemExFields);
    }
  } else {
    out_ << kFieldIndent << "param1 " << showField(record, param1) << '\n';
  }
  const Field param2 = shownParam(code, kParam2);
  out_ << kFieldIndent << "param2 " << showField(record, param2) << '\n';
  if (size >= sizeof(RequestEx)) {
    out_ << kFieldIndent << "param3 " << showField(record, kParam3) << '\n';
  }
}

uint32_t EmulatedHost::answerSend(const void* record) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  uint32_t answer = 0;
  if (bytes == nullptr) {
    out_ << kIndent << "a request without a record, ignored\n";
  } else {
    if (trace_) traceRecord(bytes);
    const uint16_t size = loadHalf(bytes);
    const uint32_t code = size >= sizeof(RequestHeader) ? loadWord(bytes + 2) : 0;
    const size_t needed = code == RQ_DEFINE_COLUMN ? sizeof(ColumnDefinition) : sizeof(Request);
    if (size < needed) {
      out_ << kIndent << "a request of " << size << " bytes, too short for request " << code
           << ", ignored\n";
    } else {
      const uint32_t param1 = loadWord(bytes + kParam1.offset);
      const uint32_t param2 = loadWord(bytes + kParam2.offset);
      switch (code) {
        case RQ_LOG:
          out_ << kIndent << "log " << param2 << ' ' << quoteText(fromWord<const char>(param1))
               << '\n';
          answer = 1;
          break;
        case RQ_FIND_CONTACT: {
          const char* sender = fromWord<const char>(param2);
          answer = sender != nullptr ? tables_.findContact(param1, sender) : NO_CONTACT_ROW;
          break;
        }
        case RQ_DEFINE_COLUMN:
          answer = defineColumnFrom(bytes);
          break;
        case RQ_ADD_ITEM:
          answer = addItemFrom(fromWord<const uint8_t>(param1));
          break;
        case RQ_SHOW_NOTICE:
          out_ << kIndent << "notice " << quoteText(fromWord<const char>(param1)) << '\n';
          answer = 1;
          break;
        default:
          out_ << kIndent << "request " << code << " is not one this host answers\n";
          break;
      }
    }
  }
  if (trace_) out_ << kFieldIndent << "-> " << answer << '\n';
  return answer;
}

uint32_t EmulatedHost::defineColumnFrom(const uint8_t* record) {
  const uint32_t table = readField(record, kColumnFields[0]);
  const uint32_t column = readField(record, kColumnFields[1]);
  if (table != TABLE_CONFIG && table != TABLE_CONTACTS) {
    out_ << kIndent << "column " << column << " not defined: there is no table " << table << '\n';
    return 0;
  }
  if (!tables_.defineColumn(table, column)) {
    out_ << kIndent << "column " << column << " not defined: " << tableName(table)
         << " has it already\n";
    return 0;
  }
  out_ << kIndent << "column " << column << " defined in " << tableName(table) << '\n';
  return 1;
}

uint32_t EmulatedHost::addItemFrom(const uint8_t* definition) {
  if (definition == nullptr) {
    out_ << kIndent << "an item without a definition, ignored\n";
    return 0;
  }
  const uint16_t size = loadHalf(definition);
  if (size < sizeof(ItemDefinition)) {
    out_ << kIndent << "an item definition of " << size << " bytes, too short, ignored\n";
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
  item.hasText = text != nullptr && (fieldMask & ITEM_FIELD_TEXT) != 0;
  if (item.hasText) item.text = text;
  items_.add(item);
  out_ << kIndent << ((item.status & ITEM_STATUS_GROUP) != 0 ? "group " : "item ") << item.id << ' '
       << (item.hasText ? quote(item.text) : "without text") << " added under " << item.parent
       << '\n';
  return 1;
}

uint32_t EmulatedHost::deliver(uint32_t code, uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, param1, param2);
  statusCalls_ = 0;
  return proc_(&request.header);
}

void EmulatedHost::start() {
  out_ << "== start\n";
  auto ask = [this](uint32_t code, uint32_t param1) {
    out_ << "request " << code << requestName(code) << '\n';
    const uint32_t answer = deliver(code, param1, 0);
    bool text = false;
    for (uint32_t textAnswer : kTextAnswers) text = text || code == textAnswer;
    out_ << kIndent << "-> "
         << (text ? quoteText(fromWord<const char>(answer)) : std::to_string(answer))
         << (statusCalls_ != 0 ? " (not handled)" : "") << '\n';
  };
  for (uint32_t code : {RQ_IDENT_30010, RQ_IDENT_30011, RQ_VERSION, RQ_IDENT_30013, RQ_IDENT_30016,
                        RQ_IDENT_30017}) {
    ask(code, 0);
  }
  ask(RQ_START, toWord(api()));
  ask(RQ_DEFINE_COLUMNS, 0);
  ask(RQ_BUILD_INTERFACE, 0);
}

void EmulatedHost::stop() {
  out_ << "== stop\n";
  out_ << "request " << RQ_STOP << requestName(RQ_STOP) << '\n';
  const uint32_t answer = deliver(RQ_STOP, 0, 0);
  out_ << kIndent << "-> " << answer << (statusCalls_ != 0 ? " (not handled)" : "") << '\n';
}

bool EmulatedHost::deliverMessage(uint32_t network, const std::string& sender, uint32_t kind,
                                  const std::string& text) {
  out_ << kIndent << "message from " << quote(sender) << ", network " << network << ", kind "
       << kind << ": " << quote(text) << '\n';
  ChatMessage message;
  initArrivedMessage(message, network, kind, sender.c_str(), text.c_str());
  const uint32_t answer = deliver(RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  const uint32_t flags = message.flags;
  const bool suppressed = answer == 2 && (flags & MESSAGE_SUPPRESSED) != 0;
  out_ << kIndent << "-> " << (suppressed ? "suppressed" : "shown") << " (answer " << answer
       << ", flags " << flags << (statusCalls_ != 0 ? ", not handled" : "") << ")\n";
  return !suppressed;
}

void EmulatedHost::setOption(const Command& command, const Item& item, uint32_t row) {
  Binding binding;
  bindingOf(item, tables_, binding);
  const uint32_t value = command.on ? 1 : 0;
  tables_.setCell(binding.table, row, binding.column, numberCell(value));
  out_ << kIndent << tableName(binding.table) << " row " << row << ", column " << binding.column
       << " = " << value << ", through item " << quote(item.text) << '\n';
}

bool EmulatedHost::play(const std::vector<Command>& commands, const std::string& file) {
  out_ << "== scenario\n";
  auto rowOf = [this](const std::string& name) {
    for (const auto& contact : contactRows_) {
      if (contact.first == name) return contact.second;
    }
    return NO_CONTACT_ROW;
  };
  for (const Command& command : commands) {
    out_ << '[' << command.line << "] " << command.source << '\n';
    std::string problem;
    switch (command.kind) {
      case Command::ADD_CONTACT: {
        const uint32_t row =
            tables_.addContact(inCp1250(command.name), command.network, command.id);
        contactRows_.emplace_back(command.name, row);
        out_ << kIndent << "contacts row " << row << ": network " << command.network << ", id "
             << quote(command.id) << '\n';
        break;
      }
      case Command::SET_IGNORE:
        if (const Item* item = contactOption(items_, tables_)) {
          setOption(command, *item, rowOf(command.name));
        } else {
          problem = "ignore: the plug-in has added no item on the contact's page (place " +
                    std::to_string(PLACE_CONTACT) + ") bound to a contact-table column";
        }
        break;
      case Command::SET_NOTICE:
        if (const Item* item = settingsOption(items_, tables_)) {
          setOption(command, *item, 0);
        } else {
          problem = "notice: the plug-in has added no item in a settings group (under place " +
                    std::to_string(PLACE_SETTINGS) + ") bound to a configuration column";
        }
        break;
      case Command::SEND_MESSAGE: {
        const uint32_t row = rowOf(command.name);
        const StoredCell* network = tables_.cell(TABLE_CONTACTS, row, HOST_COLUMN_NETWORK);
        const StoredCell* id = tables_.cell(TABLE_CONTACTS, row, HOST_COLUMN_ID);
        deliverMessage(network != nullptr ? static_cast<uint32_t>(network->number) : 0,
                       id != nullptr ? id->text : std::string(), command.messageKind, command.text);
        break;
      }
      case Command::SEND_FROM:
        deliverMessage(command.network, command.id, command.messageKind, command.text);
        break;
      case Command::PRINT_TREE:
        printTree();
        break;
      case Command::PRINT_TABLES:
        printTables();
        break;
    }
    if (!problem.empty()) {
      out_.flush();  // the transcript so far comes before the error on a shared terminal
      err_ << file << ':' << command.line << ": " << problem << '\n';
      return false;
    }
  }
  return true;
}

void EmulatedHost::printItem(const Item& item, unsigned depth, std::vector<uint32_t>& path) {
  const std::string indent(2 * depth, ' ');
  const bool group = (item.status & ITEM_STATUS_GROUP) != 0;
  out_ << indent << (group ? "group " : "item ") << item.id << ' '
       << (item.hasText ? quote(item.text) : "without text") << ", status " << hex(item.status);
  Binding binding;
  if (!group && bindingOf(item, tables_, binding)) {
    out_ << ", " << tableName(binding.table) << " column " << binding.column;
    if (binding.table == TABLE_CONFIG) {
      const StoredCell* cell = tables_.cell(TABLE_CONFIG, 0, binding.column);
      out_ << " = " << (cell != nullptr ? showCell(cell) : "0");
    }
  } else if (item.param != 0) {
    out_ << ", param " << item.param;
  }
  out_ << '\n';
  if (!group) return;
  for (uint32_t above : path) {
    if (above == item.id) return;  // a group inside itself: shown once
  }
  path.push_back(item.id);
  for (const Item* child : items_.children(item.id)) printItem(*child, depth + 1, path);
  path.pop_back();
}

void EmulatedHost::printTree() {
  const std::vector<uint32_t> places = items_.places();
  if (places.empty()) out_ << kIndent << "no items\n";
  for (uint32_t place : places) {
    out_ << kIndent << "place " << place << '\n';
    std::vector<uint32_t> path;
    for (const Item* child : items_.children(place)) printItem(*child, 2, path);
  }
}

void EmulatedHost::printTables() {
  for (uint32_t table : {uint32_t{TABLE_CONFIG}, uint32_t{TABLE_CONTACTS}}) {
    out_ << kIndent << tableName(table) << '\n';
    const uint32_t first = table == TABLE_CONFIG ? 0 : 1;
    const uint32_t last = table == TABLE_CONFIG ? 0 : tables_.contactCount();
    if (last < first) out_ << kFieldIndent << "no rows\n";
    for (uint32_t row = first; row <= last; ++row) {
      out_ << kFieldIndent << "row " << row << ':';
      const char* separator = " ";
      for (uint32_t column : tables_.columns(table)) {
        const std::string name = tables_.columnName(table, column);
        out_ << separator << (name.empty() ? std::to_string(column) : name) << " = "
             << showCell(tables_.cell(table, row, column));
        separator = ", ";
      }
      if (tables_.columns(table).empty()) out_ << " no columns";
      out_ << '\n';
    }
  }
}
