// The answers to the requests the plug-in sends through the host's send: each decoded once,
// answered from the tables and items, and said in the transcript.
#include <string>

#include "wyciszak/host/messenger/host_operations.h"
#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/reports.h"
#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/request_table.h"

uint32_t HostSide::answerSend(const void* record, uint8_t position, uint32_t target) {
  const RequestView view = decodeRequest(record);
  if (journal_ != nullptr) journal_->send(position, target, view);
  uint32_t answer = 0;
  if (view.bytes == nullptr) {
    out_ << TRANSCRIPT_INDENT << "a request without a record, ignored\n";
  } else {
    if (trace_) traceRecord(out_, view);
    if (!view.complete) {
      out_ << TRANSCRIPT_INDENT << "a request of " << view.size << " bytes, too short for request "
           << view.code << ", ignored\n";
    } else {
      answer = answerRequest(view);
    }
  }
  if (trace_) out_ << TRANSCRIPT_FIELD_INDENT << "-> " << answer << '\n';
  return answer;
}

uint32_t HostSide::answerRequest(const RequestView& view) {
  switch (view.info->answer) {
    case HostAnswer::LOG:
      return answerLog(view);
    case HostAnswer::FIND_CONTACT:
      return answerFindContact(view);
    case HostAnswer::DEFINE_COLUMN:
      return answerDefineColumn(view);
    case HostAnswer::ADD_ITEM:
      return answerAddItem(view);
    case HostAnswer::SHOW_NOTICE:
      return answerShowNotice(view);
    case HostAnswer::GET_ITEM_VALUE:
      return answerGetValue(view);
    case HostAnswer::GET_ITEM_FIELDS:
      return answerGetFields(view);
    case HostAnswer::SET_ITEM_FIELDS:
      return answerSetFields(view);
    case HostAnswer::SET_ITEM_VALUE:
      return answerSetValue(view);
    case HostAnswer::FIND_ITEM_PARENT:
      return answerFindParent(view);
    case HostAnswer::SCENARIO:
      return answerFromScenario(view);
    case HostAnswer::NONE:
      break;
  }
  out_ << TRANSCRIPT_INDENT << "request " << view.code << " is not one this host answers\n";
  return 0;
}

uint32_t HostSide::answerLog(const RequestView& view) {
  TranscriptLine(out_) << TRANSCRIPT_INDENT << "log " << view.param2 << ' ' << quotedText(view.text)
                       << '\n';
  return 1;
}

uint32_t HostSide::answerFindContact(const RequestView& view) {
  const uint32_t row =
      view.text != nullptr ? tables_.findContact(view.param1, view.text) : NO_CONTACT_ROW;
  if (row != NO_CONTACT_ROW) return row;
  bool set = false;
  const uint32_t answer = answerOf(view.code, set);
  out_ << TRANSCRIPT_INDENT << "find contact: network " << view.param1 << ", sender "
       << quoteText(view.text) << " has no row -> " << answer << (set ? "" : " (default)") << '\n';
  return answer;
}

uint32_t HostSide::answerDefineColumn(const RequestView& view) {
  const uint32_t table = view.column.table;
  const uint32_t column = view.column.columnId;
  if (table != TABLE_CONFIG && table != TABLE_CONTACTS) {
    out_ << TRANSCRIPT_INDENT << "column " << column << " not defined: there is no table " << table
         << '\n';
    return 0;
  }
  if (!tables_.defineColumn(table, column)) {
    out_ << TRANSCRIPT_INDENT << "column " << column << " not defined: " << tableName(table)
         << " has it already\n";
    return 0;
  }
  out_ << TRANSCRIPT_INDENT << "column " << column << " defined in " << tableName(table) << '\n';
  return 1;
}

namespace {

// An item definition a request points to, or false after saying what is wrong with it.
bool hasDefinition(std::ostream& out, const RequestView& view) {
  if (view.pointsNowhere()) {
    if (view.code == RQ_ADD_ITEM) {
      out << TRANSCRIPT_INDENT << "an item without a definition, ignored\n";
    } else {
      out << TRANSCRIPT_INDENT << "request " << view.code
          << " without an item definition, ignored\n";
    }
    return false;
  }
  if (!view.hasItem()) {
    out << TRANSCRIPT_INDENT << "an item definition of " << view.pointedSize
        << " bytes, too short, ignored\n";
    return false;
  }
  return true;
}

// The fieldMask bits this host reads and changes.
constexpr uint32_t kKnownFields =
    ITEM_FIELD_STATUS | ITEM_FIELD_TEXT | ITEM_FIELD_EXTRA_A | ITEM_FIELD_EXTRA_B;

std::string itemName(uint32_t id, uint32_t parent) {
  return "item " + std::to_string(id) + " under " + std::to_string(parent);
}

std::string shownText(const Item& item) { return item.hasText ? quote(item.text) : "none"; }

}  // namespace

