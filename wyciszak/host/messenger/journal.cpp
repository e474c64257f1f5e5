/*
 * Turns the plug-in's calls and results into journal frames, and frames back into values. When
 * writing, send, cell, findColumn and plain fill the shared operation_, operation encodes it
 * through a Builder into the shared payload_, and frame adds the head and passes the bytes to the
 * stream buffer. When reading, JournalReader cuts the byte stream into frames and the decode
 * functions read fields in the order they were written, mostly through a Cursor. Because payload_
 * and operation_ are reused, one entry must be finished before the next is begun.
 */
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
// No entry of the host's is larger than a long text and its records.
constexpr uint32_t kFrameLimit = 16 * 1024 * 1024;
// Each entry is built after room for its head, and the whole frame goes out in one piece.
constexpr size_t kHeadRoom = 6;

}  // namespace

// The entry being built in the writer's bytes, after room for the frame's head: written in
// place, the bytes grown only when an entry is larger than any before.
class JournalWriter::Builder {
 public:
  explicit Builder(std::string& bytes) : bytes_(bytes) {}
  // Growing may move the bytes, so a pointer into them has to be taken after this call. With 250
  // of 256 bytes used, a need of 10 gives 512 bytes and a need of 1000 gives 1250.
  void ensure(size_t count) {
    if (bytes_.size() - used_ < count) bytes_.resize(std::max(2 * bytes_.size(), used_ + count));
  }
  void byte(char value) {
    ensure(1);
    bytes_[used_++] = value;
  }
  void number(uint32_t value) {
    // A 32-bit value takes at most five groups of seven bits. 300 (0x12C) goes out as 0xAC 0x02:
    // the low seven bits with the top bit set, then 2.
    ensure(5);
    for (; value >= 0x80; value >>= 7) bytes_[used_++] = static_cast<char>(value | 0x80);
    bytes_[used_++] = static_cast<char>(value);
  }
  void append(std::string_view text) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (text.empty()) return;
    ensure(text.size());
    std::memcpy(&bytes_[used_], text.data(), text.size());
    used_ += text.size();
  }
  void text(std::string_view text) {
    // The length goes first because other fields may follow; a text that ends its payload uses
    // append alone, since the frame's length already ends it.
    number(static_cast<uint32_t>(text.size()));
    append(text);
  }
  // A record: its length, its first two bytes (the size field), then each four bytes as a
  // number, and what is left of a last four as it is.
  void record(std::string_view bytes) {
    number(static_cast<uint32_t>(bytes.size()));
    // At worst each four bytes become five, so one growth here covers the whole record. A record
    // of 12 bytes goes out as its length, two bytes as they are, two numbers and the last two
    // bytes as they are.
    ensure(bytes.size() + bytes.size() / 4 + 1);
    const size_t head = std::min<size_t>(bytes.size(), 2);
    append(bytes.substr(0, head));
    size_t at = head;
    for (; bytes.size() - at >= 4; at += 4) number(loadWord(bytes.data() + at));
    append(bytes.substr(at));
  }
  size_t used() const { return used_; }

 private:
  std::string& bytes_;
  // Starts past the head's room, so used_ less kHeadRoom is the payload's length. The bytes must
  // be at least this long from the start, because the subtraction in ensure is unsigned; the
  // writer starts them at 256.
  size_t used_ = kHeadRoom;
};

namespace {

// A reader over a payload that fails once past its end.
struct Cursor {
  std::string_view bytes;
  size_t at = 0;
  // Once false it stays false and later reads give 0 or an empty view, so a decoder can read
  // several fields and check once at the end.
  bool ok = true;

