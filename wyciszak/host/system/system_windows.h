// What both of the host's Windows processes write and name with: a sink over a handle, the
// host's UTF-8 texts in the form of Windows' wide calls and back, a Windows error in words.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wyciszak/host/text/output_buffer.h"

/// The function of type Function that module exports by name, or null (for a null module too).
template <typename Function>
Function exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(
      module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr);
}
/// The same of a module already loaded, by its name (L"ntdll.dll").
template <typename Function>
Function exported(const wchar_t* module, const char* name) {
  return exported<Function>(GetModuleHandleW(module), name);
}

/// Whether the host runs under Wine (its ntdll says its version).
inline bool underWine() { return exported<void*>(L"ntdll.dll", "wine_get_version") != nullptr; }

/// A sink over a Windows handle: the bytes as they are, or to a console as UTF-16.
class HandleSink : public OutputSink {
 public:
  /// A sink writing to handle.
  explicit HandleSink(HANDLE handle);
  bool write(const char* bytes, std::size_t count) override;
  std::string error() const override;
  /// True when the handle is a console.
  bool console() const { return console_; }

 private:
  HANDLE handle_;
  bool console_;
  DWORD error_ = 0;
  std::string pending_;  // the start of a UTF-8 sequence a console write cut off
};

/// A UTF-8 text (a path) in the form of Windows' wide calls.
std::wstring toWide(const std::string& text);
/// A text of Windows' wide calls in UTF-8.
std::string fromWide(const std::wstring& text);

/// A Windows error as its number and the system's text for it; each insert the text leaves
/// for a caller to fill (%1) names subject instead.
std::string windowsError(DWORD error, const std::string& subject = std::string());

/// A file's full path, or the path itself when Windows cannot make it full.
std::wstring fullPathOf(const std::wstring& path);
/// The folder of a path with its last separator, or empty.
std::wstring folderOf(const std::wstring& path);
/// The most of a file readFile reads: a plug-in larger than this is read only so far for its
/// headers and imports.
constexpr DWORD kMostFileRead = 64u << 20;
/// The start of a file (all of it up to kMostFileRead) and its size; false with the Windows
/// error.
bool readFile(const std::wstring& path, std::string& bytes, uint64_t& size, DWORD& error);

/// CreateProcessW for a process that inherits the handles given (inheritable ones; none null
/// among them twice) and no other, as a process that starts others at the same time must start
/// each; false with the Windows error in GetLastError.
bool createProcessInheriting(const std::wstring& program, std::wstring commandLine, DWORD flags,
                             const STARTUPINFOW& startup, const std::vector<HANDLE>& inherited,
                             PROCESS_INFORMATION& started);
