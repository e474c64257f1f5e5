#include "message_model.h"

#include <algorithm>

#include "wyciszak/plugin/version.h"

namespace {

/// Little-endian bytes of a record, appended field by field.
struct Bytes {
  Bytes() { bytes.reserve(sizeof(uint32_t) * 20); }

  std::vector<uint8_t> bytes;

  Bytes& u8(uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  Bytes& u16(uint32_t value) { return u8(value).u8(value >> 8); }
  Bytes& u32(uint32_t value) { return u16(value).u16(value >> 16); }
};

// A request as the plug-in sends it: size 30, the code, four zero header words, two words.
std::vector<uint8_t> request(uint32_t code, uint32_t param1, uint32_t param2) {
  return Bytes().u16(30).u32(code).u32(0).u32(0).u32(0).u32(0).u32(param1).u32(param2).bytes;
}

// An integer cell as it goes to a read: kind 0, both words 0.
std::vector<uint8_t> intCellBeforeRead() { return Bytes().u16(0).u32(0).u32(0).bytes; }

std::vector<uint8_t> columnDefinition(uint32_t table, uint32_t column) {
  Bytes record;
  record.u16(39).u32(rules::RQ_DEFINE_COLUMN).u32(0).u32(0).u32(0).u32(0);
  return record.u8(table).u32(column).u32(0).u32(0).u32(0).bytes;
}

// An item definition in its full form, with -1 in extraA, the unnamed bytes 0 and the text's
// address blanked as the host records it; the longer form adds two zero 16-bit values.
std::vector<uint8_t> itemDefinition(bool longer, uint32_t parent, uint32_t id, uint32_t status,
                                    uint32_t param) {
  Bytes record;
  record.u16(longer ? 78 : 74).u32(id).u32(parent).u32(0xFFFFFFFE);  // size, ref, no contact
  record.u32(0xFFFFFFFF).u32(0).u32(0).u32(0);                       // extraA, -, extraB, -
  record.u32(863).u32(status).u32(0xFFFFFFFF).u32(0).u32(0);    // fields, status, mask, -, extraC
  record.u32(0).u32(0).u32(0).u32(param).u32(0).u16(0).u16(0);  // text, size, D, param, E, F, G
  if (longer) record.u16(0).u16(0);                             // extraH, extraI
  return record.bytes;
}

// The settings' texts in Windows-1250.
const char kGroupLabel[] = "Wyciszak";
const char kIgnoreLabel[] = "Wyciszak goscia";
const char kDescription[] =
    "Wtyka s\xB3u\xBFy do 'Olewania', tzn nie pokazuje wiadomo\x9C"
    "ci od kontaktu\n";
const char kNoticeLabel[] = "Ma pokazywa\xE6 komunikat?";

}  // namespace

Expected MessageModel::deliver(const ModelRequest& request) {
  Expected expected;
  const bool hasParameters = request.size >= 30;
  switch (request.code) {
    case 30010:
      expected.answer = 136;
      break;
    case 30011:
      expected.answer = 656;
      break;
    case 30012:
      expected.text = WYC_VERSION_TEXT;
      break;
    case 30013:
      expected.text = "EX3";
      break;
    case 30016:
      expected.text = "msgs";
      break;
    case 30017:
      expected.answer = 0;
      break;
    case 20001:
      // Without its parameter a start stores nothing and answers 0.
      if (hasParameters) {
        host_ = request.startHost;
        expected.answer = 1;
      }
      break;
    case 20002:
      expected.answer = 1;
      break;
    case 20020:
      expected.answer = 2;
      break;
    // The feature's requests answer 0 and call nothing before a start.
    case 21001:
      if (host_ >= 0) defineColumns(expected);
      break;
    case 22000:
      if (host_ >= 0) buildInterface(expected);
      break;
    case 20100:
      if (hasParameters && host_ >= 0) filter(*request.message, expected);
      // Every call sees the flags as the host set them: they change only after the last.
      for (HostCall& made : expected.calls) made.flags = request.message->flags;
      break;
    default:
      notHandled(expected);
  }
  return expected;
}

void MessageModel::notHandled(Expected& expected) const {
  if (host_ >= 0) expected.calls.push_back(call(rules::POS_SET_STATUS, {1}));
  expected.answer = 0;
}

HostCall MessageModel::call(uint32_t position, std::initializer_list<uint32_t> arguments) const {
  HostCall made;
  made.host = static_cast<uint32_t>(host_);
  made.position = position;
  made.setArguments(arguments);
  return made;
}

uint32_t MessageModel::readInt(uint32_t table, uint32_t row, uint32_t column) const {
  // A read the host leaves unfilled gives the record's starting value.
  const HostCell* cell = answers_.findCell(table, row, column);
  return cell != nullptr && cell->filled ? cell->value : 0;
}

void MessageModel::filter(const ModelMessage& message, Expected& expected) const {
  if (message.type != 1) return notHandled(expected);
  if (message.sender.empty()) return;
  uint32_t sends = 0;

  HostCall lookup = call(rules::POS_SEND, {});
  lookup.record = request(rules::RQ_FIND_CONTACT, message.network, message.senderAddress);
  lookup.text = message.sender;
  expected.calls.push_back(lookup);
  const uint32_t row = answers_.sends[sends++ % 4];

  HostCall mark = call(rules::POS_GET_CELL, {rules::TABLE_CONTACTS, row, rules::COL_IGNORE});
  mark.record = intCellBeforeRead();
  expected.calls.push_back(mark);
  if (readInt(rules::TABLE_CONTACTS, row, rules::COL_IGNORE) != 1) return;

  HostCall option = call(rules::POS_GET_CELL, {rules::TABLE_CONFIG, 0, rules::COL_SHOW_NOTICE});
  option.record = intCellBeforeRead();
  expected.calls.push_back(option);
  if (static_cast<int32_t>(readInt(rules::TABLE_CONFIG, 0, rules::COL_SHOW_NOTICE)) >= 1) {
    HostCall notice = call(rules::POS_SEND, {});
    notice.record = request(rules::RQ_SHOW_NOTICE, 0, 0);
    const std::string text = message.sender + " cos wysyla!\n" + message.body;
    notice.text = text.substr(0, std::min(text.size(), rules::NOTICE_LONGEST));
    expected.calls.push_back(notice);
  }
  expected.suppressed = true;
  expected.answer = 2;
}

void MessageModel::defineColumns(Expected& expected) const {
  static const std::vector<HostCall> definitions = [] {
    HostCall ignore;
    ignore.position = rules::POS_SEND;
    ignore.record = columnDefinition(rules::TABLE_CONTACTS, rules::COL_IGNORE);
    HostCall option = ignore;
    option.record = columnDefinition(rules::TABLE_CONFIG, rules::COL_SHOW_NOTICE);
    return std::vector<HostCall>{ignore, option};
  }();
  expectFixedCalls(definitions, expected);
  expected.answer = 1;
}

void MessageModel::buildInterface(Expected& expected) const {
  struct Item {
    bool longer;
    uint32_t parent, id, status, param;
    const char* text;
  };
  static const std::vector<HostCall> additions = [] {
    const Item items[] = {
        {false, 46, rules::GROUP_SETTINGS, 0x10, 0, kGroupLabel},
        {true, 412, 0x11000000, 0x60000, rules::COL_IGNORE, kIgnoreLabel},
        {true, rules::GROUP_SETTINGS, 0, 0x80000, 0, kDescription},
        {true, rules::GROUP_SETTINGS, 0x11000000, 0x60000, rules::COL_SHOW_NOTICE, kNoticeLabel},
    };
    std::vector<HostCall> calls;
    for (const Item& item : items) {
      HostCall add;
      add.position = rules::POS_SEND;
      add.record = request(rules::RQ_ADD_ITEM, 0, 0);
      add.detail = itemDefinition(item.longer, item.parent, item.id, item.status, item.param);
      add.text = item.text;
      calls.push_back(add);
    }
    return calls;
  }();
  expectFixedCalls(additions, expected);
  expected.answer = 1;
}

void MessageModel::expectFixedCalls(const std::vector<HostCall>& fixed, Expected& expected) const {
  expected.calls = fixed;
  for (HostCall& made : expected.calls) made.host = static_cast<uint32_t>(host_);
}
