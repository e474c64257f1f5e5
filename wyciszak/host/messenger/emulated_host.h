// The emulated host: hands a plug-in its HostApi, runs the start sequence, plays scenario
// commands and stops, writing a transcript of all it sees.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "wyciszak/host/messenger/host_operations.h"
#include "wyciszak/host/scenario/language.h"
#include "wyciszak/protocol/host_api.h"

/// The plug-in's export, as the host calls it.
using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader* request);

/// Unloads the plug-in and loads the same file again, saying so in the transcript: answers
/// the new export, or null with the reason in problem. Set by whoever loaded the plug-in.
using PluginReloader = std::function<MessageProc(std::string& problem)>;

/// What the host asks of the plug-in's process beyond its calls: the plug-in's heap allocations
/// and their failure, and the process's resources. Set by whoever loaded the plug-in; a command
/// that needs a part left empty cannot be played.
struct ProcessProbe {
  std::function<uint64_t()> allocations;         ///< asked for so far
  std::function<void(uint64_t)> failAllocation;  ///< the n-th from now on fails; 0 none
  std::function<std::string()> resources;        ///< "handles 7, threads 1, heap blocks 0 ..."
};

/// One host and the plug-in it runs.
class EmulatedHost {
 public:
  /// A host for the plug-in behind proc, writing its transcript to out and the scenario's
  /// errors to err. With trace, every call the plug-in makes is shown field by field.
  EmulatedHost(MessageProc proc, std::ostream& out, std::ostream& err, bool trace);
  EmulatedHost(const EmulatedHost&) = delete;
  EmulatedHost& operator=(const EmulatedHost&) = delete;

  /// Lets startThread create threads; without one it answers null.
  void setThreadStarter(ThreadStarter starter) { side_.setThreadStarter(starter); }
  /// Lets reload load the plug-in again; without one reload cannot be played.
  void setReloader(PluginReloader reloader) { reloader_ = std::move(reloader); }
  /// Lets fail, allocations and resources reach the plug-in's process.
  void setProcessProbe(ProcessProbe probe) { probe_ = std::move(probe); }
  /// Tells journal of each command played, each answer of the plug-in's, what each probe of
  /// its process found and why a reload failed, and the host's side of each operation it calls
  /// (host/messenger/journal.h).
  void setJournal(JournalWriter* journal) {
    journal_ = journal;
    side_.setJournal(journal);
  }
  /// Called with each command's line before it is played.
  void setCommandGate(std::function<void(unsigned line)> gate) { commandGate_ = std::move(gate); }
  /// Where the text of an answer shown as one is read: by default at the answer's address.
  /// Answers the text, or null where the answer is shown as a number.
  using AnswerTexts = std::function<const char*(uint32_t code, uint32_t answer)>;
  void setAnswerTexts(AnswerTexts texts) { answerTexts_ = std::move(texts); }
  /// The text an answer of the plug-in's is shown as, read where it points; null for a number.
  const char* answerText(uint32_t code, uint32_t answer) const;

  /// The object handed to the plug-in with request 20001.
  HostApi* api() { return side_.api(); }

  /// Where the plug-in's module lies in memory, end excluded. Once it is known, an answer is
  /// read as a text only when the text lies wholly inside; before, every text answer is.
  void setPluginImage(uint32_t begin, uint32_t end) { imageBegin_ = begin, imageEnd_ = end; }
  /// An answer of the plug-in as the transcript shows it: a quoted text for a text inside the
  /// plug-in's module (null for 0), else the number, said to be no text where one was due.
  std::string showAnswer(uint32_t code, uint32_t answer) const;

  /// The call into the plug-in under way, for a report when it faults.
  struct Call {
    bool active = false;
    uint32_t code = 0;
    unsigned line = 0;  ///< the scenario line being played; 0 outside the scenario
  };
  /// The call under way, or the last one once it has returned (active false).
  const Call& currentCall() const { return call_; }

  /// The identification queries, then 20001, 21001 and 22000.
  void start();
  /// The heading of the scenario part of the transcript.
  void beginScenario();
  /// Plays one command, shown with its line first; false after reporting it to err when it
  /// cannot be played.
  bool playCommand(const Command& command, const std::string& file);
  /// Request 20002; nothing when a reload left no plug-in loaded.
  void stop();

  /// Delivers one request with two parameters; answers the plug-in's answer.
  uint32_t deliver(uint32_t code, uint32_t param1, uint32_t param2);
  /// Delivers a request whose record holds only its first bytes (SHORT_REQUEST_MIN to
  /// SHORT_REQUEST_MAX, its size field saying so) and ends where an unreadable page starts.
  uint32_t deliverShort(uint32_t code, uint32_t bytes);
  /// Delivers one chat message (request 20100) and reports whether the host shows it.
  bool deliverMessage(uint32_t network, const std::string& sender, uint32_t kind,
                      const std::string& text);

  /// The host's side of the operation table, which the plug-in calls.
  HostSide& side() { return side_; }
  const HostTables& tables() const { return side_.tables(); }
  HostTables& tables() { return side_.tables(); }
  const ItemTree& items() const { return side_.items(); }
  /// setStatus calls during the request being delivered.
  unsigned statusCalls() const { return side_.statusCalls(); }

 private:
  bool play(const Command& command, std::string& problem);
  void startSequence();
  void stopRequest();
  bool reload(std::string& problem);
  bool restart(std::string& problem);
  void probe(const Command& command, std::string& problem);
  uint32_t rowOf(const std::string& name) const;
  void setOption(const Command& command, const Item& item, uint32_t row);
  void setItem(const Command& command, std::string& problem);
  std::string nearestItems(const Command& command) const;
  std::string unshownNear(uint32_t place) const;

  HostSide side_;
  MessageProc proc_;
  std::ostream& out_;
  std::ostream& err_;
  PluginReloader reloader_;
  ProcessProbe probe_;
  JournalWriter* journal_ = nullptr;
  std::function<void(unsigned)> commandGate_;
  AnswerTexts answerTexts_;
  uint32_t imageBegin_ = 0;
  uint32_t imageEnd_ = 0;
  Call call_;
  std::vector<std::pair<std::string, uint32_t>> contactRows_;  // scenario name, row
  std::string quoted_;  // a message's sender and text as its line shows them
};

/// True when a zero-terminated text starts at address and ends before end, at or after begin.
bool textWithin(uint32_t address, uint32_t begin, uint32_t end);
