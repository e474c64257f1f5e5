// The text of a Windows error as the host reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// "Windows error <code>: <text>": the system's text without its line end and full stop, each
/// insert it leaves for a caller to fill (%1, %2!s!) filled with subject; "Windows error
/// <code>" alone when the system has no text.
std::string systemMessage(uint32_t code, std::string_view text, std::string_view subject);
