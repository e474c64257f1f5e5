#include "wyciszak/host/cli/pipe_input_windows.h"

#include <io.h>

#include <cerrno>
#include <utility>

namespace {

// How often a FIFO without a writer is read again, and after how long the host says that it
// waits.
constexpr DWORD kRetryMs = 10;
constexpr ULONGLONG kNoticeMs = 2000;
// A read that finds no writer ends at once; one that took this long waited for the bytes of a
// writer, which then closed the FIFO.
constexpr ULONGLONG kWaitedMs = 50;

}  // namespace

PipeInput::PipeInput(std::FILE* file, std::ostream& notices, std::string label)
    : handle_(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))),
      notices_(notices),
      label_(std::move(label)) {}

bool PipeInput::isPipe() const { return GetFileType(handle_) == FILE_TYPE_PIPE; }

long PipeInput::read(void* context, char* buffer, size_t capacity, int& error) {
  auto& self = *static_cast<PipeInput*>(context);
  const ULONGLONG begin = GetTickCount64();
  bool told = false;
  for (;;) {
    const ULONGLONG start = GetTickCount64();
    DWORD count = 0;
    if (!ReadFile(self.handle_, buffer, static_cast<DWORD>(capacity), &count, nullptr)) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return 0;
      error = EIO;
      return -1;
    }
    if (count > 0) {
      self.arrived_ = true;
      return static_cast<long>(count);
    }
    if (self.arrived_ || GetTickCount64() - start >= kWaitedMs) return 0;
    if (!told && GetTickCount64() - begin >= kNoticeMs) {
      self.notices_ << "wyciszak-host: waiting for a writer to open " << self.label_ << '\n'
                    << std::flush;
      told = true;
    }
    Sleep(kRetryMs);
  }
}
