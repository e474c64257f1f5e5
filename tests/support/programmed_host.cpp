/*
 * Stands in for a host behind a table of function pointers, so that code under test can call it
 * and find scripted answers. The constructor points api at one table shared by all instances,
 * while the answers and counters live in each ProgrammedHost. Operations given a function here
 * count the call, then return a fixed value or one held in the instance; the other positions
 * abort.
 */
#include "programmed_host.h"

#include <cstdlib>
#include <cstring>

#include "support/cells.h"

namespace {

// The cast holds only while the HostApi lies at the very start of a ProgrammedHost, so that both
// have one address.
ProgrammedHost& host(HostApi* self) { return *reinterpret_cast<ProgrammedHost*>(self); }

uint32_t WYC_STDCALL defaultTarget(HostApi* self) { return ++host(self).calls, 0; }

uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t) { return ++host(self).calls, 0; }

uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
  ProgrammedHost& h = host(self);
  ++h.calls;
  Request request;
  // Only the header is copied until its size shows that a whole Request is there; a shorter record
  // gets sendAnswer and is read no further.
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

uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t, const void* record) {
  return send(self, record);
}

uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t, const char*) {
  return ++host(self).calls, 0;
}

uint32_t WYC_STDCALL processPending(HostApi* self) { return ++host(self).calls, 0; }

uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t, uint32_t,
                             CellValue* cell) {
  ProgrammedHost& h = host(self);
  ++h.calls;
  // A text cell is left as the caller passed it, yet the answer is still 1.
  if (cell->kind != CELL_TEXT) cell->value = table == TABLE_CONFIG ? h.configCell : h.contactCell;
  return 1;
}

uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t, uint32_t, uint32_t, CellValue*) {
  return ++host(self).calls, 0;
}

void* WYC_STDCALL startThread(HostApi* self, void*, uint32_t, ThreadRoutine, void*, uint32_t,
                              uint32_t*) {
  return ++host(self).calls, nullptr;
}

uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t) { return ++host(self).calls, 1; }

// A position nothing may call: its argument count is unknown, so the run stops here.
uint32_t WYC_STDCALL unused(HostApi*) { std::abort(); }

const HostApiTable& table() {
  static const HostApiTable operations = [] {
    HostApiTable t;
    void** slots = reinterpret_cast<void**>(&t);
    // Filling every position first means that one not assigned below aborts instead of jumping
    // through an indeterminate pointer.
    for (uint32_t i = 0; i < HOST_TABLE_POSITIONS; ++i) slots[i] = reinterpret_cast<void*>(&unused);
    t.defaultTarget = &defaultTarget;
    t.setStatus = &setStatus;
    t.send = &send;
    t.sendTo = &sendTo;
    t.findColumn = &findColumn;
    t.processPending = &processPending;
    t.getCell = &getCell;
    t.setCell = &setCell;
    t.startThread = &startThread;
    t.logLevelEnabled = &logLevelEnabled;
    return t;
  }();
  return operations;
}

}  // namespace

ProgrammedHost::ProgrammedHost() : api{&table()} {}
