/*
 * Answers a plug-in's calls with what a test has programmed and keeps a copy of each call. The
 * plug-in holds a HostApi at the front of an Object, which the operations cast back to reach their
 * FakeHost. They record the arguments first, then copy a passed record, cell or name, and only
 * then work out the answer. What setCell stores goes into the maps that getCell reads. The
 * HostCall readers decode the copies afterwards.
 */
#include "wyciszak/testing/fake_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/host_table.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/request_table.h"

namespace {

// CellValue as the host sees it: kind u16 at 0, value u32 at 2, extra u32 at 6.
constexpr size_t kCellValueSize = 10;
constexpr uint16_t kCellText = 1;
constexpr uint16_t kCellInt64 = 3;

std::vector<uint8_t> copyBytes(const void* from, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  return std::vector<uint8_t>(bytes, bytes + size);
}

void copyText(HostCall& call, uint32_t address) {
  if (address != 0) call.texts.emplace_back(fromWord<const char>(address));
}

// Copies what a request's parameters point at, as the request table says: the one walker.
void capturePayload(HostCall& call, const RequestView& view) {
  PointedCopy copy = copyPointed(view);
  call.payload = std::move(copy.record);
  call.texts = std::move(copy.texts);
}

}  // namespace

namespace {

// The width bytes at offset of what a call carried, or 0 (and a failure) past its end.
uint32_t loaded(const std::vector<uint8_t>& bytes, size_t offset, size_t width, const char* what) {
  EXPECT_LE(offset + width, bytes.size()) << what << " too short";
  // The expectation above only marks the test failed and carries on, so the bounds are tested
  // again to keep the load inside the vector. A 4-byte read at offset 22, for example, needs at
  // least 26 bytes.
  return offset + width <= bytes.size() ? loadUnsigned(bytes.data() + offset, width) : 0;
}

}  // namespace

uint16_t HostCall::half(size_t offset) const {
  return static_cast<uint16_t>(loaded(record, offset, 2, "record"));
}

uint32_t HostCall::word(size_t offset) const { return loaded(record, offset, 4, "record"); }

uint16_t HostCall::payloadHalf(size_t offset) const {
  return static_cast<uint16_t>(loaded(payload, offset, 2, "payload"));
}

uint32_t HostCall::payloadWord(size_t offset) const {
  return loaded(payload, offset, 4, "payload");
}

