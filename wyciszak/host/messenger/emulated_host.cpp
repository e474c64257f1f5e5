#include "wyciszak/host/messenger/emulated_host.h"

#include <cstring>

#include "wyciszak/host/messenger/edge_page.h"
#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/reports.h"
#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/request_table.h"

namespace {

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

// The request's code and, when it has one, its name, as a line of the transcript starts.
std::string requestLine(uint32_t code) {
  const char* name = requestInfo(code).name;
  return "request " + std::to_string(code) + (*name != '\0' ? " " : "") + name;
}

}  // namespace

EmulatedHost::EmulatedHost(MessageProc proc, std::ostream& out, std::ostream& err, bool trace)
    : side_(out, err, trace), proc_(proc), out_(out), err_(err) {}

bool textWithin(uint32_t address, uint32_t begin, uint32_t end) {
  if (address < begin || address >= end) return false;
  return std::memchr(fromWord<const char>(address), 0, end - address) != nullptr;
}

uint32_t EmulatedHost::deliver(uint32_t code, uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, param1, param2);
  side_.resetStatusCalls();
  call_.code = code;
  call_.active = true;
  const uint32_t answer = proc_(&request.header);
  call_.active = false;
  if (journal_ != nullptr) {
    const uint32_t flags =
        code == RQ_MESSAGE_ARRIVED ? fromWord<const ChatMessage>(param1)->flags : 0;
    journal_->answered(answer, flags, answerText(code, answer));
  }
  return answer;
}

uint32_t EmulatedHost::deliverShort(uint32_t code, uint32_t bytes) {
  Request whole;
  initRequest(whole, code, 0, 0);
  whole.header.size = static_cast<uint16_t>(bytes);
  uint8_t* end = unreadablePage();
  auto* record = reinterpret_cast<RequestHeader*>(end - bytes);
  std::memcpy(record, &whole, bytes);
  side_.resetStatusCalls();
  call_.code = code;
  call_.active = true;
  const uint32_t answer = proc_(record);
  call_.active = false;
  if (journal_ != nullptr) journal_->answered(answer, 0, answerText(code, answer));
  return answer;
}

const char* EmulatedHost::answerText(uint32_t code, uint32_t answer) const {
  const bool textDue = requestInfo(code).textAnswer;
  const bool imageKnown = imageEnd_ != 0;
  if (answer == 0) return nullptr;
  const bool inImage = imageKnown ? textWithin(answer, imageBegin_, imageEnd_) : true;
  return inImage && (textDue || imageKnown) ? fromWord<const char>(answer) : nullptr;
}

std::string EmulatedHost::showAnswer(uint32_t code, uint32_t answer) const {
  const bool textDue = requestInfo(code).textAnswer;
  if (textDue && answer == 0) return "null";
  const char* text = answerTexts_ ? answerTexts_(code, answer) : answerText(code, answer);
  if (text != nullptr) return quoteText(text);
  return std::to_string(answer) + (textDue ? ", not a text" : "");
}

void EmulatedHost::start() {
  out_ << "== start\n";
  startSequence();
}

