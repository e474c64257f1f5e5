#include "wyciszak/host/messenger/journal.h"

#include <algorithm>
#include <cstring>

#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/protocol/request_table.h"

namespace {

// The most a buffer the host fills is replayed with: no text the host writes is longer.
constexpr uint32_t kBufferLimit = 1024 * 1024;

void putWord(std::string& out, uint32_t word) {
  const char bytes[4] = {static_cast<char>(word), static_cast<char>(word >> 8),
                         static_cast<char>(word >> 16), static_cast<char>(word >> 24)};
  out.append(bytes, 4);
}

void putBlob(std::string& out, std::string_view bytes) {
  putWord(out, static_cast<uint32_t>(bytes.size()));
  out.append(bytes);
}

// A reader over a payload that fails once past its end.
struct Cursor {
  std::string_view bytes;
  size_t at = 0;
  bool ok = true;

  uint32_t word() {
    uint32_t value = 0;
    ok = ok && journalWord(bytes, at, value);
    at += 4;
    return value;
  }
  uint8_t byte() {
    ok = ok && at < bytes.size();
    return ok ? static_cast<uint8_t>(bytes[at++]) : 0;
  }
  std::string blob() {
    const uint32_t size = word();
    ok = ok && size <= bytes.size() - std::min(at, bytes.size());
    if (!ok) return std::string();
    std::string value(bytes.substr(at, size));
    at += size;
    return value;
  }
};

}  // namespace

bool journalWord(std::string_view payload, size_t at, uint32_t& word) {
  if (at > payload.size() || payload.size() - at < 4) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data() + at);
  word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

void JournalWriter::frame(JournalKind kind, std::string_view payload) {
  char head[5] = {static_cast<char>(kind)};
  const auto size = static_cast<uint32_t>(payload.size());
  for (int at = 0; at < 4; ++at) head[1 + at] = static_cast<char>(size >> (8 * at));
  out_.sputn(head, sizeof head);
  out_.sputn(payload.data(), static_cast<std::streamsize>(payload.size()));
}

void JournalWriter::command(unsigned line) {
  payload_.clear();
  putWord(payload_, line);
  frame(JournalKind::COMMAND, payload_);
}

void JournalWriter::answered(uint32_t answer, uint32_t flags, const char* text) {
  payload_.clear();
  putWord(payload_, answer);
  putWord(payload_, flags);
  payload_ += text != nullptr ? '\1' : '\0';
  if (text != nullptr) payload_ += text;
  frame(JournalKind::ANSWER, payload_);
}

void JournalWriter::output(unsigned kind, std::string_view text) {
  payload_.assign(1, static_cast<char>(kind));
  payload_.append(text);
  frame(JournalKind::OUTPUT, payload_);
}

void JournalWriter::outputEnded(unsigned kind) {
  payload_.assign(1, static_cast<char>(kind));
  frame(JournalKind::OUTPUT_ENDED, payload_);
}
void JournalWriter::loaded() { frame(JournalKind::LOADED, {}); }
void JournalWriter::unloaded(std::string_view why) { frame(JournalKind::UNLOADED, why); }
void JournalWriter::reloadFailed(std::string_view why) { frame(JournalKind::RELOAD_FAILED, why); }
void JournalWriter::probed(std::string_view shown) { frame(JournalKind::PROBED, shown); }

void JournalWriter::operation(const JournalOperation& operation) {
  payload_.clear();
  payload_ += static_cast<char>(operation.position);
  for (uint32_t word : operation.words) putWord(payload_, word);
  putWord(payload_, operation.answer);
  payload_ += static_cast<char>(operation.hasRecord);
  putBlob(payload_, operation.record);
  putBlob(payload_, operation.pointed);
  payload_ += static_cast<char>(operation.addressCount);
  for (uint8_t index = 0; index < operation.addressCount; ++index) {
    const JournalOperation::Address& address = operation.addresses[index];
    putWord(payload_, address.offset);
    payload_ += static_cast<char>(address.inRecord);
    payload_ += static_cast<char>(address.what);
    putBlob(payload_, address.text);
    putWord(payload_, address.capacity);
  }
  payload_ += static_cast<char>(operation.hasText);
  putBlob(payload_, operation.text);
  frame(JournalKind::OPERATION, payload_);
}

