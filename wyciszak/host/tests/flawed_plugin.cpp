// A plug-in with one flaw, chosen by WYC_FLAW as it is built, for the verifier's tests (without
// one, a sound plug-in that holds a heap block from each start to its stop): sound in every
// other way (it answers the identification queries with static texts, adds one
// option, looks at each record's size), so that the verifier's finding is the flaw alone.
#include <windows.h>
#include <wyciszak/wyciszak.h>

#include <cstdlib>
#include <cstring>

// The flaws, one a build.
#define FLAW_NONE 0
#define FLAW_UNKNOWN_SENDER 1  // uses the row of a sender the contact list lacks as an index
#define FLAW_TEXT_255 2        // a text of 255 bytes or more overruns its buffer
#define FLAW_NO_LETTER 3       // a byte with no letter (DEL, 0x7F) is looked up where none is
#define FLAW_SHORT_REQUEST 4   // reads param1 of every record, whatever its size
#define FLAW_RESTART 5         // the second start without an unload finds its state gone
#define FLAW_ALLOCATION 6      // writes into a block it never checked it got
#define FLAW_SLOW 7            // every fourth message takes 400 ms
#define FLAW_STACK_NAME 8      // answers the name query with a text in a stack buffer
#define FLAW_HANDLE_LEAK 9     // opens an event at each start and never closes it
#define FLAW_TLS_LEAK 10       // takes a TLS slot at each start and never gives it back
#define FLAW_CDECL 11          // its export returns as a cdecl function, its argument left
#ifndef WYC_FLAW
#define WYC_FLAW FLAW_NONE
#endif

namespace {

constexpr uint32_t GROUP_FLAWED = 434300;
constexpr uint32_t COL_OPTION = 434301;

const char kVersion[] = "1.0.0.0";
const char kAnswer30013[] = "EX3";
const char kName[] = "flawed";

uint32_t* volatile gNowhere = nullptr;
uint32_t gCounts[16];
// The state a start sets up: set at the first start in the DLL's life only.
uint32_t* gState = nullptr;
bool gSetUp = false;
unsigned gMessages = 0;
// A buffer held from the start to the stop.
char* volatile gBuffer = nullptr;

void crash() { *gNowhere = 1; }

uint32_t messageArrived(const ChatMessage& message) {
  if (message.type != 1) return notHandled();
  const char* body = message.body;
  const size_t length = std::strlen(body);
  if (WYC_FLAW == FLAW_UNKNOWN_SENDER) {
    const uint32_t row = sendRequest(RQ_FIND_CONTACT, message.network, toWord(message.sender));
    // A row past the table taken for the address of a count: the host's 0xFFFFFFFF for a
    // sender it does not know.
    uint32_t* count = row < 16 ? &gCounts[row] : fromWord<uint32_t>(row & ~3u);
    ++*count;
  }
  if (WYC_FLAW == FLAW_TEXT_255 && length >= 255) crash();
  if (WYC_FLAW == FLAW_NO_LETTER && std::memchr(body, 0x7F, length) != nullptr) crash();
  if (WYC_FLAW == FLAW_SLOW && ++gMessages % 4 == 0) Sleep(400);
  if (getConfigInt(COL_OPTION) != 0) writeLog("flawed: %u bytes", static_cast<unsigned>(length));
  return 0;
}

uint32_t start(const Request* full) {
  if (full == nullptr) return 0;
  gHostApi = fromWord<HostApi>(full->param1);
  if (WYC_FLAW == FLAW_RESTART) {
    if (!gSetUp) {
      static uint32_t state[4];
      gState = state;
      gSetUp = true;
    }
    *gState = 1;  // gone after the first stop
  }
  if (WYC_FLAW == FLAW_HANDLE_LEAK) CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (WYC_FLAW == FLAW_TLS_LEAK) TlsAlloc();
  if (WYC_FLAW == FLAW_ALLOCATION || WYC_FLAW == FLAW_NONE) {
    gBuffer = static_cast<char*>(std::malloc(64));
    // Without the flaw, a start without its buffer is refused.
    if (WYC_FLAW == FLAW_NONE && gBuffer == nullptr) return 0;
    gBuffer[0] = 1;
  }
  return 1;
}

}  // namespace

extern "C" uint32_t WYC_STDCALL flawedAnswer(const RequestHeader* request) {
  const uint32_t code = request->code;
  const Request* full =
      request->size >= sizeof(Request) ? reinterpret_cast<const Request*>(request) : nullptr;
  if (WYC_FLAW == FLAW_SHORT_REQUEST) {
    full = reinterpret_cast<const Request*>(request);
    gCounts[0] += full->param2;
  }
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
      if (WYC_FLAW == FLAW_STACK_NAME) {
        char name[16];
        std::memcpy(name, kName, sizeof kName);
        char* volatile answer = name;
        return toWord(answer);
      }
      return toWord(kName);
    case RQ_IDENT_30017:
      return 0;
    case RQ_START:
      return start(full);
    case RQ_STOP:
      if (WYC_FLAW == FLAW_RESTART) gState = nullptr;
      std::free(gBuffer);
      gBuffer = nullptr;
      return 1;
    case RQ_DEFINE_COLUMNS:
      defineColumn(TABLE_CONFIG, COL_OPTION, 0, 0, 0);
      return 1;
    case RQ_BUILD_INTERFACE:
      addGroup(PLACE_SETTINGS, GROUP_FLAWED, 0, "Flawed", 0);
      addItem(GROUP_FLAWED, ITEM_ID_OPTION, ITEM_STATUS_OPTION, "Loguj", COL_OPTION);
      return 1;
    case RQ_MESSAGE_ARRIVED:
      if (full == nullptr || gHostApi == nullptr) return 0;
      return messageArrived(*fromWord<ChatMessage>(full->param1));
    default:
      return notHandled();
  }
}

#if WYC_FLAW == FLAW_CDECL
// The export as a cdecl function returns, leaving its argument on the caller's stack (built as
// a thunk, since the build refuses an entry that is not stdcall).
extern "C" __attribute__((naked)) uint32_t WYC_STDCALL IMessageProc(const RequestHeader*) {
  asm("pushl 4(%esp)\n\t"
      "call _flawedAnswer@4\n\t"
      "ret");
}
#else
extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) {
  return flawedAnswer(request);
}
#endif
