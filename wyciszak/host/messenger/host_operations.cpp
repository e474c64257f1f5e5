// The operation table the plug-in calls: each operation's ABI trampoline, run in its scope and
// guarded, that finds its host and answers; the failures that end the run from inside one.
#include "wyciszak/host/messenger/host_operations.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/operation_scope.h"
#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/protocol/host_table.h"

// The table's operations: each finds its host behind the object it is called on.
struct HostSide::Operations {
  // Steps back from the HostApi the plug-in holds to the Object around it. This works because
  // HostApi is the first thing in Object, so both share one address; a member put before it would
  // break each operation.
  static HostSide& host(HostApi* self) { return *reinterpret_cast<Object*>(self)->owner; }

  // Runs an operation's body inside its scope. Nothing thrown may reach the plug-in, whose code
  // has no unwind tables: running out of memory, or any other failure of the host's own code,
  // ends the run, said as what it is. Inlined into each operation, so
  // that the return address is the plug-in's call site and the function its name.
  template <typename Body>
  [[gnu::always_inline]] static inline auto guarded(
      HostApi* self, Body body, const char* operation = __builtin_FUNCTION()) noexcept
      -> decltype(body(host(self))) {
    // Opened before the host is looked up, so the lookup and the whole body run inside the scope.
    const OperationScope scope(operation, __builtin_return_address(0));
    HostSide& h = host(self);
    try {
      return body(h);
    } catch (const std::bad_alloc&) {
      // This handler has to come first, since bad_alloc is itself a std::exception. endRun leaves
      // through std::exit, so neither handler needs to produce an answer.
      h.endRun("out of memory");
    } catch (const std::exception& failure) {
      h.endRun(std::string("the host's ") + operation + " failed: " + failure.what());
    }
  }

  static uint32_t WYC_STDCALL defaultTarget(HostApi* self) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->plain(POS_DEFAULT_TARGET);
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "defaultTarget -> " << HOST_DEFAULT_TARGET << '\n';
      }
      return HOST_DEFAULT_TARGET;
    });
  }

  static uint32_t WYC_STDCALL setStatus(HostApi* self, uint32_t status) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->plain(POS_SET_STATUS, status);
      // Counted with or without a trace. The status itself is not kept here, and the answer is 0
      // whatever it was.
      ++h.statusCalls_;
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "setStatus " << status << " -> 0\n";
      return 0;
    });
  }

  static uint32_t WYC_STDCALL send(HostApi* self, const void* record) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "send\n";
      // No journal call here, because answerSend journals the request itself once it is decoded.
      // The position tells it which operation was called, and 0 fills the target that send does
      // not have.
      return h.answerSend(record, POS_SEND, 0);
    });
  }

  static uint32_t WYC_STDCALL sendTo(HostApi* self, uint32_t target, const void* record) {
    return guarded(self, [&](HostSide& h) {
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "sendTo target " << target << '\n';
      return h.answerSend(record, POS_SEND_TO, target);
    });
  }

  static uint32_t WYC_STDCALL findColumn(HostApi* self, uint32_t table, const char* name) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->findColumn(table, name);
      // Only the low byte of table selects the table, so 0x102 searches table 2, while the journal
      // above gets the full word. A null name answers NO_COLUMN without a search.
      const uint32_t column =
          name != nullptr ? h.tables_.findColumn(table & 0xFF, name) : NO_COLUMN;
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "findColumn table " << (table & 0xFF) << ", name "
               << quoteText(name) << " -> " << column << '\n';
      }
      return column;
    });
  }

  static uint32_t WYC_STDCALL processPending(HostApi* self) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->plain(POS_PROCESS_PENDING);
      if (h.trace_) h.out_ << TRANSCRIPT_INDENT << "processPending -> 0\n";
      return 0;
    });
  }

  static uint32_t WYC_STDCALL getCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->cell(POS_GET_CELL, table, row, column, value);
      // Changes the captured parameter itself, so the trace and the lookup below see only the low
      // byte. The journal call has to stay above this line to record the word as passed.
      table &= 0xFF;
      auto* bytes = reinterpret_cast<uint8_t*>(value);
      // Traced before the read because readCell may overwrite the record: for a text cell without
      // a buffer, its value word becomes the address of the host's copy.
      if (h.trace_) traceCell(h.out_, "getCell", table, row, column, bytes, false);
      const uint32_t answer = bytes != nullptr ? h.readCell(table, row, column, bytes) : 0;
      if (h.trace_) traceCellAnswer(h.out_, answer, bytes);
      return answer;
    });
  }

  static uint32_t WYC_STDCALL setCell(HostApi* self, uint32_t table, uint32_t row, uint32_t column,
                                      CellValue* value) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->cell(POS_SET_CELL, table, row, column, value);
      table &= 0xFF;
      auto* bytes = reinterpret_cast<uint8_t*>(value);
      if (h.trace_) traceCell(h.out_, "setCell", table, row, column, bytes, true);
      // A null record answers 0 and changes nothing. For a text cell writeCell makes its own copy,
      // so the plug-in's text need not outlive the call.
      const uint32_t answer = bytes != nullptr ? h.writeCell(table, row, column, bytes) : 0;
      if (h.trace_) h.out_ << TRANSCRIPT_FIELD_INDENT << "-> " << answer << '\n';
      return answer;
    });
  }

  static void* WYC_STDCALL startThread(HostApi* self, void* security, uint32_t stackSize,
                                       ThreadRoutine routine, void* argument,
                                       uint32_t creationFlags, uint32_t* threadId) {
    return guarded(self, [&](HostSide& h) {
      void* thread =
          h.threadStarter_ != nullptr
              ? h.threadStarter_(security, stackSize, routine, argument, creationFlags, threadId)
              : nullptr;
      // Journaled after the starter has run, unlike in the other operations, because the last word
      // records whether a thread came of it.
      if (h.journal_ != nullptr) {
        h.journal_->plain(POS_START_THREAD, stackSize, creationFlags, thread != nullptr ? 1 : 0);
      }
      if (h.trace_) {
        h.out_ << TRANSCRIPT_INDENT << "startThread stackSize " << stackSize << ", creationFlags "
               << creationFlags << " -> " << (thread != nullptr ? "a thread" : "null") << '\n';
      }
      return thread;
    });
  }

  static uint32_t WYC_STDCALL logLevelEnabled(HostApi* self, uint32_t level) {
    return guarded(self, [&](HostSide& h) {
      if (h.journal_ != nullptr) h.journal_->plain(POS_LOG_LEVEL_ENABLED, level);
      // Only disabled levels are stored, so a level nobody has mentioned is enabled: with just 3
      // in the set, level 3 answers 0 and level 4 answers 1.
      const uint32_t answer = h.disabledLogLevels_.count(level) == 0 ? 1 : 0;
      if (h.trace_)
        h.out_ << TRANSCRIPT_INDENT << "logLevelEnabled " << level << " -> " << answer << '\n';
      return answer;
    });
  }

  // A position the host does not offer: its arguments are unknown, so it must not return.
  template <int Position>
  static uint32_t WYC_STDCALL trap(HostApi* self) {
    HostSide& h = host(self);
    if (h.journal_ != nullptr) h.journal_->plain(static_cast<uint8_t>(Position));
    // Under stdcall the called function removes its own arguments, and this one declares only
    // self. If the plug-in had pushed two more words, returning would leave its stack 8 bytes off.
    h.unoffered(Position);
  }

  // Built on the first call and shared by all hosts. It can be shared because it holds no host's
  // state: each operation finds its host through self.
  static const HostApiTable& table() {
    static const HostApiTable operations = makeHostTable<Operations>();
    return operations;
  }
};

