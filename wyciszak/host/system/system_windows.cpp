#include "wyciszak/host/system/system_windows.h"

#include <algorithm>

#include "wyciszak/host/system/system_message.h"
#include "wyciszak/host/text/wide_text.h"

HandleSink::HandleSink(HANDLE handle) : handle_(handle) {
  DWORD mode;
  console_ = GetConsoleMode(handle, &mode) != 0;
}

bool HandleSink::write(const char* bytes, std::size_t count) {
  if (!console_) {
    while (count > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr) ||
          written == 0) {
        error_ = GetLastError();
        return false;
      }
      bytes += written;
      count -= written;
    }
    return true;
  }
  // A console shows UTF-16 whatever its code page; a sequence cut at the end waits for its rest.
  pending_.append(bytes, count);
  size_t end = pending_.size();
  size_t back = 0;
  while (back < end && back < 4 &&
         (static_cast<uint8_t>(pending_[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back < end) {
    const auto lead = static_cast<uint8_t>(pending_[end - 1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1) end -= back + 1;
  }
  if (end == 0) return true;
  const int wide =
      MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), &text[0], wide);
  pending_.erase(0, end);
  DWORD written;
  if (!WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    error_ = GetLastError();
    return false;
  }
  return true;
}

std::string HandleSink::error() const { return windowsError(error_); }

std::string windowsError(DWORD error, const std::string& subject) {
  wchar_t* text = nullptr;
  // The inserts are left as they stand and filled by systemMessage: Windows would read
  // arguments nobody passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::string system =
      length != 0 && text != nullptr ? fromWide(std::wstring(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  return systemMessage(error, system, subject);
}

std::wstring toWide(const std::string& text) {
  const std::u16string wide = utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string fromWide(const std::wstring& text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}
std::wstring fullPathOf(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

std::wstring folderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool readFile(const std::wstring& path, std::string& bytes, uint64_t& size, DWORD& error) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  LARGE_INTEGER length;
  bool ok = GetFileSizeEx(file, &length) != 0;
  if (ok) {
    size = static_cast<uint64_t>(length.QuadPart);
    bytes.resize(size < kMostFileRead ? static_cast<size_t>(size) : kMostFileRead);
    DWORD got = 0;
    ok = bytes.empty() ||
         ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) != 0;
    bytes.resize(got);
  }
  if (!ok) error = GetLastError();
  CloseHandle(file);
  return ok;
}

bool createProcessInheriting(const std::wstring& program, std::wstring commandLine, DWORD flags,
                             const STARTUPINFOW& startup, const std::vector<HANDLE>& inherited,
                             PROCESS_INFORMATION& started) {
  std::vector<HANDLE> handles;
  for (HANDLE handle : inherited) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        std::find(handles.begin(), handles.end(), handle) == handles.end()) {
      handles.push_back(handle);
    }
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<uint8_t> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  const bool listed =
      !handles.empty() && InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  if (listed) {
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(attributes);
      SetLastError(error);
      return false;
    }
    extended.lpAttributeList = attributes;
  }
  const BOOL created =
      CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, listed ? TRUE : FALSE,
                     flags | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                     &extended.StartupInfo, &started);
  const DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return created != 0;
}
