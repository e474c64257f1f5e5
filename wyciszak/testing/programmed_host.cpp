#include "wyciszak/testing/programmed_host.h"

#include <cstdlib>
#include <cstring>

#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/host_table.h"

// The operations of the table, each finding its host behind the object.
struct ProgrammedHostOperations {
  static ProgrammedHost& host(HostApi* self) { return *reinterpret_cast<ProgrammedHost*>(self); }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) { return ++host(self).calls, 0; }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t) { return ++host(self).calls, 0; }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
    ProgrammedHost& h = host(self);
    ++h.calls;
    Request request;
    std::memcpy(&request, record, sizeof(RequestHeader));
    const uint32_t code = request.header.code;
    if (request.header.size < sizeof(Request)) return h.sendAnswer;
    std::memcpy(&request, record, sizeof(Request));
    if (code == RQ_FIND_CONTACT) return h.contactRow;
    if (code == RQ_SHOW_NOTICE) {
      h.noticeLength = static_cast<uint32_t>(std::strlen(fromWord<const char>(request.param1)));
      ++h.notices;
    }
    return h.sendAnswer;
  }

  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t, const void* record) {
    return send(self, record);
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t, const char*) {
    ProgrammedHost& h = host(self);
    return ++h.calls, h.foundColumn;
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) { return ++host(self).calls, 0; }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t, uint32_t,
                                      CellValue* cell) {
    ProgrammedHost& h = host(self);
    ++h.calls;
    // A text read leaves the record alone.
    if (cell->kind != CELL_TEXT) {
      cell->value = table == TABLE_CONFIG ? h.configCell : h.contactCell;
    }
    return 1;
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t, uint32_t, uint32_t, CellValue*) {
    ProgrammedHost& h = host(self);
    return ++h.calls, h.sendAnswer;
  }

  static void* WYC_STDCALL startThread(HostApi* self, void*, uint32_t, ThreadRoutine, void*,
                                       uint32_t, uint32_t*) {
    return ++host(self).calls, nullptr;
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    ProgrammedHost& h = host(self);
    return ++h.calls, level <= h.highestLogLevel ? 1 : 0;
  }

  // A position nothing may call: its argument count is unknown, so the run stops here.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi*) {
    std::abort();
  }

  static const HostApiTable& table() {
    static const HostApiTable operations = makeHostTable<ProgrammedHostOperations>();
    return operations;
  }
};

ProgrammedHost::ProgrammedHost() : api{&ProgrammedHostOperations::table()} {}
