#include "plugin/filter.h"

#include <cstdio>

#include "plugin/msgs.h"
#include "plugin/settings.h"
#include "support/cells.h"
#include "support/send.h"

namespace {

/// Answer of request 20100 for a message the host must not show.
constexpr uint32_t ANSWER_SUPPRESSED = 2;
/// Answer of request 20100 for a message that goes on.
constexpr uint32_t ANSWER_GOES_ON = 0;
/// Size of the buffer the notice is composed in; a longer notice is cut to one less.
constexpr std::size_t NOTICE_CAPACITY = 200;

/// Asks the host to show who wrote and what; the notice is cut to fit its buffer.
void showNotice(const char* sender, const char* body) {
  char notice[NOTICE_CAPACITY];
  std::snprintf(notice, sizeof notice, "%s cos wysyla!\n%s", sender, body);
  // Not every runtime's formatter terminates a full buffer.
  notice[NOTICE_CAPACITY - 1] = '\0';
  sendRequest(RQ_SHOW_NOTICE, toWord(notice), 0);
}

}  // namespace

uint32_t filterMessage(ChatMessage& message) {
  const uint32_t type = message.type;
  if (type != MESSAGE_CHAT) return notHandled();
  const char* sender = message.sender;
  if (sender[0] == '\0') return ANSWER_GOES_ON;

  const uint32_t row = sendRequest(RQ_FIND_CONTACT, message.network, toWord(sender));
  if (getContactInt(row, COL_IGNORE) != 1) return ANSWER_GOES_ON;

  if (static_cast<int32_t>(getConfigInt(COL_SHOW_NOTICE)) >= 1) showNotice(sender, message.body);
  message.flags = MESSAGE_SUPPRESSED;
  return ANSWER_SUPPRESSED;
}
