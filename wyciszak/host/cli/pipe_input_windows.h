// A scenario named by a path that is a pipe or a FIFO, read as its writer delivers it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "wyciszak/host/messenger/scenario_player.h"

/// The bytes of a pipe or FIFO opened by its name, for a LineReader. Under Wine a FIFO that no
/// writer has opened yet reads as ended at once, where a Unix reader would wait for one; until
/// the first byte arrives such an end is taken for a writer still to come, and the FIFO is read
/// again. While a writer holds the FIFO open a read waits for its bytes, and its close ends the
/// input: a writer that closes without writing gives an empty scenario. (One that opens and
/// closes again between two reads, within milliseconds, cannot be told from none: the host
/// waits on, and says so on the notices' stream.)
class PipeInput {
 public:
  /// Input from file, which stays the caller's and has not been read from; notices (that the
  /// host waits for a writer) go to notices, naming the input by label.
  PipeInput(std::FILE* file, std::ostream& notices, std::string label);

  /// Whether file is a pipe or FIFO: only then is reader() of use.
  bool isPipe() const;
  /// A LineReader over this input.
  LineReader reader() { return LineReader(&PipeInput::read, this); }

 private:
  static long read(void* context, char* buffer, size_t capacity, int& error);

  HANDLE handle_;
  std::ostream& notices_;
  std::string label_;
  bool arrived_ = false;  ///< a byte has come: an end from now on is the writer's close
};
