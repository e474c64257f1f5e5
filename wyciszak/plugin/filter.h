// The filter that suppresses messages from ignored contacts.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/chat_message.h"

/// Answers request 20100 for one arriving message: 2 when it is suppressed, else 0. Called as
/// the export is (its one argument on the stack, taken off by the callee), so that IMessageProc
/// passes the message on in the argument's place and jumps, with no frame of its own.
uint32_t WYC_STDCALL filterMessage(ChatMessage& message) noexcept;