void EmulatedHost::startSequence() {
  auto ask = [this](uint32_t code, uint32_t param1) {
    out_ << requestLine(code) << '\n';
    const uint32_t answer = deliver(code, param1, 0);
    const std::string shown =
        requestInfo(code).textAnswer ? showAnswer(code, answer) : std::to_string(answer);
    out_ << TRANSCRIPT_INDENT << "-> " << shown << (statusCalls() != 0 ? " (not handled)" : "")
         << '\n';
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
  if (proc_ == nullptr) return;
  out_ << "== stop\n";
  stopRequest();
}

void EmulatedHost::stopRequest() {
  out_ << requestLine(RQ_STOP) << '\n';
  const uint32_t answer = deliver(RQ_STOP, 0, 0);
  out_ << TRANSCRIPT_INDENT << "-> " << answer << (statusCalls() != 0 ? " (not handled)" : "")
       << '\n';
}

// A restart of the plug-in as the messenger does it: the stop, the unload, the load of the same
// file and the start sequence. The tables keep their cells; the plug-in defines its columns and
// adds its items afresh.
bool EmulatedHost::reload(std::string& problem) {
  if (!reloader_) {
    problem = "reload: this host cannot load the plug-in again";
    return false;
  }
  if (proc_ != nullptr) stopRequest();  // after a failed reload there is nothing to stop
  side_.forgetPlugin();
  std::string why;
  proc_ = reloader_(why);
  if (proc_ == nullptr) {
    if (journal_ != nullptr) journal_->reloadFailed(why);
    problem = "reload: " + why;
    return false;
  }
  startSequence();
  return true;
}

// The messenger's stop and start of a plug-in it keeps loaded: 20002, then the start sequence
// again. As with reload the plug-in defines its columns and adds its items afresh.
bool EmulatedHost::restart(std::string& problem) {
  if (proc_ == nullptr) {
    problem = "restart: no plug-in is loaded: the last reload failed";
    return false;
  }
  stopRequest();
  side_.forgetPlugin();
  startSequence();
  return true;
}

// The commands that ask the plug-in's process rather than the plug-in.
void EmulatedHost::probe(const Command& command, std::string& problem) {
  const char* name = command.kind == Command::FAIL_ALLOCATION     ? "fail"
                     : command.kind == Command::COUNT_ALLOCATIONS ? "allocations"
                                                                  : "resources";
  const bool offered = command.kind == Command::FAIL_ALLOCATION     ? bool(probe_.failAllocation)
                       : command.kind == Command::COUNT_ALLOCATIONS ? bool(probe_.allocations)
                                                                    : bool(probe_.resources);
  if (!offered) {
    problem = std::string(name) + ": this host does not observe the plug-in's process";
    return;
  }
  switch (command.kind) {
    case Command::FAIL_ALLOCATION:
      probe_.failAllocation(command.value);
      if (command.value == 0) {
        out_ << TRANSCRIPT_INDENT << "no allocation of the plug-in's fails from now on\n";
      } else {
        out_ << TRANSCRIPT_INDENT << "the plug-in's allocation " << command.value
             << " from now on answers null\n";
      }
      break;
    case Command::COUNT_ALLOCATIONS: {
      const uint64_t count = probe_.allocations();
      if (journal_ != nullptr) journal_->probed(std::to_string(count));
      out_ << TRANSCRIPT_INDENT << "the plug-in has asked for " << count << " heap allocations\n";
      break;
    }
    default: {
      const std::string shown = probe_.resources();
      if (journal_ != nullptr) journal_->probed(shown);
      out_ << TRANSCRIPT_INDENT << shown << '\n';
      break;
    }
  }
}

bool EmulatedHost::deliverMessage(uint32_t network, const std::string& sender, uint32_t kind,
                                  const std::string& text) {
  // Both quoted into one text the host keeps, so that a message costs no allocation of its own.
  quoted_.clear();
  appendQuoted(quoted_, sender);
  const size_t senderEnd = quoted_.size();
  appendQuoted(quoted_, text);
  const std::string_view quoted = quoted_;
  TranscriptLine(out_) << TRANSCRIPT_INDENT << "message from " << quoted.substr(0, senderEnd)
                       << ", network " << network << ", kind " << kind << ": "
                       << quoted.substr(senderEnd) << '\n';
  ChatMessage message;
  initArrivedMessage(message, network, kind, sender.c_str(), text.c_str());
  const uint32_t answer = deliver(RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  const uint32_t flags = message.flags;
  const bool suppressed = answer == 2 && (flags & MESSAGE_SUPPRESSED) != 0;
  TranscriptLine(out_) << TRANSCRIPT_INDENT << "-> " << (suppressed ? "suppressed" : "shown")
                       << " (answer " << answer << ", flags " << flags
                       << (statusCalls() != 0 ? ", not handled" : "") << ")\n";
  return !suppressed;
}

void EmulatedHost::beginScenario() { out_ << "== scenario\n"; }

bool EmulatedHost::playCommand(const Command& command, const std::string& file) {
  if (commandGate_) commandGate_(command.line);
  TranscriptLine(out_) << '[' << command.line << "] " << command.source << '\n';
  std::string problem;
  call_.line = command.line;
  const bool played = play(command, problem);
  call_.line = 0;
  if (!played) {
    out_.flush();  // the transcript so far comes before the error on a shared terminal
    err_ << file << ':' << command.line << ": " << problem << '\n';
  }
  return played;
}

uint32_t EmulatedHost::rowOf(const std::string& name) const {
  for (const auto& contact : contactRows_) {
    if (contact.first == name) return contact.second;
  }
  return NO_CONTACT_ROW;
}

void EmulatedHost::setOption(const Command& command, const Item& item, uint32_t row) {
  Binding binding;
  bindingOf(item, tables(), binding);
  const uint32_t value = command.on ? 1 : 0;
  tables().setCell(binding.table, row, binding.column, numberCell(value));
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " = " << value << ", through item " << quote(item.text) << '\n';
}

// The hint after an unknown item text: the nearest texts of the option items the plug-in
// added, as an unknown command gets the nearest command.
std::string EmulatedHost::nearestItems(const Command& command) const {
  std::vector<std::string> texts;
  for (const Item& item : items().items()) {
    if ((item.status & ITEM_STATUS_GROUP) == 0 && item.hasText) texts.push_back(item.text);
  }
  const std::vector<std::string> nearest = nearestTexts(command.itemText, texts);
  std::string hint;
  for (size_t i = 0; i < nearest.size(); ++i) {
    hint += (i == 0                    ? "; did you mean "
             : i + 1 == nearest.size() ? " or "
                                       : ", ") +
            quote(nearest[i]);
  }
  return hint + (hint.empty() ? "" : "?");
}

// What a shortcut that found no option adds: why the messenger does not show an option the
// plug-in placed on or under that page, or nothing.
std::string EmulatedHost::unshownNear(uint32_t place) const {
  for (const Item& item : items().items()) {
    if ((item.status & ITEM_STATUS_GROUP) != 0) continue;
    uint32_t page = item.parent;
    for (const Item& group : items().items()) {
      if ((group.status & ITEM_STATUS_GROUP) != 0 && group.id == item.parent) {
        page = group.parent;
        break;
      }
    }
    const std::string why = unshownBecause(items(), item);
    if (page == place && !why.empty()) {
      return "; the messenger does not show its item " +
             (item.hasText ? quote(item.text) : std::to_string(item.id)) + ": " + why;
    }
  }
  return std::string();
}

void EmulatedHost::setItem(const Command& command, std::string& problem) {
  const HostTables& hostTables = tables();
  const Item* found = nullptr;
  bool named = false;
  std::string unshown;
  Binding binding;
  for (const Item& item : items().items()) {
    if ((item.status & ITEM_STATUS_GROUP) != 0 || !item.hasText || item.text != command.itemText) {
      continue;
    }
    named = true;
    // The user ticks only what the messenger shows.
    const std::string why = unshownBecause(items(), item);
    if (!why.empty()) {
      if (unshown.empty()) unshown = why;
      continue;
    }
    if (bindingOf(item, hostTables, binding)) {
      found = &item;
      break;
    }
  }
  const std::string shown = quote(command.itemText);
  if (found == nullptr && !named) {
    // Named by the text it was added with, which the plug-in has changed since.
    for (const Item& item : items().items()) {
      if ((item.status & ITEM_STATUS_GROUP) == 0 && item.textAsAdded == command.itemText) {
        problem = "set: the plug-in's item " + shown + " is now " +
                  (item.hasText ? quote(item.text) : std::string("without text")) +
                  ": its text was changed after it was added";
        return;
      }
    }
  }
  if (found == nullptr) {
    problem = !named ? "set: the plug-in has added no item " + shown + nearestItems(command)
              : unshown.empty()
                  ? "set: the plug-in's item " + shown + " is bound to no column"
                  : "set: the messenger does not show the plug-in's item " + shown + ": " + unshown;
    return;
  }
  uint32_t row = 0;
  if (binding.table == TABLE_CONTACTS) {
    if (command.name.empty()) {
      problem = "set: the item " + shown + " is on the contact's page (place " +
                std::to_string(PLACE_CONTACT) + "); say whose with contact=<name>";
      return;
    }
    row = rowOf(command.name);
  } else if (!command.name.empty()) {
    problem = "set: the item " + shown + " is a setting, not a contact's";
    return;
  }
  tables().setCell(binding.table, row, binding.column, numberCell(command.value));
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " = " << command.value << ", through item " << shown << " under "
       << found->parent << '\n';
}

bool EmulatedHost::play(const Command& command, std::string& problem) {
  const bool callsThePlugin =
      command.kind == Command::SEND_MESSAGE || command.kind == Command::SEND_FROM ||
      command.kind == Command::SEND_REQUEST || command.kind == Command::SEND_SHORT_REQUEST;
  if (callsThePlugin && proc_ == nullptr) {
    problem = "no plug-in is loaded: the last reload failed";
    return false;
  }
  HostTables& hostTables = tables();
  switch (command.kind) {
    case Command::ADD_CONTACT: {
      const uint32_t row = hostTables.addContact(command.storedName, command.network, command.id);
      contactRows_.emplace_back(command.name, row);
      out_ << TRANSCRIPT_INDENT << "contacts row " << row << ": network " << command.network
           << ", id " << quote(command.id) << '\n';
      break;
    }
    case Command::SET_IGNORE:
      if (const Item* item = contactOption(items(), hostTables)) {
        setOption(command, *item, rowOf(command.name));
      } else {
        problem = "ignore: the plug-in has added no item on the contact's page (place " +
                  std::to_string(PLACE_CONTACT) + ") bound to a contact-table column" +
                  unshownNear(PLACE_CONTACT);
      }
      break;
    case Command::SET_NOTICE:
      if (const Item* item = settingsOption(items(), hostTables)) {
        setOption(command, *item, 0);
      } else {
        problem = "notice: the plug-in has added no item in a settings group (under place " +
                  std::to_string(PLACE_SETTINGS) + ") bound to a configuration column" +
                  unshownNear(PLACE_SETTINGS);
      }
      break;
    case Command::SEND_MESSAGE: {
      const uint32_t row = rowOf(command.name);
      const StoredCell* network = hostTables.cell(TABLE_CONTACTS, row, HOST_COLUMN_NETWORK);
      const StoredCell* id = hostTables.cell(TABLE_CONTACTS, row, HOST_COLUMN_ID);
      static const std::string kNoId;
      deliverMessage(network != nullptr ? static_cast<uint32_t>(network->number) : 0,
                     id != nullptr ? id->text : kNoId, command.messageKind, command.text);
      break;
    }
    case Command::SEND_FROM:
      deliverMessage(command.network, command.id, command.messageKind, command.text);
      break;
    case Command::PRINT_TREE:
      printTree(out_, items(), hostTables);
      break;
    case Command::PRINT_TABLES:
      printTables(out_, hostTables);
      break;
    case Command::SET_ITEM:
      setItem(command, problem);
      break;
    case Command::SEND_REQUEST: {
      const uint32_t answer = deliver(command.code, command.param1, command.param2);
      out_ << TRANSCRIPT_INDENT << "-> " << showAnswer(command.code, answer)
           << (statusCalls() != 0 ? " (not handled)" : "") << '\n';
      break;
    }
    case Command::SEND_SHORT_REQUEST: {
      if (unreadablePage() == nullptr) {
        problem = "short: the host could not make an unreadable page";
        break;
      }
      const uint32_t answer = deliverShort(command.code, command.value);
      out_ << TRANSCRIPT_INDENT << "in a record of " << command.value << " bytes -> "
           << showAnswer(command.code, answer) << (statusCalls() != 0 ? " (not handled)" : "")
           << '\n';
      break;
    }
    case Command::SET_ANSWER: {
      side_.setAnswer(command.code, command.value);
      out_ << TRANSCRIPT_INDENT << requestLine(command.code) << " answered " << command.value
           << " from now on\n";
      break;
    }
    case Command::SET_LOG_LEVEL:
      side_.enableLogLevel(command.value, command.on);
      out_ << TRANSCRIPT_INDENT << "log level " << command.value << ' '
           << (command.on ? "on" : "off") << '\n';
      break;
    case Command::RELOAD:
      reload(problem);
      break;
    case Command::RESTART:
      restart(problem);
      break;
    case Command::FAIL_ALLOCATION:
    case Command::COUNT_ALLOCATIONS:
    case Command::PRINT_RESOURCES:
      probe(command, problem);
      break;
    case Command::HELP:
      out_ << SCENARIO_COMMAND_HELP;
      break;
    case Command::QUIT:
      break;
  }
  return problem.empty();
}
