/*
 * Turns the two .def lists into constant tables and uses them to read request records from raw
 * memory. The lists are included under different macros, so field arrays, record rows and request
 * rows come from one source. decodeRequest finds the row for a code, checks the record's length
 * against it and fills a RequestView with values, copies and pointers into the caller's memory.
 * walkPointed follows the addresses of such a view and copyPointed collects what it reports, so
 * both need that memory to be still alive.
 */
#include "wyciszak/protocol/request_table.h"

#include <algorithm>
#include <cstring>

#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/callconv.h"

namespace {

// Each record's fields, an array a record, from records.def.
#define WYC_RECORD(NAME, shown, leastSize) constexpr Field k##NAME##Fields[] = {
#define WYC_FIELD(name, offset, SHOWN) {#name, static_cast<uint16_t>(offset), Shown::SHOWN},
#define WYC_END(NAME) \
  }                   \
  ;
#include "wyciszak/protocol/records.def"

// The records in the order of RecordId.
template <std::size_t N>
constexpr RecordInfo record(const char* shown, std::size_t leastSize, const Field (&fields)[N]) {
  // The count comes from the array's own bound, so adding a field to the list needs no change
  // here. The casts leave room for a length up to 65535 and for 255 fields.
  return {shown, static_cast<uint16_t>(leastSize), fields, static_cast<uint8_t>(N)};
}
constexpr RecordInfo kRecords[] = {
#define WYC_RECORD(NAME, shown, leastSize) record(shown, leastSize, k##NAME##Fields),
#define WYC_FIELD(name, offset, SHOWN)
#define WYC_END(NAME)
#include "wyciszak/protocol/records.def"
};

// There is no range check: the id must be an enumerator, whose value is its position in
// records.def and so in kRecords.
constexpr const RecordInfo& recordOf(RecordId id) { return kRecords[static_cast<std::size_t>(id)]; }

constexpr bool NUMBER = false;
constexpr bool TEXT = true;

constexpr RequestInfo row(uint32_t code, const char* constant, const char* name, RecordId shape,
                          HostAnswer answer, bool textAnswer) {
  return {code,
          constant,
          name,
          shape,
          recordOf(shape).leastSize,
          recordOf(shape).fields,
          recordOf(shape).fieldCount,
          answer,
          textAnswer};
}

const RequestInfo kRequests[] = {
#define WYC_REQUEST(NAME, code, shown, RECORD, ANSWER, TEXT_ANSWER) \
  row(code, #NAME, shown, RecordId::RECORD, HostAnswer::ANSWER, TEXT_ANSWER),
#include "wyciszak/protocol/requests.def"
};

// Its code is 0, not the one looked up: for an unlisted code 77 a view keeps 77 in code while
// info->code reads 0.
const RequestInfo kUnknown = row(0, "", "", RecordId::NUMBERS, HostAnswer::NONE, NUMBER);

// Copies the first bytes of a record into a typed one, as many as both have.
template <typename Record>
void copyInto(Record& into, const uint8_t* from, std::size_t size) {
  // A longer record is cut off and a shorter one leaves the tail of into as it was. From a 30-byte
  // request, a RequestHeader takes the first 22 bytes.
  std::memcpy(static_cast<void*>(&into), from, std::min(size, sizeof into));
}

// What an address field other than TEXT points to: its record, and the member of a view that
// holds its copy (null without a view); no record for numbers and texts.
struct PointedPlace {
  const RecordInfo* record = nullptr;
  void* copy = nullptr;
  std::size_t copySize = 0;
};

template <typename Record>
PointedPlace placeOf(RecordId id, RequestView* view, Record RequestView::*copy) {
  return {&recordOf(id), view != nullptr ? static_cast<void*>(&(view->*copy)) : nullptr,
          sizeof(Record)};
}

PointedPlace pointedPlace(Shown shown, RequestView* view) {
  switch (shown) {
    // Both kinds share one record and one member; pointedShown keeps them apart for walkPointed's
    // rule on texts.
    case Shown::ITEM_DEFINITION:
    case Shown::ITEM_BUFFER:
      return placeOf(RecordId::ITEM_DEFINITION, view, &RequestView::item);
    case Shown::ITEM_REF:
      return placeOf(RecordId::ITEM_REF, view, &RequestView::ref);
    case Shown::ITEM_REQUEST:
      return placeOf(RecordId::ITEM_REQUEST, view, &RequestView::itemRequest);
    case Shown::ITEM_RECORD_A:
      return placeOf(RecordId::ITEM_RECORD_A, view, &RequestView::recordA);
    case Shown::ITEM_RECORD_B:
      return placeOf(RecordId::ITEM_RECORD_B, view, &RequestView::recordB);
    default:
      return {};
  }
}

}  // namespace

const RecordInfo& recordInfo(RecordId id) { return recordOf(id); }

const RequestInfo& requestInfo(uint32_t code) {
  // Searched in list order, so the first row wins if a code is listed twice.
  for (const RequestInfo& info : kRequests) {
    if (info.code == code) return info;
  }
  return kUnknown;
}

RequestRows requestRows() { return {kRequests, sizeof kRequests / sizeof kRequests[0]}; }

std::size_t widthOf(Shown shown) {
  switch (shown) {
    case Shown::U8:
      return 1;
    case Shown::U16:
      return 2;
    // The 32-bit numbers, and the addresses, which are stored as 32-bit words too. A kind of
    // another width needs its own case.
    default:
      return 4;
  }
}

