// The filter that suppresses messages from ignored contacts.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/chat_message.h"

/// Answers request 20100 for one arriving message: 2 when it is suppressed, else 0.
uint32_t filterMessage(ChatMessage& message);