uint32_t HostSide::answerAddItem(const RequestView& view) {
  if (!hasDefinition(out_, view)) return 0;
  const ItemDefinition& fields = view.item.definition;
  Item item;
  item.id = fields.ref.id;
  item.parent = fields.ref.parent;
  item.contact = fields.ref.contact;
  item.status = fields.status;
  item.param = fields.param;
  item.extraA = fields.extraA;
  item.extraB = fields.extraB;
  const char* text = fields.text;
  const uint32_t fieldMask = fields.fieldMask;
  item.hasText = text != nullptr && (fieldMask & ITEM_FIELD_TEXT) != 0;
  if (item.hasText) item.text = text;
  item.textAsAdded = item.text;
  items_.add(item);
  out_ << TRANSCRIPT_INDENT << ((item.status & ITEM_STATUS_GROUP) != 0 ? "group " : "item ")
       << item.id << ' ' << (item.hasText ? quote(item.text) : "without text") << " added under "
       << item.parent << '\n';
  const std::string unshown = unshownBecause(items_, item);
  if (!unshown.empty()) {
    out_ << TRANSCRIPT_INDENT << "the messenger does not show it: " << unshown << '\n';
  }
  return 1;
}

uint32_t HostSide::answerShowNotice(const RequestView& view) {
  TranscriptLine(out_) << TRANSCRIPT_INDENT << "notice " << quotedText(view.text) << '\n';
  return 1;
}

std::string_view HostSide::quotedText(const char* text) {
  if (text == nullptr) return "null";
  quoted_.clear();
  appendQuoted(quoted_, text);
  return quoted_;
}

Item* HostSide::addressedItem(const RequestView& view, const char* what) {
  if (!hasDefinition(out_, view)) return nullptr;
  const ItemDefinition& fields = view.item.definition;
  const std::string name = itemName(fields.ref.id, fields.ref.parent);
  const uint32_t unknown = fields.fieldMask & ~kKnownFields;
  if (unknown != 0) {
    out_ << TRANSCRIPT_INDENT << what << ' ' << name << ": fieldMask " << hexText(fields.fieldMask)
         << " has bits this host does not know (" << hexText(unknown) << "), nothing done\n";
    return nullptr;
  }
  Item* item = items_.find(fields.ref.parent, fields.ref.id);
  if (item == nullptr) {
    out_ << TRANSCRIPT_INDENT << what << ' ' << name << ": the plug-in added no such item\n";
  }
  return item;
}

// Writes the fields the mask selects into the plug-in's definition; 1, or 0 when the item or
// the mask is unknown (nothing written) or the text was cut to fit the buffer.
uint32_t HostSide::answerGetFields(const RequestView& view) {
  const Item* item = addressedItem(view, "fields of");
  if (item == nullptr) return 0;
  const ItemDefinition& fields = view.item.definition;
  uint8_t* record = view.pointed;
  std::string read;
  auto said = [&read](const std::string& part) { read += (read.empty() ? "" : ", ") + part; };
  bool whole = true;
  if ((fields.fieldMask & ITEM_FIELD_STATUS) != 0) {
    const uint32_t status = item->status & fields.statusMask;
    storeWord(record + offsetof(ItemDefinition, status), status);
    said("status " + hexText(status) + " (statusMask " + hexText(fields.statusMask) + ")");
  }
  if ((fields.fieldMask & ITEM_FIELD_TEXT) != 0) {
    char* buffer = const_cast<char*>(fields.text);
    if (buffer != nullptr && fields.textSize != 0) {
      whole = copyOut(item->text, buffer, fields.textSize, "the item's text");
      said("text " + shownText(*item) + " into the buffer");
    } else {
      // No buffer: the plug-in gets the host's own copy, valid until the text changes.
      storeWord(record + offsetof(ItemDefinition, text), toWord(item->text.c_str()));
      said("text " + shownText(*item) + ", the host's copy");
    }
  }
  if ((fields.fieldMask & ITEM_FIELD_EXTRA_A) != 0) {
    storeWord(record + offsetof(ItemDefinition, extraA), item->extraA);
    said("extraA " + std::to_string(item->extraA));
  }
  if ((fields.fieldMask & ITEM_FIELD_EXTRA_B) != 0) {
    storeWord(record + offsetof(ItemDefinition, extraB), item->extraB);
    said("extraB " + std::to_string(item->extraB));
  }
  out_ << TRANSCRIPT_INDENT << "fields of " << itemName(item->id, item->parent)
       << " read: " << (read.empty() ? "none" : read) << '\n';
  return whole ? 1 : 0;
}