bool isAddress(Shown shown) {
  switch (shown) {
    case Shown::U8:
    case Shown::U16:
    case Shown::U32:
    case Shown::I32:
    case Shown::HEX32:
      return false;
    // A kind not listed above counts as an address. A new record kind also needs a case in
    // pointedPlace, because walkPointed dereferences the record found there.
    default:
      return true;
  }
}

uint32_t readField(const void* record, const Field& field) {
  return loadUnsigned(static_cast<const uint8_t*>(record) + field.offset, widthOf(field.shown));
}

const RecordInfo* pointedRecord(Shown shown) { return pointedPlace(shown, nullptr).record; }

std::size_t pointedSize(Shown shown, const void* target) {
  switch (shown) {
    case Shown::ITEM_REF:
      return sizeof(ItemRef);
    case Shown::ITEM_REQUEST:
      return sizeof(ItemRequest);
    // Reads the length at target, which must not be null; decodeRequest tests for that first.
    default:
      return loadHalf(target);
  }
}

RequestView decodeRequest(const void* record) {
  RequestView view;
  view.info = &kUnknown;
  view.bytes = static_cast<const uint8_t*>(record);
  if (view.bytes == nullptr) return view;
  view.size = loadHalf(view.bytes);
  // Below 22 bytes even the code is not taken: code stays 0 and info stays kUnknown.
  if (view.size < sizeof(RequestHeader)) return view;
  copyInto(view.header, view.bytes, view.size);
  view.code = view.header.code;
  view.info = &requestInfo(view.code);
  view.complete = view.size >= view.info->leastSize;
  if (!view.complete) return view;
  // A column definition is copied whole and has no parameter words to read, so it leaves before
  // the reads below.
  if (view.info->record == RecordId::COLUMN) {
    copyInto(view.column, view.bytes, view.size);
    return view;
  }
  // The completeness test guards these reads, which end at byte 30, so the least size of a shape
  // other than COLUMN must be 30 or more.
  view.param1 = loadWord(view.bytes + offsetof(Request, param1));
  view.param2 = loadWord(view.bytes + offsetof(Request, param2));
  view.hasParam3 = view.size >= sizeof(RequestEx);
  if (view.hasParam3) view.param3 = loadWord(view.bytes + offsetof(RequestEx, param3));
  // The view has room for one text and one pointed record; a second such field in a shape would
  // replace the first.
  for (const Field& field : recordOf(view.info->record)) {
    const uint32_t address = readField(view.bytes, field);
    if (field.shown == Shown::TEXT) {
      view.text = fromWord<const char>(address);
      continue;
    }
    if (!isAddress(field.shown)) continue;
    view.pointedShown = field.shown;
    view.pointed = fromWord<uint8_t>(address);
    // The kind stays noted for a null address, while pointedSize 0 makes hasItem false.
    if (view.pointed == nullptr) continue;
    view.pointedSize = pointedSize(field.shown, view.pointed);
    const PointedPlace place = pointedPlace(field.shown, &view);
    if (place.copy != nullptr) {
      std::memcpy(place.copy, view.pointed, std::min(view.pointedSize, place.copySize));
    }
  }
  return view;
}

void walkPointed(const RequestView& view, PointedVisit visit, void* context) {
  if (!view.complete) return;
  int texts = 0;
  auto follow = [&](uint16_t offset, uint32_t address, bool inRecord, Shown shown, bool carried) {
    // An address that is not a carried text is still reported, with a null text and index -1.
    const char* text = carried ? fromWord<const char>(address) : nullptr;
    visit(context, {offset, address, inRecord, shown, carried ? texts++ : -1}, text);
  };
  for (const Field& field : recordOf(view.info->record)) {
    if (!isAddress(field.shown)) continue;
    const uint32_t address = readField(view.bytes, field);
    if (address == 0) continue;
    follow(field.offset, address, false, field.shown, field.shown == Shown::TEXT);
    if (field.shown == Shown::TEXT || view.pointed == nullptr) continue;
    const RecordInfo& pointed = *pointedRecord(field.shown);
    // The address of a too short record has been reported by now, but its fields are not read.
    if (view.pointedSize < pointed.leastSize) continue;
    // The text of an item definition that carries one in, not a buffer to be filled.
    const bool carried = field.shown == Shown::ITEM_DEFINITION &&
                         (view.item.definition.fieldMask & ITEM_FIELD_TEXT) != 0;
    // Goes one level deep: addresses inside the record are reported, but records behind them are
    // not opened.
    for (const Field& inner : pointed) {
      const uint32_t innerAddress = readField(view.pointed, inner);
      if (!isAddress(inner.shown) || innerAddress == 0) continue;
      follow(inner.offset, innerAddress, true, inner.shown, inner.shown == Shown::TEXT && carried);
    }
  }
}

PointedCopy copyPointed(const RequestView& view) {
  PointedCopy copy;
  if (view.complete && view.pointed != nullptr) {
    copy.record.assign(view.pointed, view.pointed + view.pointedSize);
  }
  // The lambda captures nothing, so that it converts to the plain function pointer; the copy
  // travels through context.
  walkPointed(
      view,
      [](void* context, const PointedCopy::Address& address, const char* text) {
        auto& into = *static_cast<PointedCopy*>(context);
        into.addresses.push_back(address);
        // Appended in the order walkPointed counts them, so address.text is the index here: 0 for
        // the first carried text.
        if (text != nullptr) into.texts.emplace_back(text);
      },
      &copy);
  return copy;
}