// The operations of the table, each finding its fake host behind the object.
struct FakeHostOperations {
  // The cast works because api is the first member of Object and so shares its address; a member
  // placed before it would break this.
  static FakeHost& host(HostApi* self) { return *reinterpret_cast<FakeHost::Object*>(self)->owner; }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) {
    FakeHost& h = host(self);
    h.record(POS_DEFAULT_TARGET, {});
    return h.defaultTargetAnswer;
  }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t status) {
    FakeHost& h = host(self);
    h.record(POS_SET_STATUS, {status});
    return h.setStatusAnswer;
  }

  static uint32_t answerSend(FakeHost& h, HostCall& call, const void* record) {
    call.record = copyBytes(record, loadHalf(static_cast<const uint8_t*>(record)));
    capturePayload(call, decodeRequest(record));
    // call refers to an element of h.calls. A nested call appends there and can move the elements,
    // so call must not be used once the callback runs.
    const HostCall copy = call;  // the callback may make further calls
    if (h.onSend) return h.onSend(copy, const_cast<void*>(record));
    if (copy.code() == RQ_FIND_CONTACT && !copy.texts.empty()) {
      // param1 sits at offset 22, after the 2-byte size, the 4-byte code and four 4-byte header
      // words; it is the network half of the key.
      auto row = h.contactRows.find({copy.word(22), copy.texts[0]});
      return row != h.contactRows.end() ? row->second : h.unknownContactRow;
    }
    return h.sendAnswer;
  }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
    FakeHost& h = host(self);
    return answerSend(h, h.record(POS_SEND, {toWord(record)}), record);
  }

  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t target, const void* record) {
    FakeHost& h = host(self);
    return answerSend(h, h.record(POS_SEND_TO, {target, toWord(record)}), record);
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t table, const char* name) {
    FakeHost& h = host(self);
    HostCall& call = h.record(POS_FIND_COLUMN, {table, toWord(name)});
    copyText(call, toWord(name));
    // A null name is recorded but not looked up, since building a std::string from null is
    // undefined; it answers 0 like an unknown column.
    auto column = name != nullptr ? h.columns.find(name) : h.columns.end();
    return column != h.columns.end() ? column->second : 0;
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) {
    FakeHost& h = host(self);
    h.record(POS_PROCESS_PENDING, {});
    if (h.onProcessPending) h.onProcessPending();
    return h.processPendingAnswer;
  }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    FakeHost& h = host(self);
    HostCall& call = h.record(POS_GET_CELL, {table, row, column, toWord(value)});
    auto* bytes = reinterpret_cast<uint8_t*>(value);
    call.record = copyBytes(bytes, kCellValueSize);
    // Only the low byte of the table counts: 0x105 and 5 reach the same cells, while args keeps
    // the full value. Keys that a test programs need a table below 256 to be found.
    const FakeHost::Key key{table & 0xFF, row, column};
    const uint16_t kind = loadHalf(bytes);
    if (kind == kCellText) {
      auto text = h.textCells.find(key);
      if (text == h.textCells.end()) return 0;
      const uint32_t buffer = loadWord(bytes + 2);
      const uint32_t capacity = loadWord(bytes + 6);
      uint32_t address = toWord(text->second.c_str());
      // One byte is kept for the terminator: "hello" with capacity 4 gives length min(5, 3) = 3
      // and arrives as "hel". Without a buffer or capacity the plug-in gets the address of the
      // stored string, good only until that cell changes.
      if (buffer != 0 && capacity != 0) {
        const size_t length = std::min<size_t>(text->second.size(), capacity - 1);
        std::memcpy(fromWord<char>(buffer), text->second.data(), length);
        fromWord<char>(buffer)[length] = '\0';
        address = buffer;
      }
      std::memcpy(bytes + 2, &address, 4);
      return 1;
    }
    auto cell = h.cells.find(key);
    if (cell == h.cells.end()) return 0;
    // An integer kind other than kCellInt64 gets the low half only, and extra keeps what the
    // caller had there. A cell of 0x100000005 yields 5 at offset 2 and, for kCellInt64, 1 at
    // offset 6.
    const uint32_t low = static_cast<uint32_t>(cell->second);
    std::memcpy(bytes + 2, &low, 4);
    if (kind == kCellInt64) {
      const uint32_t high = static_cast<uint32_t>(cell->second >> 32);
      std::memcpy(bytes + 6, &high, 4);
    }
    return 1;
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    FakeHost& h = host(self);
    HostCall& call = h.record(POS_SET_CELL, {table, row, column, toWord(value)});
    const auto* bytes = reinterpret_cast<const uint8_t*>(value);
    call.record = copyBytes(bytes, kCellValueSize);
    const FakeHost::Key key{table & 0xFF, row, column};
    const uint16_t kind = loadHalf(bytes);
    const uint32_t low = loadWord(bytes + 2);
    const uint32_t high = loadWord(bytes + 6);
    if (kind == kCellText) {
      copyText(call, low);
      h.textCells[key] = low != 0 ? fromWord<const char>(low) : "";
    } else {
      // high is widened before the shift, since shifting a 32-bit value by 32 is undefined; other
      // kinds drop it.
      h.cells[key] = kind == kCellInt64 ? (uint64_t{high} << 32 | low) : low;
    }
    return h.setCellAnswer;
  }

  static void* WYC_STDCALL startThread(HostApi* self, void* security, uint32_t stackSize,
                                       ThreadRoutine routine, void* argument,
                                       uint32_t creationFlags, uint32_t* threadId) {
    FakeHost& h = host(self);
    h.record(POS_START_THREAD,
             {toWord(security), stackSize, toWord(reinterpret_cast<void*>(routine)),
              toWord(argument), creationFlags, toWord(threadId)});
    // Without a callback the answer is null, which makes runThreadAndWait return without waiting.
    return h.onStartThread
               ? h.onStartThread(security, stackSize, routine, argument, creationFlags, threadId)
               : nullptr;
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    FakeHost& h = host(self);
    h.record(POS_LOG_LEVEL_ENABLED, {level});
    return h.enabledLogLevels.count(level) != 0 ? 1 : 0;
  }

  // A position the plug-in must never call: its arguments are unknown, so the run cannot go on.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi*) {
    std::fprintf(stderr, "fake host: the plug-in called table position %d, which it never may\n",
                 Position);
    std::abort();
  }

  static const HostApiTable& table() {
    static const HostApiTable operations = makeHostTable<FakeHostOperations>();
    return operations;
  }
};

FakeHost::FakeHost()
    : object_{{&FakeHostOperations::table()}, this},
      allowed_{POS_DEFAULT_TARGET, POS_SET_STATUS,       POS_SEND,     POS_SEND_TO,
               POS_FIND_COLUMN,    POS_PROCESS_PENDING,  POS_GET_CELL, POS_SET_CELL,
               POS_START_THREAD,   POS_LOG_LEVEL_ENABLED} {}

HostCall& FakeHost::record(uint32_t position, std::vector<uint32_t> args) {
  // A position that is not allowed fails the test, but the call is still recorded and answered.
  EXPECT_TRUE(allowed_.count(position) != 0)
      << "the plug-in called host position " << position << ", which this test does not allow";
  HostCall call;
  call.position = position;
  call.args = std::move(args);
  calls.push_back(std::move(call));
  // The reference is good only until the next call is recorded, because push_back can move the
  // elements.
  return calls.back();
}

std::vector<HostCall> FakeHost::callsAt(uint32_t position) const {
  std::vector<HostCall> found;
  for (const HostCall& call : calls) {
    if (call.position == position) found.push_back(call);
  }
  return found;
}

std::vector<uint32_t> FakeHost::positions() const {
  std::vector<uint32_t> found;
  for (const HostCall& call : calls) found.push_back(call.position);
  return found;
}

std::vector<HostCall> FakeHost::sent(uint32_t code) const {
  std::vector<HostCall> found;
  for (const HostCall& call : calls) {
    // The position is tested first: code() reads offset 2 of the record, which is the value field
    // in a getCell or setCell copy, and in a call without a record the read itself would fail the
    // test.
    if ((call.position == POS_SEND || call.position == POS_SEND_TO) && call.code() == code) {
      found.push_back(call);
    }
  }
  return found;
}
