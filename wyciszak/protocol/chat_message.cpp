/*
 * Deep-copies and releases message records. A duplicate owns five heap blocks, the record and its
 * four texts, and freeChatMessage gives back all five; a default-built record instead points at
 * one static empty text, so it must not go there.
 */
#include "wyciszak/protocol/chat_message.h"

#include <cstring>

#include "wyciszak/protocol/heap.h"

namespace {

const char kEmptyText[] = "";

const char* copyText(const char* text) {
  if (text == nullptr) return nullptr;
  // Counts the terminating zero, so an empty text still gets a one-byte block of its own.
  const std::size_t length = std::strlen(text) + 1;
  void* copy = heapAllocate(length);
  if (copy != nullptr) std::memcpy(copy, text, length);
  return static_cast<const char*>(copy);
}

void releaseText(const char* text) { heapRelease(const_cast<char*>(text)); }

}  // namespace

ChatMessage::ChatMessage()
    : size(sizeof(ChatMessage)),
      extraWord1(0),
      network(0),
      type(0),
      sender(kEmptyText),
      extraText1(kEmptyText),
      body(kEmptyText),
      extraText2(kEmptyText),
      flags(0),
      itemRef(),
      extraWord2(0),
      extraValue64(0) {}

const char* textOrEmpty(const char* text) { return text != nullptr ? text : kEmptyText; }

ChatMessage* duplicateChatMessage(const ChatMessage& source) {
  auto* copy = static_cast<ChatMessage*>(heapAllocate(sizeof(ChatMessage)));
  if (copy == nullptr) return nullptr;
  // Brings over the numbers but also the source's text pointers; all four must be replaced below,
  // or both records would share texts that freeChatMessage releases.
  std::memcpy(static_cast<void*>(copy), &source, sizeof(ChatMessage));
  copy->body = copyText(source.body);
  copy->extraText2 = copyText(source.extraText2);
  copy->sender = copyText(source.sender);
  copy->extraText1 = copyText(source.extraText1);
  return copy;
}

void freeChatMessage(ChatMessage* message) {
  releaseText(message->body);
  releaseText(message->extraText2);
  releaseText(message->sender);
  releaseText(message->extraText1);
  heapRelease(message);
}