// The object keeps the address of this HostSide, so the host must stay where it was built for as
// long as the plug-in may call it.
HostSide::HostSide(std::ostream& out, std::ostream& err, bool trace)
    : object_{HostApi{&Operations::table()}, this}, out_(out), err_(err), trace_(trace) {}

void HostSide::enableLogLevel(uint32_t level, bool enabled) {
  if (enabled) {
    disabledLogLevels_.erase(level);
  } else {
    disabledLogLevels_.insert(level);
  }
}

// Drops what the plug-in added, its items and columns, so that a fresh load does not meet them.
// Scenario answers and disabled log levels stay. Item pointers taken earlier are invalid
// afterwards.
void HostSide::forgetPlugin() {
  items_ = ItemTree();
  tables_.forgetPluginColumns();
}

void HostSide::unoffered(uint32_t position) {
  out_ << TRANSCRIPT_INDENT << "the plug-in called host table position " << position
       << ", which this host does not offer; stopping\n";
  // Flushed by hand because std::exit destroys no automatic objects, so a stream living in one
  // would lose its buffered text.
  out_.flush();
  err_ << "wyciszak-host: the plug-in called host table position " << position
       << ", which this host does not offer\n";
  err_.flush();
  // A hook that is set gets to end the run first; without one, or if it returns, std::exit below
  // ends it with the same code.
  if (gOperationWatch.endRun != nullptr) gOperationWatch.endRun(EXIT_UNOFFERED_POSITION);
  std::exit(EXIT_UNOFFERED_POSITION);
}

// Ends the run with EXIT_FAILED, without consulting the watch's hook. The reason goes to err only,
// after the transcript so far has been flushed.
void HostSide::endRun(const std::string& failure) {
  out_.flush();
  err_ << "wyciszak-host: " << failure << '\n';
  err_.flush();
  std::exit(EXIT_FAILED);
}
