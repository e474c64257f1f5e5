#include "wyciszak/host/messenger/replica.h"

#include <cstdlib>
#include <vector>

#include "wyciszak/host/messenger/debug_output.h"
#include "wyciszak/host/messenger/operation_scope.h"
#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/host_table.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/request_table.h"

namespace {

// The journal ends here: the plug-in's process stopped, or the host's run ended inside it.
struct ReplayEnded {};
// The journal cannot be the host's own record of the run.
struct ReplayBroken {
  std::string why;
};

// What an operation's record and the addresses in it point to, laid out in this process; kept
// from one operation to the next, so that a replayed operation costs no allocation of its own.
struct Rebuilt {
  std::vector<uint8_t> record;
  std::vector<uint8_t> pointed;
  std::vector<char> held[JournalOperation::kAddressLimit];  // texts and buffers

  // The operation's record, its address fields pointing here; null for none. A request's
  // (cell false) or a CellValue's (cell true).
  void* build(const JournalOperation& operation, bool cell) {
    if (!operation.hasRecord) return nullptr;
    // Zeros past the bytes copied: a record is read only as far as it is long.
    record.assign(operation.record.begin(), operation.record.end());
    record.resize(record.size() + 64);
    pointed.assign(operation.pointed.begin(), operation.pointed.end());
    pointed.resize(pointed.size() + 64);
    // Only the addresses the entry says were followed point anywhere here: any other address
    // field is the plug-in's process's number, which this process must never read or write at.
    if (cell) {
      if (loadHalf(record.data()) == CELL_TEXT) clearWord(record, offsetof(CellValue, value));
    } else {
      clearRequestAddresses(operation);
    }
    for (uint8_t index = 0; index < operation.addressCount; ++index) {
      const JournalOperation::Address& address = operation.addresses[index];
      uint8_t* field = (address.inRecord ? pointed.data() : record.data()) + address.offset;
      if (address.what == JournalOperation::Address::POINTED) {
        storeWord(field, toWord(pointed.data()));
        continue;
      }
      std::vector<char>& bytes = held[index];
      if (address.what == JournalOperation::Address::TEXT) {
        bytes.assign(address.text.begin(), address.text.end());
      } else {
        bytes.assign(address.capacity, '\0');
      }
      bytes.push_back('\0');
      storeWord(field, toWord(bytes.data()));
      if (address.what == JournalOperation::Address::BUFFER) holdBufferSize(address, cell);
    }
    return record.data();
  }

 private:
  // The size a cell's or an item definition's record gives its buffer, held to the one laid
  // out here: the host writes as far as the record says.
  void holdBufferSize(const JournalOperation::Address& buffer, bool cell) {
    uint8_t* size = nullptr;
    if (cell && !buffer.inRecord) {
      size = record.data() + offsetof(CellValue, extra);
    } else if (!cell && buffer.inRecord && buffer.offset == offsetof(ItemDefinition, text)) {
      size = pointed.data() + offsetof(ItemDefinition, textSize);
    }
    if (size != nullptr && loadWord(size) > buffer.capacity) storeWord(size, buffer.capacity);
  }
  static void clearWord(std::vector<uint8_t>& bytes, size_t offset) {
    if (offset + 4 <= bytes.size()) storeWord(bytes.data() + offset, 0);
  }
  // Clears each address field of the request and of the record it points to; throws when that
  // record says it is longer than the entry brought.
  void clearRequestAddresses(const JournalOperation& operation) {
    if (operation.record.size() < sizeof(RequestHeader)) return;
    const RequestInfo& info = requestInfo(loadWord(record.data() + offsetof(RequestHeader, code)));
    for (const Field& field : recordInfo(info.record)) {
      if (!isAddress(field.shown)) continue;
      clearWord(record, field.offset);
      const RecordInfo* inner = pointedRecord(field.shown);
      if (inner == nullptr || operation.pointed.empty()) continue;
      if (pointedSize(field.shown, pointed.data()) > operation.pointed.size()) {
        throw ReplayBroken{"an operation's record is longer than it came"};
      }
      for (const Field& innerField : *inner) {
        if (isAddress(innerField.shown)) clearWord(pointed, innerField.offset);
      }
    }
  }
};

const char* kindName(JournalKind kind) {
  switch (kind) {
    case JournalKind::COMMAND:
      return "a scenario line";
    case JournalKind::ANSWER:
      return "an answer";
    case JournalKind::OPERATION:
      return "an operation";
    case JournalKind::OUTPUT:
      return "output";
    case JournalKind::OUTPUT_ENDED:
      return "a call's end";
    case JournalKind::LOADED:
      return "a load";
    case JournalKind::UNLOADED:
      return "an unload";
    case JournalKind::RELOAD_FAILED:
      return "a failed load";
    case JournalKind::PROBED:
      return "what the plug-in's process was asked";
  }
  return "an entry of no kind";
}

class Replay {
 public:
  Replay(JournalReader& journal, std::ostream& out, std::ostream& err, const ReplicaRun& run)
      : journal_(journal),
        out_(out),
        errors_(err),
        run_(run),
        host_(&proc, out, err, run.trace),
        lines_{{out, kOutputKinds[0]}, {out, kOutputKinds[1]}, {out, kOutputKinds[2]}} {
    host_.setThreadStarter(&startThread);
    host_.setCommandGate([this](unsigned line) { awaitCommand(line); });
    host_.setAnswerTexts(
        [this](uint32_t, uint32_t) { return answerShown_ ? answerText_.c_str() : nullptr; });
    ProcessProbe probe;
    probe.allocations = [this] { return std::strtoull(probed().c_str(), nullptr, 10); };
    probe.failAllocation = [](uint64_t) {};
    probe.resources = [this] { return probed(); };
    host_.setProcessProbe(std::move(probe));
    host_.setReloader([this](std::string& problem) { return reload(problem); });
  }

