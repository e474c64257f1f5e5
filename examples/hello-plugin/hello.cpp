// Hello: a plug-in small enough to read in one go. It answers the identification queries,
// offers one option in a settings group of its own, and writes a log line for each chat
// message, quoting the text when the option is on, at a level the host may turn off. Every
// message is shown.
#include <windows.h>
#include <wyciszak/wyciszak.h>  // the whole support library

namespace {

// The host-wide ids this plug-in picks for itself.
constexpr uint32_t GROUP_HELLO = 424200;
constexpr uint32_t COL_QUOTE = 424201;

const char kVersion[] = WYCISZAK_PLUGIN_VERSION;  // VERSION in CMakeLists.txt
const char kAnswer30013[] = "EX3";
const char kName[] = "hello";

uint32_t messageArrived(const ChatMessage& message) {
  if (message.type != 1) return notHandled();  // only chat messages are this plug-in's business
  const uint32_t network = message.network;
  if (getConfigInt(COL_QUOTE) != 0) {
    writeLogAt(LOG_DEFAULT_LEVEL, "hello: %s (network %lu) wrote \"%s\"", message.sender,
               static_cast<unsigned long>(network), message.body);
  } else {
    writeLogAt(LOG_DEFAULT_LEVEL, "hello: a message from %s (network %lu)", message.sender,
               static_cast<unsigned long>(network));
  }
  return 0;  // shown as usual
}

}  // namespace

extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  const uint32_t code = request->code;
  const Request* full =
      request->size >= sizeof(Request) ? reinterpret_cast<const Request*>(request) : nullptr;
  switch (code) {
    case RQ_IDENT_30010:
      return 136;
    case RQ_IDENT_30011:
      return 656;
    case RQ_VERSION:
      return toWord(kVersion);
    case RQ_IDENT_30013:
      return toWord(kAnswer30013);
    case RQ_IDENT_30016:
      return toWord(kName);
    case RQ_IDENT_30017:
      return 0;
    case RQ_START:
      if (full == nullptr) return 0;
      gHostApi = fromWord<HostApi>(full->param1);
      return 1;
    case RQ_STOP:
      return 1;
    case RQ_DEFINE_COLUMNS:
      defineColumn(TABLE_CONFIG, COL_QUOTE, 0, 0, 0);
      return 1;
    case RQ_BUILD_INTERFACE:
      addGroup(PLACE_SETTINGS, GROUP_HELLO, 0, "Hello", 0);
      addItem(GROUP_HELLO, ITEM_ID_OPTION, ITEM_STATUS_OPTION, "Cytuj każdą wiadomość", COL_QUOTE);
      return 1;
    case RQ_MESSAGE_ARRIVED:
      if (full == nullptr || gHostApi == nullptr) return 0;
      return messageArrived(*fromWord<ChatMessage>(full->param1));
    default:
      return notHandled();
  }
}
