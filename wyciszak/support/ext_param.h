/// @file
/// Named values carried behind the ordinary content of a text. A parameter is the separator,
/// a name of one or more characters, "=" and a value that runs up to the next separator or the
/// end of the text; whatever stands before the first separator belongs to no parameter. A name
/// is found as the first occurrence of separator, name and "=", compared byte for byte; later
/// occurrences of the same name are left alone.
///
/// Two flavours: over character buffers with a capacity (terminator included), answering
/// whether they succeeded; and over std::string, which cannot fail. Writing through the buffer
/// flavour moves the parameter to the end of the text; the string flavour keeps its place.
/// All four keep no state and take time linear in the length of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The character that begins every parameter.
constexpr char EXT_PARAM_SEPARATOR = 26;

/// Reads the value of name from text into out, cut to cap - 1 characters; true when found.
/// out holds a terminated text on every path but cap 0, which answers false and writes
/// nothing. out must not overlap text.
bool getExtParam(const char* text, const char* name, char* out, uint32_t cap);

/// Writes source with name's first occurrence taken out and name=value appended at the end;
/// true when it all fits in cap. out is either source itself (edited in place) or a buffer
/// that does not overlap it; name and value lie outside out. Nothing is written at or beyond
/// out[cap].
/// False without touching out for an empty name, and for an absent name that does not fit.
/// False for a present name that does not fit: out then holds source without the old
/// parameter, cut to cap - 1 characters when even that does not fit.
bool setExtParam(const char* source, const char* name, const char* value, char* out, uint32_t cap);

// The string flavour reports running out of memory by throwing, so it needs the C++ runtime,
// which a plug-in DLL does not carry (wyciszak_add_plugin): a call to it from a plug-in's
// sources does not build.
#ifdef WYC_PLUGIN_DLL
#define WYC_NEEDS_CXX_RUNTIME                                                       \
  __attribute__((                                                                   \
      error("the string flavour of the extended parameters needs the C++ runtime, " \
            "which a plug-in DLL does not carry: use getExtParam and setExtParam, " \
            "the buffer flavour")))
#else
#define WYC_NEEDS_CXX_RUNTIME
#endif

/// The value of name's first occurrence in text, whole; empty when absent or name is empty.
/// For test programs: it needs the C++ runtime, and a call from a plug-in's sources does not
/// build (use getExtParam).
std::string getExtParamStr(std::string text, std::string name) WYC_NEEDS_CXX_RUNTIME;

/// text with the value of name's first occurrence replaced in its place, or name=value
/// appended when absent; text unchanged when name is empty. For test programs, as
/// getExtParamStr (use setExtParam).
std::string setExtParamStr(std::string text, std::string name,
                           std::string value) WYC_NEEDS_CXX_RUNTIME;

/// True when cap holds a text of textLength characters followed by a parameter of the given
/// name and value lengths and a terminator. The sum is formed so that it cannot wrap.
bool extParamFits(uint32_t cap, std::size_t textLength, std::size_t nameLength,
                  std::size_t valueLength);