  ReplicaOutcome play(LineReader& scenario) {
    ReplicaOutcome outcome;
    gReplay = this;
    const OperationWatch watch = gOperationWatch;
    // An operation that ends the run in the plug-in's process ends the replay here.
    gOperationWatch.endRun = [](int) { throw ReplayEnded(); };
    try {
      // Before its load the plug-in has no host to call: only what its DllMain wrote may come.
      for (next(); kind_ != JournalKind::LOADED; next()) {
        if (kind_ == JournalKind::OPERATION) {
          throw ReplayBroken{"an operation came where the plug-in's load was due"};
        }
        other("the plug-in's load");
      }
      if (run_.loaded != nullptr) run_.loaded(run_.context);
      out_ << "loaded " << run_.pluginPath << '\n';
      host_.start();
      outcome.played = playScenario(scenario, host_, run_.label, errors_);
      host_.stop();
      // The plug-in's unload, and what its threads did meanwhile.
      while (more()) {
        if (kind_ == JournalKind::UNLOADED) {
          unloaded();
        } else {
          other("the plug-in's unload");
        }
      }
      outcome.complete = true;
    } catch (const ReplayEnded&) {
    } catch (const ReplayBroken& broken) {
      outcome.broken = broken.why;
    }
    gOperationWatch = watch;
    gReplay = nullptr;
    return outcome;
  }

 private:
  static uint32_t WYC_STDCALL proc(const RequestHeader* request) {
    return gReplay->answer(request);
  }
  static void* startThread(void*, uint32_t, ThreadRoutine, void*, uint32_t, uint32_t*) {
    static char thread;
    return gReplay->threadStarted_ ? &thread : nullptr;
  }

  // The next entry: the end of the journal ends the replay.
  void next() {
    if (!more()) throw ReplayEnded();
  }
  // The next entry, or false at the journal's end; bytes that are no entry break the replay.
  bool more() {
    if (journal_.next(kind_, payload_)) return true;
    if (journal_.garbled()) throw ReplayBroken{"an entry of no kind"};
    return false;
  }
  // Entries up to one of kind, each of the others played as it comes.
  void expect(JournalKind kind, const char* due) {
    for (;;) {
      next();
      if (kind_ == kind) return;
      other(due);
    }
  }
  // An entry that may come at any point: what the plug-in did by itself.
  void other(const char* due) {
    switch (kind_) {
      case JournalKind::OPERATION:
        operation();
        return;
      case JournalKind::OUTPUT: {
        unsigned kind = 0;
        std::string_view text;
        if (!decodeOutput(payload_, kind, text)) break;
        lines_[kind].add(text);
        return;
      }
      case JournalKind::OUTPUT_ENDED:
        if (payload_.size() != 1 || static_cast<uint8_t>(payload_[0]) >= kOutputKindCount) break;
        lines_[static_cast<uint8_t>(payload_[0])].callEnded();
        return;
      default:
        break;
    }
    throw ReplayBroken{std::string(kindName(kind_)) + " came where " + due + " was due"};
  }

  void awaitCommand(unsigned line) {
    expect(JournalKind::COMMAND, "the scenario's next line");
    unsigned played = 0;
    if (!decodeCommand(payload_, played) || played != line) {
      throw ReplayBroken{"the scenario's line " + std::to_string(line) + " came as line " +
                         std::to_string(played)};
    }
  }

