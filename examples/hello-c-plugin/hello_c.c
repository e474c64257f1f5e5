/* Hello in C: the same plug-in as the C++ template, written in C11. It answers the
 * identification queries, offers one option in a settings group of its own, and writes a log
 * line for each chat message, quoting the text when the option is on, at a level the host may
 * turn off. Every message is shown. */
#include <stdint.h>
#include <wyciszak/protocol.h>
#include <wyciszak/support/cells.h>
#include <wyciszak/support/items.h>
#include <wyciszak/support/log.h>

/* The host-wide ids this plug-in picks for itself. */
enum { GROUP_HELLO = 424200, COL_QUOTE = 424201 };

static const char kVersion[] = WYCISZAK_PLUGIN_VERSION; /* VERSION in CMakeLists.txt */
static const char kAnswer30013[] = "EX3";
static const char kName[] = "hello_c";

/* A pointer as the host's 32-bit words carry it. */
static uint32_t toWordC(const void* pointer) { return (uint32_t)(uintptr_t)pointer; }

static uint32_t messageArrived(const ChatMessage* message) {
  if (message->type != MESSAGE_CHAT) return notHandled(); /* only chat messages are ours */
  const unsigned long network = message->network;
  if (getConfigInt(COL_QUOTE) != 0) {
    writeLogAt(LOG_DEFAULT_LEVEL, "hello_c: %s (network %lu) wrote \"%s\"", message->sender,
               network, message->body);
  } else {
    writeLogAt(LOG_DEFAULT_LEVEL, "hello_c: a message from %s (network %lu)", message->sender,
               network);
  }
  return 0; /* shown as usual */
}

uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  const Request* full = request->size >= sizeof(Request) ? (const Request*)request : NULL;
  switch (request->code) {
    case RQ_IDENT_30010:
      return 136;
    case RQ_IDENT_30011:
      return 656;
    case RQ_VERSION:
      return toWordC(kVersion);
    case RQ_IDENT_30013:
      return toWordC(kAnswer30013);
    case RQ_IDENT_30016:
      return toWordC(kName);
    case RQ_IDENT_30017:
      return 0;
    case RQ_START:
      if (full == NULL) return 0;
      gHostApi = (HostApi*)(uintptr_t)full->param1;
      return 1;
    case RQ_STOP:
      return 1;
    case RQ_DEFINE_COLUMNS:
      defineColumn(TABLE_CONFIG, COL_QUOTE, 0, 0, 0);
      return 1;
    case RQ_BUILD_INTERFACE:
      addGroup(PLACE_SETTINGS, GROUP_HELLO, 0, "Hello", 0, 0, 0, 0, 0);
      addItem(GROUP_HELLO, ITEM_ID_OPTION, ITEM_STATUS_OPTION, "Cytuj każdą wiadomość", COL_QUOTE,
              0, 0, 0, 0, 0, 0);
      return 1;
    case RQ_MESSAGE_ARRIVED:
      if (full == NULL || gHostApi == NULL) return 0;
      return messageArrived((const ChatMessage*)(uintptr_t)full->param1);
    default:
      return notHandled();
  }
}
