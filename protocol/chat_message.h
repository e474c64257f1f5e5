/// @file
/// The record of an arriving chat message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/item_ref.h"

/// Value the filter stores in flags of a message it suppresses.
constexpr uint32_t MESSAGE_SUPPRESSED = 64;
/// The one message kind the filter handles.
constexpr uint32_t MESSAGE_CHAT = 1;

#pragma pack(push, 1)

/// An arriving message as the host hands it over with request 20100. Text fields never hold
/// null in a host record: an absent text is the empty text.
struct ChatMessage {
  uint16_t size;           ///< 58
  uint32_t extraWord1;     ///< not interpreted by the plug-in
  uint32_t network;        ///< with sender, names the sender to request 200
  uint32_t type;           ///< the message's kind; MESSAGE_CHAT for a chat message
  const char* sender;      ///< the sender's identifier text
  const char* extraText1;  ///< not interpreted by the plug-in
  const char* body;        ///< the message text
  const char* extraText2;  ///< not interpreted by the plug-in
  uint32_t flags;          ///< MESSAGE_SUPPRESSED is stored here to hide the message
  ItemRef itemRef;         ///< not interpreted by the plug-in
  uint32_t extraWord2;     ///< not interpreted by the plug-in
  uint64_t extraValue64;   ///< not interpreted by the plug-in

  /// Default state: size 58, numbers 0, every text the shared empty text, itemRef default.
  ChatMessage();
};

#pragma pack(pop)

static_assert(sizeof(ChatMessage) == 58);
static_assert(offsetof(ChatMessage, size) == 0);
static_assert(offsetof(ChatMessage, extraWord1) == 2);
static_assert(offsetof(ChatMessage, network) == 6);
static_assert(offsetof(ChatMessage, type) == 10);
static_assert(offsetof(ChatMessage, sender) == 14);
static_assert(offsetof(ChatMessage, extraText1) == 18);
static_assert(offsetof(ChatMessage, body) == 22);
static_assert(offsetof(ChatMessage, extraText2) == 26);
static_assert(offsetof(ChatMessage, flags) == 30);
static_assert(offsetof(ChatMessage, itemRef) == 34);
static_assert(offsetof(ChatMessage, extraWord2) == 46);
static_assert(offsetof(ChatMessage, extraValue64) == 50);

/// The text itself, or the shared static empty text for null.
const char* textOrEmpty(const char* text);

/// A heap copy of source with heap copies of its texts, owned by the caller; null when the
/// record cannot be allocated. A text that cannot be copied is left null in the copy.
ChatMessage* duplicateChatMessage(const ChatMessage& source);

/// Releases a record made by duplicateChatMessage, texts included.
void freeChatMessage(ChatMessage* message);