// Changes the fields the mask selects; 1, or 0 when the item or the mask is unknown (nothing
// changed).
uint32_t HostSide::answerSetFields(const RequestView& view) {
  Item* item = addressedItem(view, "fields of");
  if (item == nullptr) return 0;
  const ItemDefinition& fields = view.item.definition;
  std::string changed;
  auto said = [&changed](const std::string& part) {
    changed += (changed.empty() ? "" : ", ") + part;
  };
  if ((fields.fieldMask & ITEM_FIELD_STATUS) != 0) {
    const uint32_t status =
        (item->status & ~fields.statusMask) | (fields.status & fields.statusMask);
    said("status " + hexText(item->status) + " -> " + hexText(status));
    item->status = status;
  }
  if ((fields.fieldMask & ITEM_FIELD_TEXT) != 0) {
    const std::string before = shownText(*item);
    item->hasText = fields.text != nullptr;
    item->text = fields.text != nullptr ? fields.text : "";
    said("text " + before + " -> " + shownText(*item));
  }
  if ((fields.fieldMask & ITEM_FIELD_EXTRA_A) != 0) {
    said("extraA " + std::to_string(item->extraA) + " -> " + std::to_string(fields.extraA));
    item->extraA = fields.extraA;
  }
  if ((fields.fieldMask & ITEM_FIELD_EXTRA_B) != 0) {
    said("extraB " + std::to_string(item->extraB) + " -> " + std::to_string(fields.extraB));
    item->extraB = fields.extraB;
  }
  out_ << TRANSCRIPT_INDENT << "fields of " << itemName(item->id, item->parent)
       << " changed: " << (changed.empty() ? "none" : changed) << '\n';
  return 1;
}

// The cell behind the value an item shows: for the item that shows a contacts column (its id
// the column's with CONTACT_ITEM_ID_BITS, under the contact's page), that column in the
// addressed contact's row; for an option item the plug-in added, the column it is bound to,
// in the contact's row on the contact's page and in row 0 elsewhere.
bool HostSide::valueCell(const RequestView& view, Binding& binding, uint32_t& row) {
  const ItemRef& ref = view.item.definition.ref;
  const std::string name = itemName(ref.id, ref.parent);
  const char* what = "value of ";
  if ((ref.id & CONTACT_ITEM_ID_MASK) == CONTACT_ITEM_ID_BITS && ref.parent == PLACE_CONTACT) {
    binding.table = TABLE_CONTACTS;
    binding.column = ref.id & ~CONTACT_ITEM_ID_MASK;
    if (!tables_.hasColumn(TABLE_CONTACTS, binding.column)) {
      out_ << TRANSCRIPT_INDENT << what << name << ": contacts has no column " << binding.column
           << '\n';
      return false;
    }
  } else {
    Item* item = items_.find(ref.parent, ref.id);
    if (item == nullptr) {
      out_ << TRANSCRIPT_INDENT << what << name << ": the plug-in added no such item\n";
      return false;
    }
    if (!bindingOf(*item, tables_, binding)) {
      out_ << TRANSCRIPT_INDENT << what << name << ": the item is bound to no column\n";
      return false;
    }
  }
  row = binding.table == TABLE_CONTACTS ? static_cast<uint32_t>(ref.contact) : 0;
  if (binding.table == TABLE_CONFIG && ref.contact != ITEM_NO_CONTACT) {
    out_ << TRANSCRIPT_INDENT << what << name << ": a setting, addressed for contact "
         << ref.contact << '\n';
    return false;
  }
  if (!tables_.hasRow(binding.table, row)) {
    out_ << TRANSCRIPT_INDENT << what << name << ": " << tableName(binding.table) << " has no row "
         << ref.contact << '\n';
    return false;
  }
  return true;
}