  uint32_t answer(const RequestHeader* request) {
    expect(JournalKind::ANSWER, "the plug-in's answer");
    uint32_t answer = 0;
    uint32_t flags = 0;
    std::string_view text;
    if (!decodeAnswer(payload_, answer, flags, answerShown_, text)) {
      throw ReplayBroken{"an answer is garbled"};
    }
    answerText_.assign(text);
    if (host_.currentCall().code == RQ_MESSAGE_ARRIVED && request->size >= sizeof(Request)) {
      const auto* whole = reinterpret_cast<const Request*>(request);
      fromWord<ChatMessage>(whole->param1)->flags = flags;
    }
    return answer;
  }

  // What the plug-in's process said of itself, shown as a line of the host's: plain words.
  void plainWords(const char* what) const {
    for (const char c : payload_) {
      if (static_cast<uint8_t>(c) < 0x20 || c == '\x7F') throw ReplayBroken{what};
    }
  }

  std::string probed() {
    expect(JournalKind::PROBED, "what the plug-in's process was asked");
    plainWords("what the plug-in's process said of itself is garbled");
    return payload_;
  }

  void unloaded() {
    plainWords("an unload's words are garbled");
    if (payload_.empty()) {
      out_ << "unloaded\n";
    } else {
      out_ << "unloading failed (" << payload_ << ")\n";
    }
  }

  MessageProc reload(std::string& problem) {
    for (;;) {
      next();
      switch (kind_) {
        case JournalKind::UNLOADED:
          unloaded();
          continue;
        case JournalKind::LOADED:
          out_ << "loaded " << run_.pluginPath << '\n';
          return &proc;
        case JournalKind::RELOAD_FAILED:
          plainWords("a failed load's words are garbled");
          problem = payload_;
          return nullptr;
        default:
          other("the plug-in's load again");
      }
    }
  }

  // An operation the plug-in called, called again on this host with what it passed.
  void operation() {
    JournalOperation& op = operation_;
    if (!decodeOperation(payload_, op)) throw ReplayBroken{"an operation is garbled"};
    HostApi* api = host_.api();
    const HostApiTable& table = *api->operations;
    Rebuilt& rebuilt = rebuilt_;
    switch (op.position) {
      case POS_DEFAULT_TARGET:
        table.defaultTarget(api);
        return;
      case POS_SET_STATUS:
        table.setStatus(api, op.words[0]);
        return;
      case POS_SEND:
        table.send(api, rebuilt.build(op, false));
        return;
      case POS_SEND_TO:
        table.sendTo(api, op.words[0], rebuilt.build(op, false));
        return;
      case POS_FIND_COLUMN:
        text_.assign(op.text);
        table.findColumn(api, op.words[0], op.hasText ? text_.c_str() : nullptr);
        return;
      case POS_PROCESS_PENDING:
        table.processPending(api);
        return;
      case POS_GET_CELL:
      case POS_SET_CELL:
        if (op.hasRecord && op.record.size() != sizeof(CellValue)) break;
        (op.position == POS_GET_CELL ? table.getCell : table.setCell)(
            api, op.words[0], op.words[1], op.words[2],
            static_cast<CellValue*>(rebuilt.build(op, true)));
        return;
      case POS_START_THREAD:
        threadStarted_ = op.answer != 0;
        table.startThread(api, nullptr, op.words[0], nullptr, nullptr, op.words[1], nullptr);
        return;
      case POS_LOG_LEVEL_ENABLED:
        table.logLevelEnabled(api, op.words[0]);
        return;
      default:
        if (op.position >= HOST_TABLE_POSITIONS) break;
        // A position this host does not offer: its trap ends the run.
        reinterpret_cast<uint32_t(WYC_STDCALL*)(HostApi*)>(
            reinterpret_cast<void* const*>(&table)[op.position])(api);
        return;
    }
    throw ReplayBroken{"an operation is garbled"};
  }

  static Replay* gReplay;

  JournalReader& journal_;
  std::ostream& out_;
  std::ostream& errors_;
  const ReplicaRun& run_;
  EmulatedHost host_;
  PluginOutputLines lines_[kOutputKindCount];
  JournalKind kind_ = JournalKind::COMMAND;
  std::string payload_;
  bool answerShown_ = false;
  std::string answerText_;
  bool threadStarted_ = false;
  JournalOperation operation_;
  Rebuilt rebuilt_;
  std::string text_;
};

Replay* Replay::gReplay = nullptr;

}  // namespace

ReplicaOutcome playReplica(JournalReader& journal, LineReader& scenario, std::ostream& out,
                           std::ostream& err, const ReplicaRun& run) {
  Replay replay(journal, out, err, run);
  return replay.play(scenario);
}
