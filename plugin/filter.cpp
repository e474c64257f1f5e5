#include "plugin/filter.h"

#include "plugin/msgs.h"

// Placeholder until the filter lands: every chat message goes on.
uint32_t filterMessage(ChatMessage& message) {
  const uint32_t type = message.type;
  if (type != MESSAGE_CHAT) return notHandled();
  return 0;
}
