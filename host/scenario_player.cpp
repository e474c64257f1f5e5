/*
 * Turns one parsed command at a time into calls on the emulated host and writes results to the
 * output stream. Adding a contact records its table row under its scenario name, and later
 * commands naming that contact find the row there, so the add must come first. The ignore, notice
 * and set commands name no column: they reach one through the binding of an item the plug-in has
 * added, so that item must exist by then. A command that cannot be played leaves its reason in the
 * caller's problem string, from which the return value is taken.
 */
#include "host/scenario_player.h"

#include "host/cp1250.h"
#include "host/emulated_host.h"
#include "host/reports.h"
#include "host/transcript.h"
#include "protocol/cell_records.h"

namespace {

std::string inCp1250(const std::string& utf8) {
  std::string converted;
  utf8ToCp1250(utf8, converted);
  return converted;
}

}  // namespace

// Searches in the order of adding, so if a name stood twice the earlier row would be returned. The
// comparison is byte for byte.
uint32_t ScenarioPlayer::rowOf(const std::string& name) const {
  for (const auto& contact : contactRows_) {
    if (contact.first == name) return contact.second;
  }
  return NO_CONTACT_ROW;
}

// The item must already have a binding: the result of bindingOf is not checked here. On is stored
// as 1 and off as 0.
void ScenarioPlayer::setOption(const Command& command, const Item& item, uint32_t row) {
  Binding binding;
  bindingOf(item, host_.tables(), binding);
  const uint32_t value = command.on ? 1 : 0;
  host_.tables().setCell(binding.table, row, binding.column, numberCell(value));
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " = " << value << ", through item " << quote(item.text) << '\n';
}

void ScenarioPlayer::setItem(const Command& command, std::string& problem) {
  const HostTables& tables = host_.tables();
  const Item* found = nullptr;
  bool named = false;
  Binding binding;
  for (const Item& item : host_.items().items()) {
    // Groups are passed over even when their text matches, since only an item proper can be set.
    if ((item.status & ITEM_STATUS_GROUP) != 0 || !item.hasText || item.text != command.itemText) {
      continue;
    }
    // Remembers a text match even without a binding, so that the two failures below can be told
    // apart. The search goes on after an unbound match: of two items with the same text, the first
    // unbound and the second bound, the second is taken.
    named = true;
    if (bindingOf(item, tables, binding)) {
      found = &item;
      break;
    }
  }
  const std::string shown = quote(command.itemText);
  if (found == nullptr) {
    problem = named ? "set: the plug-in's item " + shown + " is bound to no column"
                    : "set: the plug-in has added no item " + shown;
    return;
  }
  // Row 0 serves every table but the contacts table, where the row depends on the contact named.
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
  host_.tables().setCell(binding.table, row, binding.column, numberCell(command.value));
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " = " << command.value << ", through item " << shown << " under "
       << found->parent << '\n';
}

// The caller must pass problem in empty: nothing here clears it, and text left from an earlier
// command would make this one count as failed.
bool ScenarioPlayer::play(const Command& command, std::string& problem) {
  HostTables& tables = host_.tables();
  switch (command.kind) {
    case Command::ADD_CONTACT: {
      const uint32_t row = tables.addContact(inCp1250(command.name), command.network, command.id);
      // Keeps the name as the command gives it, not the converted form handed to the table,
      // because rowOf compares it with the names of later commands.
      contactRows_.emplace_back(command.name, row);
      out_ << TRANSCRIPT_INDENT << "contacts row " << row << ": network " << command.network
           << ", id " << quote(command.id) << '\n';
      break;
    }
    case Command::SET_IGNORE:
      if (const Item* item = contactOption(host_.items(), tables)) {
        setOption(command, *item, rowOf(command.name));
      } else {
        problem = "ignore: the plug-in has added no item on the contact's page (place " +
                  std::to_string(PLACE_CONTACT) + ") bound to a contact-table column";
      }
      break;
    case Command::SET_NOTICE:
      if (const Item* item = settingsOption(host_.items(), tables)) {
        setOption(command, *item, 0);
      } else {
        problem = "notice: the plug-in has added no item in a settings group (under place " +
                  std::to_string(PLACE_SETTINGS) + ") bound to a configuration column";
      }
      break;
    case Command::SEND_MESSAGE: {
      const uint32_t row = rowOf(command.name);
      // The sender is read back from the contact's row, so the message carries what the table
      // holds now. A missing cell gives network 0 or an empty id.
      const StoredCell* network = tables.cell(TABLE_CONTACTS, row, HOST_COLUMN_NETWORK);
      const StoredCell* id = tables.cell(TABLE_CONTACTS, row, HOST_COLUMN_ID);
      host_.deliverMessage(network != nullptr ? static_cast<uint32_t>(network->number) : 0,
                           id != nullptr ? id->text : std::string(), command.messageKind,
                           command.text);
      break;
    }
    case Command::SEND_FROM:
      host_.deliverMessage(command.network, command.id, command.messageKind, command.text);
      break;
    case Command::PRINT_TREE:
      printTree(out_, host_.items(), tables);
      break;
    case Command::PRINT_TABLES:
      printTables(out_, tables);
      break;
    case Command::SET_ITEM:
      setItem(command, problem);
      break;
    case Command::SEND_REQUEST: {
      // Delivery comes before the output because statusCalls is consulted afterwards to decide
      // whether the answer is marked as not handled.
      const uint32_t answer = host_.deliver(command.code, command.param1, command.param2);
      out_ << TRANSCRIPT_INDENT << "-> " << host_.showAnswer(command.code, answer)
           << (host_.statusCalls() != 0 ? " (not handled)" : "") << '\n';
      break;
    }
    case Command::SET_LOG_LEVEL:
      host_.side().enableLogLevel(command.value, command.on);
      out_ << TRANSCRIPT_INDENT << "log level " << command.value << ' '
           << (command.on ? "on" : "off") << '\n';
      break;
    case Command::HELP:
      out_ << SCENARIO_COMMAND_HELP;
      break;
    // Nothing is done to the host; stopping is left to the caller, which sees an ordinary success.
    case Command::QUIT:
      break;
  }
  return problem.empty();
}
