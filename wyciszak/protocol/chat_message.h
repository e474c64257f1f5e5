/// @file
/// The record of an arriving chat message.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/item_ref.h"

/// Value the filter stores in flags of a message it suppresses.
WYC_CONSTANT(uint32_t, MESSAGE_SUPPRESSED, 64);
/// The one message kind the filter handles.
WYC_CONSTANT(uint32_t, MESSAGE_CHAT, 1);

#pragma pack(push, 1)

WYC_C_TYPE(ChatMessage);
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

#ifdef __cplusplus
  /// Default state: size 58, numbers 0, every text the shared empty text, itemRef default.
  ChatMessage();
#endif
};

#pragma pack(pop)

WYC_LAYOUT_CHECK(sizeof(ChatMessage) == 58);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, size) == 0);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, extraWord1) == 2);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, network) == 6);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, type) == 10);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, sender) == 14);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, extraText1) == 18);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, body) == 22);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, extraText2) == 26);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, flags) == 30);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, itemRef) == 34);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, extraWord2) == 46);
WYC_LAYOUT_CHECK(offsetof(ChatMessage, extraValue64) == 50);

#ifdef __cplusplus

/// The text itself, or the shared static empty text for null.
const char* textOrEmpty(const char* text);

/// A heap copy of source with heap copies of its texts, owned by the caller; null when the
/// record cannot be allocated. A text that cannot be copied is left null in the copy.
ChatMessage* duplicateChatMessage(const ChatMessage& source);

/// Releases a record made by duplicateChatMessage, texts included.
void freeChatMessage(ChatMessage* message);

#endif  // __cplusplus