  uint32_t number() {
    uint32_t value = 0;
    for (unsigned shift = 0; ok; shift += 7) {
      // A sixth byte would need a shift of 35, so a number that has not ended after five bytes
      // fails, as does one cut off by the payload's end.
      ok = at < bytes.size() && shift < 35;
      if (!ok) break;
      const auto byte = static_cast<uint8_t>(bytes[at++]);
      value |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    return ok ? value : 0;
  }
  uint8_t byte() {
    ok = ok && at < bytes.size();
    return ok ? static_cast<uint8_t>(bytes[at++]) : 0;
  }
  std::string_view take(size_t size) {
    // The size is compared with what remains instead of being added to at, so a huge size from the
    // payload cannot wrap round and pass.
    ok = ok && size <= bytes.size() - std::min(at, bytes.size());
    if (!ok) return std::string_view();
    const std::string_view value = bytes.substr(at, size);
    at += size;
    return value;
  }
  std::string_view text() { return take(number()); }
  // A record as putRecord wrote it, laid out in into.
  std::string_view record(std::string& into) {
    const uint32_t size = number();
    // The size comes from the journal, so it is checked before into is resized to it; a false
    // length would otherwise claim up to 4 GiB.
    ok = ok && size <= kFrameLimit;
    into.resize(ok ? size : 0);
    const size_t head = std::min<size_t>(into.size(), 2);
    const std::string_view first = take(head);
    if (ok) std::memcpy(&into[0], first.data(), head);
    size_t place = head;
    for (; ok && into.size() - place >= 4; place += 4) storeWord(&into[place], number());
    const std::string_view rest = take(into.size() - std::min(place, into.size()));
    if (ok && !rest.empty()) std::memcpy(&into[place], rest.data(), rest.size());
    // The view is of into, not of the payload, and holds until into is next changed.
    return ok ? std::string_view(into) : std::string_view();
  }
  bool whole() const { return ok && at == bytes.size(); }
};

// Clears the four bytes at offset of bytes, where they lie within.
void clearAddress(std::string& bytes, uint16_t offset) {
  // The sum is wider than the 16-bit offset: 65534 gives 65538 and is refused, where a 16-bit sum
  // would wrap to 2.
  if (offset + 4u <= bytes.size()) std::memset(&bytes[offset], 0, 4);
}

}  // namespace

// The entry must have been built in payload_, since the head is written there, right up against
// the payload's first byte. A payload of 300 bytes has a head of three bytes, which goes at index
// 3, and 303 bytes are sent; bytes 0 to 2 stay unused.
void JournalWriter::frame(JournalKind kind, const Builder& entry) {
  char head[kHeadRoom] = {static_cast<char>(kind)};
  size_t count = 1;
  for (auto size = static_cast<uint32_t>(entry.used() - kHeadRoom);; size >>= 7) {
    head[count++] = static_cast<char>(size >= 0x80 ? (size & 0x7F) | 0x80 : size);
    if (size < 0x80) break;
  }
  char* start = &payload_[kHeadRoom - count];
  std::memcpy(start, head, count);
  out_.sputn(start, static_cast<std::streamsize>(entry.used() - (kHeadRoom - count)));
}

void JournalWriter::command(unsigned line) {
  Builder entry(payload_);
  entry.number(line);
  frame(JournalKind::COMMAND, entry);
}

void JournalWriter::answered(uint32_t answer, uint32_t flags, const char* text) {
  Builder entry(payload_);
  entry.number(answer);
  entry.number(flags);
  // The mark keeps an empty text apart from no text, which would otherwise both add nothing.
  entry.byte(text != nullptr ? '\1' : '\0');
  if (text != nullptr) entry.append(text);
  frame(JournalKind::ANSWER, entry);
}

void JournalWriter::output(unsigned kind, std::string_view text) {
  Builder entry(payload_);
  entry.byte(static_cast<char>(kind));
  entry.append(text);
  frame(JournalKind::OUTPUT, entry);
}

void JournalWriter::outputEnded(unsigned kind) {
  Builder entry(payload_);
  entry.byte(static_cast<char>(kind));
  frame(JournalKind::OUTPUT_ENDED, entry);
}

void JournalWriter::textEntry(JournalKind kind, std::string_view text) {
  Builder entry(payload_);
  entry.append(text);
  frame(kind, entry);
}

void JournalWriter::loaded() { textEntry(JournalKind::LOADED, {}); }
void JournalWriter::unloaded(std::string_view why) { textEntry(JournalKind::UNLOADED, why); }
void JournalWriter::reloadFailed(std::string_view why) {
  textEntry(JournalKind::RELOAD_FAILED, why);
}
void JournalWriter::probed(std::string_view shown) { textEntry(JournalKind::PROBED, shown); }

void JournalWriter::operation(const JournalOperation& operation) {
  Builder entry(payload_);
  entry.byte(static_cast<char>(operation.position));
  for (uint32_t word : operation.words) entry.number(word);
  entry.number(operation.answer);
  // A null record and an empty one are both encoded with length 0, so these bits alone tell them
  // apart; the same holds for the text.
  entry.byte(static_cast<char>((operation.hasRecord ? 1 : 0) | (operation.hasText ? 2 : 0)));
  entry.record(operation.record);
  entry.record(operation.pointed);
  entry.byte(static_cast<char>(operation.addressCount));
  for (uint8_t index = 0; index < operation.addressCount; ++index) {
    const JournalOperation::Address& address = operation.addresses[index];
    entry.number(address.offset);
    // The top bit says which record the offset counts in, the low seven bits what the address
    // leads to. decodeOperation splits them the same way, and What must therefore stay below 128.
    entry.byte(static_cast<char>(address.what | (address.inRecord ? 0x80 : 0)));
    if (address.what == JournalOperation::Address::TEXT) entry.text(address.text);
    if (address.what == JournalOperation::Address::BUFFER) entry.number(address.capacity);
  }
  entry.text(operation.text);
  frame(JournalKind::OPERATION, entry);
}

// Records are laid out in the operation's own strings, while texts stay views of payload, so
// payload must outlive their use. On false the operation may be partly overwritten.
bool decodeOperation(std::string_view payload, JournalOperation& operation) {
  Cursor in{payload};
  operation.position = in.byte();
  for (uint32_t& word : operation.words) word = in.number();
  operation.answer = in.number();
  const uint8_t has = in.byte();
  operation.hasRecord = (has & 1) != 0;
  operation.hasText = (has & 2) != 0;
  operation.record = in.record(operation.recordBytes);
  operation.pointed = in.record(operation.pointedBytes);
  operation.addressCount = in.byte();
  // Checked before the loop, because the count indexes a fixed array.
  if (operation.addressCount > JournalOperation::kAddressLimit) return false;
  for (uint8_t index = 0; in.ok && index < operation.addressCount; ++index) {
    JournalOperation::Address& address = operation.addresses[index];
    const uint32_t offset = in.number();
    const uint8_t what = in.byte();
    address.offset = static_cast<uint16_t>(offset);
    address.inRecord = (what & 0x80) != 0;
    address.what = static_cast<JournalOperation::Address::What>(what & 0x7F);
    address.text = address.what == JournalOperation::Address::TEXT ? in.text() : std::string_view();
    address.capacity = address.what == JournalOperation::Address::BUFFER ? in.number() : 0;
    const size_t within = address.inRecord ? operation.pointed.size() : operation.record.size();
    if ((what & 0x7F) > JournalOperation::Address::BUFFER || offset + 4 > within ||
        address.capacity > kBufferLimit) {
      return false;
    }
  }
  operation.text = in.text();
  return in.whole();
}

bool decodeCommand(std::string_view payload, unsigned& line) {
  Cursor in{payload};
  line = in.number();
  return in.whole();
}

bool decodeAnswer(std::string_view payload, uint32_t& answer, uint32_t& flags, bool& shown,
                  std::string_view& text) {
  Cursor in{payload};
  answer = in.number();
  flags = in.number();
  const uint8_t mark = in.byte();
  shown = mark == 1;
  // Whatever is left is the text, so there are no trailing bytes to refuse here; the return
  // instead refuses a text after a mark of 0.
  text = in.take(payload.size() - std::min(in.at, payload.size()));
  return in.ok && mark <= 1 && (shown || text.empty());
}

bool decodeOutput(std::string_view payload, unsigned& kind, std::string_view& text) {
  if (payload.empty() || static_cast<uint8_t>(payload[0]) >= kOutputKindCount) return false;
  kind = static_cast<uint8_t>(payload[0]);
  text = payload.substr(1);
  return true;
}

void JournalWriter::plain(uint8_t position, uint32_t word0, uint32_t word1, uint32_t answer) {
  // This also sets the answer to 0, so the real one has to be stored afterwards.
  plainFields(operation_, position, word0, word1);
  operation_.answer = answer;
  operation(operation_);
}

void JournalWriter::findColumn(uint32_t table, const char* name) {
  JournalOperation& operation = operation_;
  plainFields(operation, POS_FIND_COLUMN, table);
  operation.hasText = name != nullptr;
  if (name != nullptr) operation.text = name;
  this->operation(operation);
}

// Resets what the previous operation left in the reused object. Address entries and record strings
// keep their old contents, which is harmless because the count is 0 and the views are empty;
// whoever adds an address must set the fields that its kind encodes.
void JournalWriter::plainFields(JournalOperation& operation, uint8_t position, uint32_t word0,
                                uint32_t word1, uint32_t word2) {
  operation.position = position;
  operation.words[0] = word0;
  operation.words[1] = word1;
  operation.words[2] = word2;
  operation.words[3] = 0;
  operation.answer = 0;
  operation.hasRecord = operation.hasText = false;
  operation.record = operation.pointed = operation.text = std::string_view();
  operation.addressCount = 0;
}

void JournalWriter::cell(uint8_t position, uint32_t table, uint32_t row, uint32_t column,
                         const void* value) {
  JournalOperation& operation = operation_;
  plainFields(operation, position, table, row, column);
  operation.hasRecord = value != nullptr;
  if (value != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    operation.recordBytes.assign(reinterpret_cast<const char*>(bytes), sizeof(CellValue));
    const uint32_t address = loadWord(bytes + offsetof(CellValue, value));
    // Only a text cell with an address has something to follow. For setCell the text is read now,
    // during the call; for the other operation the address is a buffer to be filled, so just its
    // capacity is noted, at most 1 MiB.
    if (loadHalf(bytes) == CELL_TEXT && address != 0) {
      JournalOperation::Address& text = operation.addresses[operation.addressCount++];
      text.offset = offsetof(CellValue, value);
      text.inRecord = false;
      if (position == POS_SET_CELL) {
        text.what = JournalOperation::Address::TEXT;
        text.text = fromWord<const char>(address);
      } else {
        text.what = JournalOperation::Address::BUFFER;
        text.capacity = std::min(loadWord(bytes + offsetof(CellValue, extra)), kBufferLimit);
      }
      clearAddress(operation.recordBytes, text.offset);
    }
    // Taken after the copy is filled and cleared, as assigning to the string may move its bytes
    // and leave an earlier view dangling.
    operation.record = operation.recordBytes;
  }
  this->operation(operation);
}

void JournalWriter::send(uint8_t position, uint32_t target, const RequestView& view) {
  JournalOperation& operation = operation_;
  plainFields(operation, position, target);
  operation.hasRecord = view.bytes != nullptr;
  if (view.bytes != nullptr) {
    operation.recordBytes.assign(reinterpret_cast<const char*>(view.bytes), view.size);
    operation.pointedBytes.clear();
    // An incomplete request keeps its own bytes but no pointed record; the string was cleared
    // first so that the last request's bytes do not remain.
    if (view.complete && view.pointed != nullptr) {
      operation.pointedBytes.assign(reinterpret_cast<const char*>(view.pointed), view.pointedSize);
    }
    // The callback captures nothing, so what it needs travels through the context pointer.
    struct Walk {
      JournalOperation& operation;
      uint32_t capacity;  // an item definition's text buffer, as long as it says
    } walk{operation,
           std::min<uint32_t>(view.hasItem() ? view.item.definition.textSize : 0, kBufferLimit)};
    walkPointed(
        view,
        [](void* context, const PointedCopy::Address& followed, const char* text) {
          const Walk& into = *static_cast<Walk*>(context);
          JournalOperation& to = into.operation;
          // The array is full at four, and decodeOperation refuses a higher count.
          if (to.addressCount == JournalOperation::kAddressLimit) return;
          JournalOperation::Address& address = to.addresses[to.addressCount++];
          address.offset = followed.offset;
          address.inRecord = followed.inRecord;
          if (text != nullptr) {
            address.what = JournalOperation::Address::TEXT;
            address.text = text;
          } else if (!followed.inRecord && followed.shown != Shown::TEXT) {
            address.what = JournalOperation::Address::POINTED;
          } else {
            // A buffer the host fills: an item definition's text.
            address.what = JournalOperation::Address::BUFFER;
            address.capacity = into.capacity;
          }
          // The replay puts an address of its own there.
          clearAddress(followed.inRecord ? to.pointedBytes : to.recordBytes, followed.offset);
        },
        &walk);
    operation.record = operation.recordBytes;
    operation.pointed = operation.pointedBytes;
  }
  this->operation(operation);
}

bool JournalReader::take(char* into, size_t bytes) {
  // Loops because one read may bring less than is needed. Bytes beyond the request stay in buffer_
  // for the next call.
  while (buffer_.size() - at_ < bytes) {
    // What is left moved to the front, and the source read straight in after it.
    buffer_.erase(0, at_);
    at_ = 0;
    const size_t had = buffer_.size();
    constexpr size_t kBlock = 64 * 1024;
    buffer_.resize(had + kBlock);
    const size_t got = read_(context_, &buffer_[had], kBlock);
    buffer_.resize(had + got);
    if (got == 0) return false;
  }
  std::memcpy(into, buffer_.data() + at_, bytes);
  at_ += bytes;
  return true;
}

bool JournalReader::next(JournalKind& kind, std::string& payload) {
  char byte = 0;
  if (!take(&byte, 1)) return false;
  kind = static_cast<JournalKind>(byte);
  uint32_t size = 0;
  for (unsigned shift = 0;; shift += 7) {
    // Five length bytes with the top bit set bring shift to 35: no 32-bit length is that long, so
    // the stream is marked garbled rather than ended.
    if (shift >= 35) {
      garbled_ = true;
      return false;
    }
    if (!take(&byte, 1)) return false;
    size |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  // The kind test relies on COMMAND being the first enumerator and PROBED the last, so a new kind
  // must go between them or move this bound. The size is tested before the payload is resized to
  // it.
  if (kind < JournalKind::COMMAND || kind > JournalKind::PROBED || size > kFrameLimit) {
    garbled_ = true;
    return false;
  }
  payload.resize(size);
  return size == 0 || take(&payload[0], size);
}
