// Typed input from a Windows console, read as UTF-16 whatever the console's code page, and
// handed on as UTF-8 like a scenario file's text.
#pragma once

#include <windows.h>

#include <string>

#include "wyciszak/host/messenger/scenario_player.h"
#include "wyciszak/host/text/wide_text.h"

/// A console's input as a source of UTF-8 bytes for a LineReader.
class ConsoleInput {
 public:
  /// Input from console, which stays the caller's.
  explicit ConsoleInput(HANDLE console) : console_(console) {}

  /// A LineReader over this input.
  LineReader reader() { return LineReader(&ConsoleInput::read, this); }

 private:
  static long read(void* context, char* buffer, size_t capacity, int& error);

  HANDLE console_;
  Utf16Pieces pieces_;
  std::string pending_;  ///< converted, not yet handed on
  bool ended_ = false;
};
