#include "plugin/filter.h"

#include <cstring>

#include "plugin/settings.h"
#include "support/cells.h"
#include "support/host_link.h"
#include "support/send.h"

namespace {

/// Answer of request 20100 for a message the host must not show.
constexpr uint32_t ANSWER_SUPPRESSED = 2;
/// Answer of request 20100 for a message that goes on.
constexpr uint32_t ANSWER_GOES_ON = 0;
/// Size of the buffer the notice is composed in; a longer notice is cut to one less.
constexpr std::size_t NOTICE_CAPACITY = 200;

/// Text between the sender and the message text in a notice.
constexpr char NOTICE_MIDDLE[] = " cos wysyla!\n";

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
  used += copyBounded(notice + used, room - used, NOTICE_MIDDLE);
  used += copyBounded(notice + used, room - used, body);
  notice[used] = '\0';
  inlined::sendRequest(RQ_SHOW_NOTICE, toWord(notice), 0);
}

}  // namespace

uint32_t filterMessage(ChatMessage& message) {
  const uint32_t type = message.type;
  if (type != MESSAGE_CHAT) return notHandled();
  const char* sender = message.sender;
  if (sender[0] == '\0') return ANSWER_GOES_ON;

  const uint32_t row = inlined::sendRequest(RQ_FIND_CONTACT, message.network, toWord(sender));
  if (inlined::getContactInt(row, COL_IGNORE) != 1) return ANSWER_GOES_ON;

  if (static_cast<int32_t>(inlined::getConfigInt(COL_SHOW_NOTICE)) >= 1)
    showNotice(sender, message.body);
  message.flags = MESSAGE_SUPPRESSED;
  return ANSWER_SUPPRESSED;
}
