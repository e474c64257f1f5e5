/// @file
/// Calling convention and word size shared with the host, and what lets the protocol's headers
/// read as C11 as well as C++17: each record, constant and check is declared once, for both.
#pragma once

#include <stdint.h>

#ifndef __cplusplus
#include <assert.h>    // static_assert
#include <stdalign.h>  // alignof
#endif

/// A constant of the protocol: in C++ a typed constant, in C an enumerator, so that it is a
/// constant expression (a case label) in both. In C its type is int: a value above INT_MAX
/// (all bits set) reads there as the int of the same bits, which converts back unchanged.
#ifdef __cplusplus
#define WYC_CONSTANT(type, name, value) constexpr type name = value
#else
#define WYC_CONSTANT(type, name, value) enum { name = (int)(value) }
#endif

/// A check of a record's layout, made as the header is compiled, in C as in C++.
#define WYC_LAYOUT_CHECK(condition) static_assert(condition, #condition)

/// Declares a record, and in C its name as a type of its own too, where a struct's tag alone
/// is no type name (`typedef struct Name Name`).
#ifdef __cplusplus
#define WYC_C_TYPE(name) struct name
#else
#define WYC_C_TYPE(name) typedef struct name name
#endif

/// A C++ default argument, left out in C, where the caller gives every argument.
#ifdef __cplusplus
#define WYC_DEFAULT(value) = value
#else
#define WYC_DEFAULT(value)
#endif

/// A function of the support library as C sees it: the same name, bound to the symbol the
/// C++ function has (its mangled name), so that a C plug-in calls the library's functions by
/// their names while C++ code keeps the linkage it always had. Nothing in C++.
#ifdef __cplusplus
#define WYC_CXX_SYMBOL(mangled)
#else
#define WYC_CXX_SYMBOL(mangled) __asm__(WYC_LABEL_TEXT(__USER_LABEL_PREFIX__) mangled)
#define WYC_LABEL_TEXT(prefix) WYC_LABEL_TEXT_OF(prefix)
#define WYC_LABEL_TEXT_OF(prefix) #prefix
#endif

/// The host's operations and the plug-in's export clean their own arguments off the stack,
/// as Windows system interfaces do. 32-bit Linux honours the same attribute, so both targets
/// agree on every call through the host's table.
#define WYC_STDCALL __attribute__((stdcall))

/// A log format is checked as the C99 printf that the library's formatter follows on every
/// target (support/format.h), not as the Windows runtime's. Clang knows only the one name.
#ifdef __clang__
#define WYC_LOG_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))
#else
#define WYC_LOG_FORMAT(formatArg, firstArg) __attribute__((format(gnu_printf, formatArg, firstArg)))
#endif

static_assert(sizeof(void*) == 4, "the host's records carry 32-bit pointers");

#ifdef __cplusplus

/// A pointer as it travels in a 32-bit parameter word.
inline uint32_t toWord(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// A parameter word taken back as a pointer.
template <typename T>
inline T* fromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

#endif  // __cplusplus
