/*
 * Two reader loops drain the child's pipes, and the remaining functions settle what becomes of its
 * error text. The readers share their Relay or ErrorRelay with the judge, taking its lock for each
 * block they pass on. Error text is written at once while LIVE, kept while HELD and discarded once
 * DROPPED.
 */
#include "wyciszak/host/judge/child_pipes_windows.h"

#include "wyciszak/host/judge/replica_thread_windows.h"
#include "wyciszak/host/system/system_windows.h"

DWORD WINAPI relayPipe(void* context) {
  auto& relay = *static_cast<Relay*>(context);
  // One static buffer serves every caller, so only one thread at a time may run this routine.
  static char block[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(relay.pipe, block, sizeof block, &got, nullptr) || got == 0) break;
    EnterCriticalSection(&relay.lock);
    if (!relay.closed && relay.replica != nullptr) {
      relay.replica->push(block, got);
    } else if (!relay.closed) {
      relay.out->sputn(block, got);
      relay.atLineStart = block[got - 1] == '\n';
    }
    // Counted even when the relay is closed and the block is written nowhere; the count wraps
    // modulo 2^32.
    relay.received = relay.received + got;
    LeaveCriticalSection(&relay.lock);
    SetEvent(relay.progress);
  }
  relay.broken = true;
  SetEvent(relay.progress);
  return 0;
}

DWORD WINAPI relayErrors(void* context) {
  auto& relay = *static_cast<ErrorRelay*>(context);
  HandleSink error(GetStdHandle(STD_ERROR_HANDLE));
  static char block[16 * 1024];
  for (;;) {
    DWORD got = 0;
    InterlockedExchange(&relay.idle, 1);
    const BOOL read = ReadFile(relay.pipe, block, sizeof block, &got, nullptr);
    InterlockedExchange(&relay.idle, 0);
    if (!read || got == 0) break;
    EnterCriticalSection(&relay.lock);
    if (relay.mode == ErrorRelay::LIVE) {
      error.write(block, got);
    } else if (relay.mode == ErrorRelay::HELD && relay.held.size() < 64 * 1024) {
      // The limit is tested before the append, so held may reach 65535 + 16384 bytes.
      relay.held.append(block, got);
    }
    LeaveCriticalSection(&relay.lock);
    InterlockedIncrement(&relay.moved);
  }
  // Left raised for good, so that settle does not wait for a reader that has ended.
  InterlockedExchange(&relay.idle, 1);
  return 0;
}

void settle(ErrorRelay& relay) {
  // What is dropped need not be waited for.
  if (relay.pipe == nullptr || relay.mode == ErrorRelay::DROPPED) return;
  // The first round only records moved. With 5 blocks moved and the pipe empty, rounds two and
  // three raise quiet to 1 and 2, ending the wait; a child that keeps writing ends it after 500
  // rounds.
  LONG had = -1;
  for (int wait = 0, quiet = 0; wait < 500 && quiet < 2; ++wait) {
    DWORD inPipe = 0;
    const LONG moved = relay.moved;
    const bool empty =
        (!PeekNamedPipe(relay.pipe, nullptr, 0, nullptr, &inPipe, nullptr) || inPipe == 0) &&
        relay.idle != 0;
    quiet = empty && moved == had ? quiet + 1 : 0;
    had = moved;
    Sleep(1);
  }
}

void holdErrors(ErrorRelay& relay) {
  EnterCriticalSection(&relay.lock);
  // DROPPED stays as it is, so holding cannot bring back text already given up.
  if (relay.mode == ErrorRelay::LIVE) relay.mode = ErrorRelay::HELD;
  LeaveCriticalSection(&relay.lock);
}

void dropErrors(ErrorRelay& relay) {
  EnterCriticalSection(&relay.lock);
  relay.mode = ErrorRelay::DROPPED;
  relay.held.clear();
  LeaveCriticalSection(&relay.lock);
}

void showHeldErrors(ErrorRelay& relay, bool journalWrittenOver) {
  EnterCriticalSection(&relay.lock);
  if (relay.mode == ErrorRelay::HELD && !relay.held.empty() && !journalWrittenOver) {
    HandleSink error(GetStdHandle(STD_ERROR_HANDLE));
    error.write(relay.held.data(), relay.held.size());
  }
  // Cleared whether shown or not, so a second call writes nothing twice.
  relay.held.clear();
  LeaveCriticalSection(&relay.lock);
}
