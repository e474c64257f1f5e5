// A plug-in that calls every public operation of the support library, in each of its forms
// (the string flavour of the extended parameters aside: it needs the C++ runtime), so that
// what the library brings into a plug-in DLL is all here to be checked: its size, its imports,
// its tables, and what a host that loads and unloads it many times sees. Played in the emulated
// host (support_plugin.txt), its transcript shows what each operation did.
#include "test_requests.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/ext_param.h"
#include "wyciszak/support/format.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/item_fields.h"
#include "wyciszak/support/items.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"
#include "wyciszak/support/thread_wait.h"

namespace {

constexpr uint32_t COL_TEST = 4242;
constexpr uint32_t kRow = 3;

uint32_t WYC_STDCALL worker(void*) { return 0; }

// The list forms, as a plug-in's own variadic function passes its values on.
void passValuesOn(HostApi& api, char* out, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  formatTextV(out, capacity, format, args);
  api.writeLogV(LOG_DEFAULT_LEVEL, format, again);
  va_end(again);
  va_end(args);
}

// Sending and logging, on the object and through gHostApi.
void sendAndLog(HostApi& api) {
  Request record;
  initRequest(record, RQ_234, 1, 2);
  api.sendRequest(RQ_234, 1, 2);
  sendRequest(RQ_234, 1, 2);
  api.sendRequestWords(RQ_234, 1, 2, 3, 4);
  sendRequestWords(RQ_234, 1, 2, 3, 4);
  api.sendRequestTo(RQ_234, 0, 1, 2);
  sendRequestTo(RQ_234, 7, 1, 2);
  api.sendRecord(&record);
  sendRecord(&record);
  sendRecordTo(7, &record);
  sendRequest234(1, 2, 3);
  sendRequest246(2, 3);
  processHostPending();
  api.writeLog("score=%.1f rank=%g ratio=%e", 1.5, 0.25, 1e-3);
  writeLog("%s: %d %lu %lld %zu %p", "values", -1, 2UL, 3LL, sizeof api,
           static_cast<void*>(nullptr));
  api.writeLogAt(LOG_DEFAULT_LEVEL, "at %08.3f", -3.14159);
  writeLogAt(LOG_DEFAULT_LEVEL, "at %G", 1e-10);
  logLastError();
  notHandled();
}

// Cells and columns: every table through the object, the shortcuts through gHostApi.
void cells(HostApi& api) {
  char text[32];
  api.getCellInt(TABLE_CONTACTS, kRow, COL_TEST);
  api.setCellInt(TABLE_CONTACTS, kRow, COL_TEST, 1, 1);
  api.getCellText(TABLE_CONTACTS, kRow, COL_TEST, text, sizeof text);
  api.setCellText(TABLE_CONTACTS, kRow, COL_TEST, "text");
  api.getCellInt64(TABLE_CONTACTS, kRow, COL_TEST);
  api.setCellInt64(TABLE_CONTACTS, kRow, COL_TEST, 1, 2, 3, 4);
  api.getCellIntByName(TABLE_CONFIG, 0, "name");
  api.setCellIntByName(TABLE_CONFIG, 0, "name", 1, 1);
  api.getCellTextByName(TABLE_CONFIG, 0, "name", text, sizeof text);
  api.setCellTextByName(TABLE_CONFIG, 0, "name", "text");
  api.getCellInt64ByName(TABLE_CONFIG, 0, "name");
  api.setCellInt64ByName(TABLE_CONFIG, 0, "name", 1, 2, 3, 4);
  api.defineColumn(TABLE_CONFIG, COL_TEST, 0, 0, 0);
  defineColumn(TABLE_CONTACTS, COL_TEST, 0, 0, 0);
  getConfigInt(COL_TEST);
  setConfigInt(COL_TEST, 1, 1);
  getConfigText(COL_TEST, text, sizeof text);
  setConfigText(COL_TEST, "text");
  getContactInt(kRow, COL_TEST);
  setContactInt(kRow, COL_TEST, 1, 1);
  getContactText(kRow, COL_TEST, text, sizeof text);
  setContactText(kRow, COL_TEST, "text");
  getContactInt64(kRow, COL_TEST);
  setContactInt64(kRow, COL_TEST, 1, 2, 3, 4);
}

// Items and their fields, on item 9, which the first call adds bound to the configuration
// column the cells defined: what each call reads or changes shows in the emulated host.
void items(HostApi& api) {
  const ItemRef ref(PLACE_SETTINGS, 9, ITEM_NO_CONTACT);
  char text[32];
  api.addBasicItemFull(PLACE_SETTINGS, 9, 7, 0, "item", COL_TEST, 0, 0, 0, 0);
  addBasicItemFull(PLACE_SETTINGS, 9, 0, 0, "item", 0);
  addBasicItem(PLACE_SETTINGS, 9, 0, "item", 0);
  addItem(PLACE_SETTINGS, 9, 0, "item", COL_TEST);
  addItemFull(PLACE_SETTINGS, 9, 0, 0, "item", COL_TEST);
  addGroup(PLACE_SETTINGS, 8, 0, "group", 0);
  addGroupFull(PLACE_SETTINGS, 8, 0, 0, "group", 0);
  getItemExtraA(PLACE_SETTINGS, 9);
  getItemStatus(ref);
  getItemExtraB(ref);
  setItemStatus(ref, 1, 1);
  setItemStatus(PLACE_SETTINGS, 9, 1, 1);
  setItemText(ref, "text");
  setItemText(PLACE_SETTINGS, 9, "text");
  setItemValue(ref, "value");
  getItemValue(ref, text, sizeof text);
  ItemDefinition definition;
  getItemFields(&initItemFieldQuery(definition, ref, 1));
  setItemFields(&initItemStatusFields(definition, ref, 1, 1));
  setItemFields(&initItemTextFields(definition, ref, "text", 0));
  ItemRequest request;
  sendItemRequest(&initItemRequest(request, ref, 18, 1, 2));
  queryItem(ref);
  sendItemRef(ref);
  sendItemRecordA(PLACE_SETTINGS, 9, int32_t{2});
  sendItemRecordA(PLACE_SETTINGS, 9, 1u, 2u, 3u);
  sendItemRecordA(PLACE_SETTINGS, 9, 1u, 2u);
  sendItemRecordB(ref, 1, 2, 3);
  sendItemRecordB(ref, 1);
  ItemRecordA recordA;
  ItemRecordB recordB;
  initBlankItemRecordA(recordA);
  initItemRecordA(recordA, ref, 1, 2, 3, 4);
  initBlankItemRecordB(recordB);
  initItemRecordB(recordB, ref, 1, 2, 3, 4);
  setContactValue(true, kRow, COL_TEST, "value");
  setContactValue(false, kRow, COL_TEST, "value");
  getContactValue(true, kRow, COL_TEST);
  getContactValue(false, kRow, COL_TEST);
}

// The extended parameters' buffer flavour, the formatter itself, and the worker thread.
void theRest(HostApi& api) {
  char text[64] =
      "\x1a"
      "a=1";
  char value[16];
  getExtParam(text, "a", value, sizeof value);
  setExtParam(text, "b", "2", text, sizeof text);
  extParamFits(sizeof text, 4, 1, 1);
  char line[32];
  formatText(line, sizeof line, "%.3f|%s", 2.5, value);
  passValuesOn(api, line, sizeof line, "%e|%s", 2.5, value);
  api.runThreadAndWait(nullptr, 0, &worker, nullptr, 0, nullptr);
}

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  if (request->size < sizeof(Request)) return 0;
  const Request* full = reinterpret_cast<const Request*>(request);
  switch (uint32_t{request->code}) {
    case RQ_START:
      gHostApi = fromWord<HostApi>(full->param1);
      return 1;
    case RQ_TEST_CALL_ALL:
      if (gHostApi == nullptr) return 0;
      sendAndLog(*gHostApi);
      cells(*gHostApi);
      items(*gHostApi);
      theRest(*gHostApi);
      return 1;
    default:
      return 0;
  }
}
