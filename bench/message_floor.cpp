#include "message_floor.h"

#include <cstring>

#include "wyciszak/plugin/settings.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/host_api.h"

namespace {

/// The host that request 20001 handed over.
HostApi* gFloorHost = nullptr;

/// The notice's buffer, and the text between the sender and the message text.
constexpr std::size_t kNoticeCapacity = 200;
constexpr char kNoticeMiddle[] = " cos wysyla!\n";
constexpr std::size_t kNoticeMiddleLength = sizeof kNoticeMiddle - 1;

/// Length of text up to room characters: the bounded search the notice needs.
std::size_t boundedLength(const char* text, std::size_t room) {
  const void* stop = std::memchr(text, '\0', room);
  return stop != nullptr ? static_cast<std::size_t>(static_cast<const char*>(stop) - text) : room;
}

}  // namespace

const char* messagePathName(int path) {
  // Indexed by MessagePath, so the order must follow that enum.
  static const char* const kNames[MESSAGE_PATHS] = {
      "empty_sender", "not_ignored", "ignored_without_notice", "ignored_with_notice"};
  return path >= 0 && path < MESSAGE_PATHS ? kNames[path] : "?";
}

extern "C" uint32_t WYC_STDCALL floorMessageProc(const RequestHeader* header) {
  const uint32_t code = header->code;
  if (header->size < sizeof(Request)) return 0;
  const Request* request = reinterpret_cast<const Request*>(header);
  HostApi* host = gFloorHost;
  // The message's code first, as the one request that comes with every message: any other
  // request is tested only off the message's path.
  if (code != RQ_MESSAGE_ARRIVED) {
    if (code == RQ_START) gFloorHost = fromWord<HostApi>(request->param1);
    return code == RQ_START ? 1 : 0;
  }
  if (host == nullptr) return 0;
  ChatMessage& message = *fromWord<ChatMessage>(request->param1);
  if (message.type != MESSAGE_CHAT) return host->operations->setStatus(host, 1), 0;
  const char* sender = message.sender;
  if (sender[0] == '\0') return 0;

  Request find;
  initRequest(find, RQ_FIND_CONTACT, message.network, toWord(sender));
  const uint32_t row = host->operations->send(host, &find);
  CellValue cell;
  initCellValue(cell, CELL_INT);
  host->operations->getCell(host, TABLE_CONTACTS, row, COL_IGNORE, &cell);
  if (cell.value != 1) return 0;
  initCellValue(cell, CELL_INT);
  host->operations->getCell(host, TABLE_CONFIG, 0, COL_SHOW_NOTICE, &cell);
  if (static_cast<int32_t>(cell.value) >= 1) {
    char notice[kNoticeCapacity];
    std::size_t room = kNoticeCapacity - 1;
    std::size_t used = boundedLength(sender, room);
    std::memcpy(notice, sender, used);
    const std::size_t middle =
        room - used < kNoticeMiddleLength ? room - used : kNoticeMiddleLength;
    std::memcpy(notice + used, kNoticeMiddle, middle);
    used += middle;
    const char* body = message.body;
    const std::size_t bodyLength = boundedLength(body, room - used);
    std::memcpy(notice + used, body, bodyLength);
    notice[used + bodyLength] = '\0';
    Request show;
    initRequest(show, RQ_SHOW_NOTICE, toWord(notice), 0);
    host->operations->send(host, &show);
  }
  message.flags = MESSAGE_SUPPRESSED;
  return 2;
}
