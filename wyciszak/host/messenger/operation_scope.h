// Each host operation the plug-in calls runs inside a scope that tells the platform its name and
// the plug-in's call site, for a report when the operation faults on what the plug-in passed,
// and lets the platform hold the host's one lock around it, so that operations called from
// several threads run one at a time and write whole transcript lines.
#pragma once

/// What the platform does as an operation starts and ends; null members do nothing.
struct OperationWatch {
  void (*enter)(const char* operation, const void* caller) = nullptr;
  void (*leave)() = nullptr;
  void (*waitForInput)() = nullptr;
  void (*inputCame)() = nullptr;
  /// Ends the run with a status instead of the process's own exit (where an observer waits
  /// for the run's own end); never returns.
  void (*endRun)(int status) = nullptr;
};

/// The watch in force; set once, before the plug-in is loaded.
extern OperationWatch gOperationWatch;

/// One host operation under way on this thread.
class OperationScope {
 public:
  /// Entered by operation, called from caller (an address in the plug-in's code).
  OperationScope(const char* operation, const void* caller) {
    if (gOperationWatch.enter != nullptr) gOperationWatch.enter(operation, caller);
  }
  ~OperationScope() {
    if (gOperationWatch.leave != nullptr) gOperationWatch.leave();
  }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

/// The host waiting for a line typed at the prompt, with nothing of its own under way: the
/// plug-in's threads may call the host meanwhile, and an interrupt may stop the plug-in.
class InputWait {
 public:
  InputWait() {
    if (gOperationWatch.waitForInput != nullptr) gOperationWatch.waitForInput();
  }
  ~InputWait() {
    if (gOperationWatch.inputCame != nullptr) gOperationWatch.inputCame();
  }
  InputWait(const InputWait&) = delete;
  InputWait& operator=(const InputWait&) = delete;
};
