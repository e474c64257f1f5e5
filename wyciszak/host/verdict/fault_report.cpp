/*
 * Words a fault as one line and picks the exit status for it, both from the row its kind has in
 * WYC_FAULT_KINDS. describeFault copies the row's words and has part replace each {name}, either
 * with a field of the report or with a phrase built by exceptionWords, threadPlaces or whenWords.
 * faultStatus takes the status from the same row, save for two cases of EXCEPTION. The report is
 * only read, so its fields must be filled in to suit the kind beforehand.
 */
#include "wyciszak/host/verdict/fault_report.h"

#include <cstdio>

#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/host/verdict/hex_word.h"

namespace {

// The code of a stack overflow, as Windows raises it.
constexpr uint32_t kStackOverflow = 0xC00000FD;

// An exception, and where it happened: in the host's operation, or at its place.
std::string exceptionWords(const FaultReport& fault) {
  std::string text = fault.code == kStackOverflow
                         ? "stack overflow (exception " + hexText(fault.code) + ")"
                         : "exception " + hexText(fault.code);
  // An operation under way takes the place of the address: where is then left out of the line.
  if (!fault.operation.empty()) {
    text += " in the host's " + fault.operation;
  } else {
    text += " at " + fault.where;
    if (fault.outsideModules && fault.inRequest && fault.thread == 0) {
      text += " in the call into " + fault.plugin;
    }
    if (fault.inHostCode) text += " in the host's own code (" + fault.plugin + " loaded)";
  }
  if (!fault.callSite.empty()) text += ", called at " + fault.callSite;
  return text;
}

// Where a thread left running started, and where it runs the plug-in's code.
std::string threadPlaces(const FaultReport& fault) {
  std::string text;
  // Serves as the next separator and as the record of whether anything was written. With both
  // places known the result is " (started at a.dll+0x10, in its code at a.dll+0x20)"; with neither
  // it is empty.
  const char* open = " (";
  if (!fault.threadStart.empty()) {
    text += open + ("started at " + fault.threadStart);
    open = ", ";
  }
  if (!fault.threadRunning.empty()) {
    text += open + ("in its code at " + fault.threadRunning);
    open = ", ";
  }
  if (open[0] == ',') text += ")";
  return text;
}

// The plug-in's own thread it happened on, or the request on the host's.
std::string whenWords(const FaultReport& fault) {
  // A thread of the plug-in's own takes precedence, so the request is not named even if one is
  // set.
  if (fault.thread != 0) {
    std::string text = " on thread " + hexWord(fault.thread, 4) + " of the plug-in";
    if (!fault.threadStart.empty()) text += ", started at " + fault.threadStart;
    return text;
  }
  // With no request to name, {when} vanishes together with its leading space.
  if (!fault.inRequest && !fault.afterRequest) return std::string();
  std::string text =
      (fault.inRequest ? " during request " : " after request ") + std::to_string(fault.request);
  if (fault.line != 0) text += " (line " + std::to_string(fault.line) + ")";
  return text;
}

// The part of the report a {name} in its words stands for; the name itself when it is none.
std::string part(const std::string& name, const FaultReport& fault) {
  if (name == "plugin") return fault.plugin;
  if (name == "code") return std::to_string(fault.code);
  if (name == "how") return fault.how;
  if (name == "where") return fault.where;
  if (name == "program") return fault.program;
  if (name == "exception") return exceptionWords(fault);
  if (name == "bytes") return std::to_string(fault.code) + (fault.code == 1 ? " byte" : " bytes");
  if (name == "seconds") {
    // Seconds to the millisecond, as --timeout takes them, without trailing zeros.
    std::string fraction = std::to_string(1000 + fault.timeoutMs % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // The 1000 added above keeps leading zeros: 2050 ms gives "1050", then "050", then "05", and
    // so "2.05". For 3000 ms the fraction is trimmed away and "3" remains.
    return std::to_string(fault.timeoutMs / 1000) + (fraction.empty() ? "" : "." + fraction);
  }
  if (name == "dllMain") return fault.how.empty() ? "" : " from its DllMain while " + fault.how;
  if (name == "thread" || name == "process")
    return hexWord(name == "thread" ? fault.thread : fault.code, 4);
  if (name == "threadPlaces") return threadPlaces(fault);
  if (name == "when") return whenWords(fault);
  // An unknown name keeps its braces and so stays visible in the report.
  return "{" + name + "}";
}

}  // namespace

#define WYC_FAULT_ROW(kind, status, noted, words) {FaultReport::kind, #kind, status, noted, words},
// Indexed by kind: the enum, this table and kFaultKindCount expand the same list, which keeps
// positions and count in step.
const FaultKind kFaultKinds[] = {WYC_FAULT_KINDS(WYC_FAULT_ROW)};
#undef WYC_FAULT_ROW

std::string describeFault(const FaultReport& fault) {
  // The unsigned cast lets one comparison keep both negative and too large kinds from indexing the
  // table.
  const std::string words =
      static_cast<uint32_t>(fault.kind) < kFaultKindCount ? kFaultKinds[fault.kind].words : "";
  std::string text;
  for (size_t at = 0; at < words.size();) {
    const size_t open = words.find('{', at);
    // A missing opening brace makes close npos as well, so the one test below covers both; an
    // unclosed brace is copied as it stands.
    const size_t close = open == std::string::npos ? open : words.find('}', open);
    if (close == std::string::npos) {
      text += words.substr(at);
      break;
    }
    text += words.substr(at, open - at);
    // The replacement is not scanned again, so braces in a file name stay as they are.
    text += part(words.substr(open + 1, close - open - 1), fault);
    at = close + 1;
  }
  return text;
}

int faultStatus(const FaultReport& fault) {
  if (fault.kind == FaultReport::EXCEPTION) {
    // Tested before the operation, so a stack overflow inside a host operation ends with 5 and not
    // 6. An exception that is neither gets its row's status, 4.
    if (fault.code == kStackOverflow) return EXIT_STACK_OVERFLOW;
    if (!fault.operation.empty()) return EXIT_BAD_HANDOVER;
  }
  return static_cast<uint32_t>(fault.kind) < kFaultKindCount ? kFaultKinds[fault.kind].status
                                                             : EXIT_PLUGIN_FAULT;
}

std::string faultPlace(const std::string& module, uint32_t base, uint32_t address) {
  // An address below base would wrap round in the unsigned subtraction. Otherwise base 0x10000000
  // and address 0x10001A2B in a.dll give "a.dll+0x1a2b".
  if (module.empty() || address < base) return hexWord(address, 8);
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(address - base));
  return module + offset;
}
