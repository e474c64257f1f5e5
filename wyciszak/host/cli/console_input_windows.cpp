/*
 * Serves a LineReader from pending_, refilled from the console only when empty, so text beyond
 * capacity waits for the next call.
 */
#include "wyciszak/host/cli/console_input_windows.h"

#include <cerrno>

long ConsoleInput::read(void* context, char* buffer, size_t capacity, int& error) {
  auto& self = *static_cast<ConsoleInput*>(context);
  // Loops because a piece may convert to nothing yet. Once ended_ is set and pending_ is empty, 0
  // is returned.
  while (self.pending_.empty() && !self.ended_) {
    wchar_t typed[1024];
    DWORD count = 0;
    if (!ReadConsoleW(self.console_, typed, sizeof typed / sizeof typed[0], &count, nullptr)) {
      error = EIO;
      return -1;
    }
    if (count == 0) {
      self.pieces_.finish(self.pending_);
      self.ended_ = true;
    } else {
      self.pieces_.append(std::u16string(typed, typed + count), self.pending_);
    }
  }
  const size_t taken = self.pending_.copy(buffer, capacity);
  self.pending_.erase(0, taken);
  return static_cast<long>(taken);
}
