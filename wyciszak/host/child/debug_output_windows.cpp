/*
 * Collects debug text by two paths into the one collector, gLines: routed imports land in the two
 * hooks, which add the text directly, while a raised exception is read by a vectored handler. The
 * hooks use gLines as they find it, so watchDebugOutput has to run before routeDebugOutput. Each
 * text is added inside an OperationScope that holds the address it came from.
 */
#include "wyciszak/host/child/debug_output_windows.h"

#include <cstring>
#include <iostream>
#include <string>

#include "wyciszak/host/child/import_routes_windows.h"
#include "wyciszak/host/messenger/debug_output.h"
#include "wyciszak/host/messenger/operation_scope.h"

namespace {

// The exception OutputDebugStringA raises: its parameters the text's length with its
// terminator, and its address.
constexpr DWORD kDebugPrint = 0x40010006;

PluginOutputLines* gLines = nullptr;

void WINAPI hostDebugOutputA(const char* text) {
  OperationScope scope("OutputDebugString", __builtin_return_address(0));
  if (text != nullptr) gLines->add(text);
}

void WINAPI hostDebugOutputW(const wchar_t* text) {
  OperationScope scope("OutputDebugString", __builtin_return_address(0));
  if (text == nullptr) return;
  // In the code page the plug-in's other texts come in.
  const int length = WideCharToMultiByte(1250, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length counts the terminator, as the source length is -1: L"ab" gives 3, and c_str() below
  // drops the extra zero. A failed conversion gives 0; the single zero byte then adds an empty
  // text.
  std::string converted(length > 0 ? static_cast<size_t>(length) : 1, '\0');
  WideCharToMultiByte(1250, 0, text, -1, &converted[0], length, nullptr, nullptr);
  gLines->add(converted.c_str());
}

LONG WINAPI onRaisedOutput(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode != kDebugPrint || record.NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
  const auto length = static_cast<size_t>(record.ExceptionInformation[0]);
  // Raised by OutputDebugStringA, which has read the text whole; raised by anyone else, what
  // cannot be read is not shown.
  if (text != nullptr && length != 0 && !IsBadReadPtr(text, length)) {
    OperationScope scope("OutputDebugString", record.ExceptionAddress);
    // Stops at the terminator that the length includes: "ab" raised with length 3 adds two
    // characters. Text without a terminator ends at length.
    gLines->add(std::string_view(text, strnlen(text, length)));
  }
  // The search goes on even when the text was taken, so the handler of whoever raised the
  // exception still gets it.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void watchDebugOutput() {
  gLines = new PluginOutputLines(std::cout, "debug output");
  AddVectoredExceptionHandler(1, &onRaisedOutput);
}

void routeDebugOutput(HMODULE module) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto hook = [](auto function) { return reinterpret_cast<void*>(function); };
  const ImportRoute routes[] = {
      {exportedBy(kernel, "OutputDebugStringA"), hook(&hostDebugOutputA)},
      {exportedBy(kernel, "OutputDebugStringW"), hook(&hostDebugOutputW)},
  };
  routeImports(module, routes, sizeof routes / sizeof *routes);
}

void debugOutputCallEnded() {
  if (gLines != nullptr) gLines->callEnded();
}

void journalDebugOutput(JournalWriter* journal) {
  if (gLines != nullptr) gLines->setJournal(journal, 0);
}