// The value text of the cell: the text, an integer in decimal, empty when never written. With
// a buffer it is copied there and its address answered; without, the host's own copy, valid
// until the next 10106. 0 (null) when the item shows no cell.
uint32_t HostSide::answerGetValue(const RequestView& view) {
  if (!hasDefinition(out_, view)) return 0;
  Binding binding;
  uint32_t row = 0;
  if (!valueCell(view, binding, row)) return 0;
  const StoredCell* stored = tables_.cell(binding.table, row, binding.column);
  valueText_ = stored == nullptr ? ""
               : stored->isText  ? stored->text
                                 : std::to_string(stored->number);
  const ItemDefinition& fields = view.item.definition;
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " read through " << itemName(fields.ref.id, fields.ref.parent) << ": "
       << quote(valueText_) << '\n';
  char* buffer = const_cast<char*>(fields.text);
  if (buffer == nullptr || fields.textSize == 0) return toWord(valueText_.c_str());
  copyOut(valueText_, buffer, fields.textSize, "the value");
  return toWord(buffer);
}

// Stores the text as the cell's text; 1, or 0 when the item shows no cell or the definition
// carries no text (fieldMask without ITEM_FIELD_TEXT).
uint32_t HostSide::answerSetValue(const RequestView& view) {
  if (!hasDefinition(out_, view)) return 0;
  const ItemDefinition& fields = view.item.definition;
  if ((fields.fieldMask & ITEM_FIELD_TEXT) == 0) {
    out_ << TRANSCRIPT_INDENT << "value of " << itemName(fields.ref.id, fields.ref.parent)
         << ": fieldMask " << hexText(fields.fieldMask) << " carries no text, nothing set\n";
    return 0;
  }
  Binding binding;
  uint32_t row = 0;
  if (!valueCell(view, binding, row)) return 0;
  const std::string text = fields.text != nullptr ? fields.text : "";
  tables_.setCell(binding.table, row, binding.column, textCell(text));
  out_ << TRANSCRIPT_INDENT << tableName(binding.table) << " row " << row << ", column "
       << binding.column << " = " << quote(text) << ", through "
       << itemName(fields.ref.id, fields.ref.parent) << '\n';
  return 1;
}

// The parent under which the item that shows a contacts column is addressed: the contact's
// page, for a column the contact table has; else 0.
uint32_t HostSide::answerFindParent(const RequestView& view) {
  if (view.pointsNowhere()) {
    out_ << TRANSCRIPT_INDENT << "request " << view.code << " without an item reference, ignored\n";
    return 0;
  }
  const ItemRef& ref = view.ref;
  const uint32_t column = ref.id & ~CONTACT_ITEM_ID_MASK;
  if ((ref.id & CONTACT_ITEM_ID_MASK) != CONTACT_ITEM_ID_BITS) {
    out_ << TRANSCRIPT_INDENT << "parent of item " << ref.id
         << ": it shows no contacts column -> 0\n";
    return 0;
  }
  if (!tables_.hasColumn(TABLE_CONTACTS, column)) {
    out_ << TRANSCRIPT_INDENT << "parent of item " << ref.id << ": contacts has no column "
         << column << " -> 0\n";
    return 0;
  }
  out_ << TRANSCRIPT_INDENT << "item " << ref.id << " shows contacts column " << column << " under "
       << PLACE_CONTACT << '\n';
  return PLACE_CONTACT;
}

// The record shown field by field and answered as the scenario says; an item request's answer
// lands in its param2 too.
uint32_t HostSide::answerFromScenario(const RequestView& view) {
  bool set = false;
  const uint32_t answer = answerOf(view.code, set);
  out_ << TRANSCRIPT_INDENT << "request " << view.code << ' ' << view.info->name;
  if (view.pointsNowhere()) {
    out_ << ": no record";
  } else {
    // The decode found the parameter that points to the record, and its kind.
    const RecordInfo& record = *pointedRecord(view.pointedShown);
    const char* separator = ": ";
    for (const Field& field : record) {
      if (field.offset + widthOf(field.shown) > view.pointedSize) break;
      out_ << separator << field.name << ' ' << showField(view.pointed, field);
      separator = ", ";
    }
    if (view.code == RQ_ITEM_REQUEST) {
      storeWord(view.pointed + offsetof(ItemRequest, param2), answer);
    }
  }
  out_ << " -> " << answer
       << (view.code == RQ_ITEM_REQUEST && !view.pointsNowhere() ? ", in param2 too" : "")
       << (set ? "" : " (default)") << '\n';
  return answer;
}

uint32_t HostSide::answerOf(uint32_t code, bool& set) const {
  const auto found = answers_.find(code);
  set = found != answers_.end();
  return set ? found->second : defaultAnswer(code);
}

uint32_t defaultAnswer(uint32_t code) { return code == RQ_FIND_CONTACT ? NO_CONTACT_ROW : 0; }
