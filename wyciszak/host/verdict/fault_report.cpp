#include "wyciszak/host/verdict/fault_report.h"

#include <cstdio>

#include "wyciszak/host/text/text_escape.h"
#include "wyciszak/host/verdict/exit_status.h"

namespace {

// The code of a stack overflow, as Windows raises it.
constexpr uint32_t kStackOverflow = 0xC00000FD;

}  // namespace

std::string describeFault(const FaultReport& fault) {
  std::string text = fault.kind == FaultReport::HEAP_LEAK ? "plug-in leak: " : "plug-in fault: ";
  switch (fault.kind) {
    case FaultReport::EXCEPTION:
    case FaultReport::DLLMAIN:
      text += fault.code == kStackOverflow
                  ? "stack overflow (exception " + hexText(fault.code) + ")"
                  : "exception " + hexText(fault.code);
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
      if (fault.kind == FaultReport::DLLMAIN) {
        return text + " in the DllMain of " + fault.plugin + " while " + fault.how;
      }
      break;
    case FaultReport::ABORTED:
      text += fault.plugin + " aborted (abort, or std::terminate for an exception that left it)";
      break;
    case FaultReport::ENDED_PROCESS:
      text += fault.plugin + " ended the process with status " + std::to_string(fault.code) + " (" +
              fault.how + ")";
      break;
    case FaultReport::UNREADABLE_ANSWER:
      text += fault.plugin + " answered with a text the host cannot read, at " + fault.where;
      break;
    case FaultReport::ENDED_HOST_THREAD:
      text += fault.plugin + " ended the host's thread with status " + std::to_string(fault.code) +
              " (ExitThread or TerminateThread)";
      break;
    case FaultReport::THREAD_LEFT: {
      char thread[48];
      std::snprintf(thread, sizeof thread, " left its thread 0x%04lX",
                    static_cast<unsigned long>(fault.thread));
      text += fault.plugin + thread;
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
      return text + " running when it was unloaded " + fault.how;
    }
    case FaultReport::STATE_CHANGED:
      text += fault.plugin + " changed " + fault.how + " and did not restore it";
      break;
    case FaultReport::STACK_OFF:
      text += fault.plugin + " returned with the stack " + std::to_string(fault.code) +
              (fault.code == 1 ? " byte" : " bytes") +
              " off: `_IMessageProc@4` must be stdcall, `WYC_STDCALL`";
      break;
    case FaultReport::HOST_STACK_WRITTEN:
      text += fault.plugin +
              " wrote over the host's stack (the request's record or the frames that called it)";
      break;
    case FaultReport::TIMEOUT: {
      // Seconds to the millisecond, as --timeout takes them, without trailing zeros.
      std::string fraction = std::to_string(1000 + fault.timeoutMs % 1000).substr(1);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      text += fault.plugin + " did not return within " + std::to_string(fault.timeoutMs / 1000) +
              (fraction.empty() ? "" : "." + fraction) + " s";
      if (!fault.how.empty()) text += " from its DllMain while " + fault.how;
      break;
    }
    case FaultReport::HEAP_MISUSE:
    case FaultReport::HEAP_LEAK:
      text += fault.plugin + " " + fault.how;
      break;
    case FaultReport::REACHED_HOST:
      text += fault.plugin + " reached for the host's own process: " + fault.how;
      break;
    case FaultReport::WROTE_HOST:
      text += fault.plugin + " " + fault.how;
      break;
    case FaultReport::PROCESS_LEFT: {
      char process[48];
      std::snprintf(process, sizeof process, " left its process 0x%04lX (",
                    static_cast<unsigned long>(fault.code));
      return text + fault.plugin + process + fault.program + ") running when it was unloaded " +
             fault.how;
    }
  }
  if (fault.thread != 0) {
    char thread[48];
    std::snprintf(thread, sizeof thread, " on thread 0x%04lX of the plug-in",
                  static_cast<unsigned long>(fault.thread));
    text += thread;
    if (!fault.threadStart.empty()) text += ", started at " + fault.threadStart;
    return text;
  }
  if (fault.inRequest || fault.afterRequest) {
    text +=
        (fault.inRequest ? " during request " : " after request ") + std::to_string(fault.request);
    if (fault.line != 0) text += " (line " + std::to_string(fault.line) + ")";
  }
  return text;
}

int faultStatus(const FaultReport& fault) {
  switch (fault.kind) {
    case FaultReport::EXCEPTION:
      if (fault.code == kStackOverflow) return EXIT_STACK_OVERFLOW;
      return fault.operation.empty() ? EXIT_PLUGIN_FAULT : EXIT_BAD_HANDOVER;
    case FaultReport::ABORTED:
      return EXIT_PLUGIN_ABORTED;
    case FaultReport::ENDED_PROCESS:
      return EXIT_PLUGIN_ENDED_PROCESS;
    case FaultReport::UNREADABLE_ANSWER:
      return EXIT_BAD_HANDOVER;
    case FaultReport::DLLMAIN:
      return EXIT_DLLMAIN_FAULT;
    case FaultReport::TIMEOUT:
      return EXIT_TIMEOUT;
    case FaultReport::ENDED_HOST_THREAD:
    case FaultReport::REACHED_HOST:
      return EXIT_PLUGIN_ENDED_PROCESS;
    case FaultReport::THREAD_LEFT:
    case FaultReport::STATE_CHANGED:
    case FaultReport::STACK_OFF:
    case FaultReport::HOST_STACK_WRITTEN:
    case FaultReport::WROTE_HOST:
    case FaultReport::PROCESS_LEFT:
      return EXIT_PLUGIN_FAULT;
    case FaultReport::HEAP_MISUSE:
      return EXIT_HEAP_MISUSE;
    case FaultReport::HEAP_LEAK:
      return EXIT_HEAP_LEAK;
  }
  return EXIT_PLUGIN_FAULT;
}

std::string faultPlace(const std::string& module, uint32_t base, uint32_t address) {
  char offset[16];
  if (module.empty() || address < base) {
    std::snprintf(offset, sizeof offset, "0x%08lX", static_cast<unsigned long>(address));
    return offset;
  }
  std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(address - base));
  return module + offset;
}
