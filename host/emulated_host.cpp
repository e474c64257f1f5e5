/*
 * Runs one plug-in by calling its single procedure with numbered requests and writes what was
 * asked and answered as a transcript. Start, stop and message delivery all go through deliver,
 * which clears the count of status calls first, so the "not handled" note concerns the request
 * just answered. Scenario commands go through playCommand to the player, which is built with a
 * reference to this host. Start comes before any scenario, since it hands the plug-in the host's
 * API.
 */
#include "host/emulated_host.h"

#include <cstring>

#include "host/reports.h"
#include "host/request_table.h"
#include "host/transcript.h"
#include "protocol/chat_message.h"

namespace {

/// An arriving message as the host hands it over: the default record with the sender, the
/// network, the kind and the text.
ChatMessage& initArrivedMessage(ChatMessage& message, uint32_t network, uint32_t kind,
                                const char* sender, const char* body) {
  // Resets the whole record, so fields not set below, such as the flags read after delivery, start
  // from their defaults.
  message = ChatMessage();
  message.network = network;
  message.type = kind;
  message.sender = sender;
  message.body = body;
  return message;
}

// The request's code and, when it has one, its name, as a line of the transcript starts.
std::string requestLine(uint32_t code) {
  const char* name = requestInfo(code).name;
  return "request " + std::to_string(code) + (*name != '\0' ? " " : "") + name;
}

}  // namespace

EmulatedHost::EmulatedHost(MessageProc proc, std::ostream& out, std::ostream& err, bool trace)
    : side_(out, err, trace), player_(*this, out), proc_(proc), out_(out), err_(err) {}

// The range is half-open and the search for the terminating zero stays inside it. With begin 100
// and end 110, address 108 has only bytes 108 and 109 searched, and address 110 is refused.
bool textWithin(uint32_t address, uint32_t begin, uint32_t end) {
  if (address < begin || address >= end) return false;
  return std::memchr(fromWord<const char>(address), 0, end - address) != nullptr;
}

// The request lives on this stack frame, so its address is valid only until the plug-in returns.
uint32_t EmulatedHost::deliver(uint32_t code, uint32_t param1, uint32_t param2) {
  Request request;
  initRequest(request, code, param1, param2);
  side_.resetStatusCalls();
  call_.code = code;
  call_.active = true;
  const uint32_t answer = proc_(&request.header);
  call_.active = false;
  return answer;
}

// Without a known image, any non-zero answer to a text request is read as a string. With one, the
// answer must point to a terminated text inside it, so a stray 5 prints as "5, not a text".
std::string EmulatedHost::showAnswer(uint32_t code, uint32_t answer) const {
  const bool textDue = requestInfo(code).textAnswer;
  const bool imageKnown = imageEnd_ != 0;
  if (textDue && answer == 0) return "null";
  const bool inImage = imageKnown ? textWithin(answer, imageBegin_, imageEnd_) : answer != 0;
  if (inImage && (textDue || imageKnown)) return quoteText(fromWord<const char>(answer));
  return std::to_string(answer) + (textDue ? ", not a text" : "");
}

void EmulatedHost::start() {
  out_ << "== start\n";
  auto ask = [this](uint32_t code, uint32_t param1) {
    out_ << requestLine(code) << '\n';
    const uint32_t answer = deliver(code, param1, 0);
    // Only text requests use showAnswer; a plain number that happened to fall inside the image
    // would otherwise be printed as a string.
    const std::string shown =
        requestInfo(code).textAnswer ? showAnswer(code, answer) : std::to_string(answer);
    out_ << TRANSCRIPT_INDENT << "-> " << shown << (statusCalls() != 0 ? " (not handled)" : "")
         << '\n';
  };
  for (uint32_t code : {RQ_IDENT_30010, RQ_IDENT_30011, RQ_VERSION, RQ_IDENT_30013, RQ_IDENT_30016,
                        RQ_IDENT_30017}) {
    ask(code, 0);
  }
  ask(RQ_START, toWord(api()));
  ask(RQ_DEFINE_COLUMNS, 0);
  ask(RQ_BUILD_INTERFACE, 0);
}

void EmulatedHost::stop() {
  out_ << "== stop\n";
  out_ << requestLine(RQ_STOP) << '\n';
  const uint32_t answer = deliver(RQ_STOP, 0, 0);
  out_ << TRANSCRIPT_INDENT << "-> " << answer << (statusCalls() != 0 ? " (not handled)" : "")
       << '\n';
}

bool EmulatedHost::deliverMessage(uint32_t network, const std::string& sender, uint32_t kind,
                                  const std::string& text) {
  out_ << TRANSCRIPT_INDENT << "message from " << quote(sender) << ", network " << network
       << ", kind " << kind << ": " << quote(text) << '\n';
  ChatMessage message;
  initArrivedMessage(message, network, kind, sender.c_str(), text.c_str());
  const uint32_t answer = deliver(RQ_MESSAGE_ARRIVED, toWord(&message), 0);
  // Read after delivery, because the plug-in can change the record. Suppression needs both answer
  // 2 and the flag; either alone leaves the message shown.
  const uint32_t flags = message.flags;
  const bool suppressed = answer == 2 && (flags & MESSAGE_SUPPRESSED) != 0;
  out_ << TRANSCRIPT_INDENT << "-> " << (suppressed ? "suppressed" : "shown") << " (answer "
       << answer << ", flags " << flags << (statusCalls() != 0 ? ", not handled" : "") << ")\n";
  return !suppressed;
}

bool EmulatedHost::play(const std::vector<Command>& commands, const std::string& file) {
  beginScenario();
  for (const Command& command : commands) {
    if (!playCommand(command, file)) return false;
    // The quit command is itself played, then ends the scenario successfully with later commands
    // unplayed.
    if (command.kind == Command::QUIT) break;
  }
  return true;
}

void EmulatedHost::beginScenario() { out_ << "== scenario\n"; }

bool EmulatedHost::playCommand(const Command& command, const std::string& file) {
  out_ << '[' << command.line << "] " << command.source << '\n';
  std::string problem;
  // The line number is set only while the command plays; 0 means no command is running.
  call_.line = command.line;
  const bool played = player_.play(command, problem);
  call_.line = 0;
  if (!played) {
    out_.flush();  // the transcript so far comes before the error on a shared terminal
    err_ << file << ':' << command.line << ": " << problem << '\n';
  }
  return played;
}

// The leading :: selects the free function; the member of the same name would otherwise hide it.
void EmulatedHost::printTree() { ::printTree(out_, items(), tables()); }

void EmulatedHost::printTables() { ::printTables(out_, tables()); }
