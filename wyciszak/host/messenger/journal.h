// The run as the plug-in's process plays it, told to the process that judges it, so that the
// judge plays its own copy of the messenger over the same scenario (host/messenger/replica.h)
// and writes the transcript itself. The journal holds only what the plug-in brings in: its
// answers, each host operation it called with what the arguments point to copied while the
// call ran, what it wrote past the host, and the few facts of its process the scenario asks
// for. A forged or garbled journal can only misreport what the plug-in did, never what the
// host did with it; a journal that does not follow the judge's own scenario is the plug-in's
// fault.
//
// Each entry is a frame: its kind (one byte), the length of what follows and that many bytes.
// Every number is written in as few bytes as it needs (seven bits a byte, the lowest first, the
// top bit set on all but the last), and a record's bytes after its first two as such numbers,
// four bytes each: a journal costs about what the transcript it stands for would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

struct RequestView;

/// The kinds of entry.
enum class JournalKind : uint8_t {
  COMMAND = 1,    ///< u32 line: the scenario's line is played from here on
  ANSWER,         ///< u32 answer, u32 the message's flags after the call, then the text shown
                  ///< (a byte 1 and its bytes) or a byte 0
  OPERATION,      ///< a host operation the plug-in called, as JournalOperation encodes it
  OUTPUT,         ///< u8 the kind of output (kOutputKinds), then the text the plug-in wrote
  OUTPUT_ENDED,   ///< u8 the kind of output: a call into the plug-in ended, its lines counted
  LOADED,         ///< the plug-in was loaded
  UNLOADED,       ///< the plug-in was unloaded; else why unloading failed
  RELOAD_FAILED,  ///< why the plug-in could not be loaded again
  PROBED,         ///< what the plug-in's process answered a probe, as a text
};

/// The kinds of the plug-in's own output, as its transcript lines name them.
constexpr const char* kOutputKinds[] = {"debug output", "standard output", "standard error"};
constexpr unsigned kOutputKindCount = sizeof kOutputKinds / sizeof *kOutputKinds;

/// The host operation at table position position, as the plug-in called it: its number
/// arguments and what its address arguments point to. The texts are views: of the plug-in's
/// memory while the call runs, of the frame it was read from once decoded.
struct JournalOperation {
  uint8_t position = 0;
  uint32_t words[4] = {};  ///< the arguments that are numbers, in their order
  uint32_t answer = 0;     ///< what the host answered, where the replay needs it (startThread)
  /// The record passed (send, sendTo: the request; getCell, setCell: the CellValue), as many of
  /// its bytes as the host reads; absent for a null address.
  bool hasRecord = false;
  std::string_view record;
  /// The record the request's parameter points to, as long as it says.
  std::string_view pointed;
  /// One address field followed, in the request (inRecord false) or in the pointed record.
  struct Address {
    uint16_t offset = 0;
    bool inRecord = false;
    enum What : uint8_t { TEXT, POINTED, BUFFER } what = TEXT;
    std::string_view text;  ///< TEXT: the text, without its zero
    uint32_t capacity = 0;  ///< BUFFER: the bytes the host may write there
  };
  static constexpr uint8_t kAddressLimit = 4;
  Address addresses[kAddressLimit];
  uint8_t addressCount = 0;
  /// findColumn's name and setCell's text: absent for a null address.
  bool hasText = false;
  std::string_view text;
  /// Where a decoded operation's records lie, and where the writer lays them out with their
  /// followed addresses cleared (the replay puts its own there): kept for the next.
  std::string recordBytes;
  std::string pointedBytes;
};

/// Writes the journal's frames to a stream buffer.
class JournalWriter {
 public:
  explicit JournalWriter(std::streambuf& out) : out_(out), payload_(256, '\0') {}
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  void command(unsigned line);
  /// text: the plug-in's text answer as the host shows it, or null where it shows a number.
  void answered(uint32_t answer, uint32_t flags, const char* text);
  void operation(const JournalOperation& operation);
  void output(unsigned kind, std::string_view text);
  void outputEnded(unsigned kind);
  void loaded();
  /// why: empty once unloaded.
  void unloaded(std::string_view why);
  void reloadFailed(std::string_view why);
  void probed(std::string_view shown);

  /// The operations as the host's table receives them, their addresses followed here.
  void send(uint8_t position, uint32_t target, const RequestView& view);
  void cell(uint8_t position, uint32_t table, uint32_t row, uint32_t column, const void* value);
  void findColumn(uint32_t table, const char* name);
  void plain(uint8_t position, uint32_t word0 = 0, uint32_t word1 = 0, uint32_t answer = 0);

 private:
  class Builder;
  void frame(JournalKind kind, const Builder& entry);
  void textEntry(JournalKind kind, std::string_view text);
  // The operation's numbers set, and nothing it points to.
  static void plainFields(JournalOperation& operation, uint8_t position, uint32_t word0 = 0,
                          uint32_t word1 = 0, uint32_t word2 = 0);
  std::streambuf& out_;
  std::string payload_;  // reused: an entry costs no allocation of its own
  JournalOperation operation_;
};

/// Reads frames from a source of bytes.
class JournalReader {
 public:
  /// Reads at most capacity bytes into buffer, waiting for at least one: their count, or 0 at
  /// the journal's end.
  using ReadSome = size_t (*)(void* context, char* buffer, size_t capacity);
  JournalReader(ReadSome read, void* context) : read_(read), context_(context) {}

  /// The next frame: false at the end of the journal (a frame cut short counts as its end) and
  /// at a frame of no kind or of a length no entry has (garbled() then says so).
  bool next(JournalKind& kind, std::string& payload);
  bool garbled() const { return garbled_; }

 private:
  bool take(char* into, size_t bytes);
  ReadSome read_;
  void* context_;
  std::string buffer_;
  size_t at_ = 0;
  bool garbled_ = false;
};

/// Decodes an OPERATION frame's payload: false when it is no operation's.
bool decodeOperation(std::string_view payload, JournalOperation& operation);
/// Decode the other frames' payloads: false when they are not whole.
bool decodeCommand(std::string_view payload, unsigned& line);
bool decodeAnswer(std::string_view payload, uint32_t& answer, uint32_t& flags, bool& shown,
                  std::string_view& text);
bool decodeOutput(std::string_view payload, unsigned& kind, std::string_view& text);