bool decodeOperation(std::string_view payload, JournalOperation& operation) {
  Cursor in{payload};
  operation.position = in.byte();
  for (uint32_t& word : operation.words) word = in.word();
  operation.answer = in.word();
  operation.hasRecord = in.byte() != 0;
  operation.record = in.blob();
  operation.pointed = in.blob();
  operation.addressCount = in.byte();
  if (operation.addressCount > sizeof operation.addresses / sizeof *operation.addresses) {
    return false;
  }
  for (uint8_t index = 0; index < operation.addressCount; ++index) {
    JournalOperation::Address& address = operation.addresses[index];
    const uint32_t offset = in.word();
    address.offset = static_cast<uint16_t>(offset);
    address.inRecord = in.byte() != 0;
    const uint8_t what = in.byte();
    address.what = static_cast<JournalOperation::Address::What>(what);
    address.text = in.blob();
    address.capacity = in.word();
    const size_t within = address.inRecord ? operation.pointed.size() : operation.record.size();
    if (offset > 0xFFFF || what > JournalOperation::Address::BUFFER || offset + 4 > within ||
        address.capacity > kBufferLimit) {
      return false;
    }
  }
  operation.hasText = in.byte() != 0;
  operation.text = in.blob();
  return in.ok && in.at == payload.size();
}

void JournalWriter::plain(uint8_t position, uint32_t word0, uint32_t word1, uint32_t answer) {
  JournalOperation& operation = operation_;
  operation = JournalOperation();
  operation.position = position;
  operation.words[0] = word0;
  operation.words[1] = word1;
  operation.answer = answer;
  this->operation(operation);
}

void JournalWriter::findColumn(uint32_t table, const char* name) {
  JournalOperation& operation = operation_;
  operation = JournalOperation();
  operation.position = POS_FIND_COLUMN;
  operation.words[0] = table;
  operation.hasText = name != nullptr;
  if (name != nullptr) operation.text = name;
  this->operation(operation);
}

void JournalWriter::cell(uint8_t position, uint32_t table, uint32_t row, uint32_t column,
                         const void* value) {
  JournalOperation& operation = operation_;
  operation = JournalOperation();
  operation.position = position;
  operation.words[0] = table;
  operation.words[1] = row;
  operation.words[2] = column;
  operation.hasRecord = value != nullptr;
  if (value != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    operation.record.assign(reinterpret_cast<const char*>(bytes), sizeof(CellValue));
    const uint32_t address = loadWord(bytes + offsetof(CellValue, value));
    if (loadHalf(bytes) == CELL_TEXT && address != 0) {
      JournalOperation::Address& text = operation.addresses[operation.addressCount++];
      text.offset = offsetof(CellValue, value);
      if (position == POS_SET_CELL) {
        text.what = JournalOperation::Address::TEXT;
        text.text = fromWord<const char>(address);
      } else {
        text.what = JournalOperation::Address::BUFFER;
        text.capacity = std::min(loadWord(bytes + offsetof(CellValue, extra)), kBufferLimit);
      }
    }
  }
  this->operation(operation);
}

void JournalWriter::send(uint8_t position, uint32_t target, const void* record) {
  JournalOperation& operation = operation_;
  operation = JournalOperation();
  operation.position = position;
  operation.words[0] = target;
  operation.hasRecord = record != nullptr;
  if (record != nullptr) {
    const RequestView view = decodeRequest(record);
    operation.record.assign(reinterpret_cast<const char*>(view.bytes), view.size);
    const PointedCopy copy = copyPointed(view);
    operation.pointed.assign(copy.record.begin(), copy.record.end());
    for (const PointedCopy::Address& followed : copy.addresses) {
      if (operation.addressCount == sizeof operation.addresses / sizeof *operation.addresses) break;
      JournalOperation::Address& address = operation.addresses[operation.addressCount++];
      address.offset = followed.offset;
      address.inRecord = followed.inRecord;
      if (followed.text >= 0) {
        address.what = JournalOperation::Address::TEXT;
        address.text = copy.texts[static_cast<size_t>(followed.text)];
      } else if (!followed.inRecord && followed.shown != Shown::TEXT) {
        address.what = JournalOperation::Address::POINTED;
      } else {
        // A buffer the host fills: an item definition's text, as long as it says.
        address.what = JournalOperation::Address::BUFFER;
        const uint32_t size = view.hasItem() ? view.item.definition.textSize : 0;
        address.capacity = std::min(size, kBufferLimit);
      }
    }
  }
  this->operation(operation);
}

bool JournalReader::take(char* into, size_t bytes) {
  while (buffer_.size() - at_ < bytes) {
    buffer_.erase(0, at_);
    at_ = 0;
    char block[64 * 1024];
    const size_t got = read_(context_, block, sizeof block);
    if (got == 0) return false;
    buffer_.append(block, got);
  }
  std::memcpy(into, buffer_.data() + at_, bytes);
  at_ += bytes;
  return true;
}

bool JournalReader::next(JournalKind& kind, std::string& payload) {
  char head[5];
  if (!take(head, sizeof head)) return false;
  kind = static_cast<JournalKind>(head[0]);
  uint32_t size = 0;
  journalWord(std::string_view(head + 1, 4), 0, size);
  // No entry of the host's is larger than a long text and its record.
  if (kind < JournalKind::COMMAND || kind > JournalKind::PROBED || size > 16 * 1024 * 1024) {
    garbled_ = true;
    return false;
  }
  payload.resize(size);
  return size == 0 || take(&payload[0], size);
}
