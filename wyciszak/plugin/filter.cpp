#include "wyciszak/plugin/filter.h"

#include <cstring>

#include "wyciszak/plugin/settings.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/send.h"

namespace {

// The host calls of a message, in line: on these paths a call costs as much as the work.
using inlined::getConfigInt;
using inlined::getContactInt;
using inlined::sendRequest;

/// Answer of request 20100 for a message the host must not show.
constexpr uint32_t ANSWER_SUPPRESSED = 2;
/// Answer of request 20100 for a message that goes on.
constexpr uint32_t ANSWER_GOES_ON = 0;
/// Size of the buffer the notice is composed in; a longer notice is cut to one less.
constexpr std::size_t NOTICE_CAPACITY = 200;

/// Text between the sender and the message text in a notice, and its length.
constexpr char NOTICE_MIDDLE[] = " cos wysyla!\n";
constexpr std::size_t NOTICE_MIDDLE_LENGTH = sizeof NOTICE_MIDDLE - 1;

/// Copies as much of text as fits in room characters; answers how many it copied.
std::size_t copyBounded(char* at, std::size_t room, const char* text) {
  const char* stop = static_cast<const char*>(std::memchr(text, '\0', room));
  const std::size_t length = stop != nullptr ? static_cast<std::size_t>(stop - text) : room;
  std::memcpy(at, text, length);
  return length;
}

/// Asks the host to show who wrote and what: the sender, " cos wysyla!", a line feed and
/// the text. Both texts are data; a notice longer than its buffer is cut to fit.
__attribute__((noinline)) void showNotice(const char* sender, const char* body) {
  char notice[NOTICE_CAPACITY];
  const std::size_t room = NOTICE_CAPACITY - 1;
  std::size_t used = copyBounded(notice, room, sender);
  // The middle's length is known: cut to what room is left, without searching it.
  const std::size_t middle =
      room - used < NOTICE_MIDDLE_LENGTH ? room - used : NOTICE_MIDDLE_LENGTH;
  std::memcpy(notice + used, NOTICE_MIDDLE, middle);
  used += middle;
  used += copyBounded(notice + used, room - used, body);
  notice[used] = '\0';
  sendRequest(RQ_SHOW_NOTICE, toWord(notice), 0);
}

/// A message of another type: the not-handled status, and answer 0. In the export's
/// convention, as filterMessage is, which jumps here.
__attribute__((noinline)) uint32_t WYC_STDCALL notAChat(ChatMessage&) noexcept {
  return notHandled();
}

/// The filter's host calls for a chat message, and its answer: the contact's and the notice's
/// cells. In the export's convention, as filterMessage is, which jumps here with the message in
/// the same place.
__attribute__((noinline)) uint32_t WYC_STDCALL filterWithHost(ChatMessage& message) noexcept {
  const char* const sender = message.sender;
  const uint32_t row = sendRequest(RQ_FIND_CONTACT, message.network, toWord(sender));
  if (getContactInt(row, COL_IGNORE) != 1) return ANSWER_GOES_ON;

  if (static_cast<int32_t>(getConfigInt(COL_SHOW_NOTICE)) >= 1) showNotice(sender, message.body);
  message.flags = MESSAGE_SUPPRESSED;
  return ANSWER_SUPPRESSED;
}

}  // namespace

// The tests that need no host call are made here, in a function of their own that only jumps
// on, so that the answers they give save nothing and set up no frame for the calls they skip.
uint32_t WYC_STDCALL filterMessage(ChatMessage& message) noexcept {
  if (message.type != MESSAGE_CHAT) return notAChat(message);
  if (message.sender[0] == '\0') return ANSWER_GOES_ON;
  return filterWithHost(message);
}
