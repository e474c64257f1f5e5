// Read before each source of a plug-in built without an IMPORTS file (wyciszak_add_plugin):
// a call to what writes to standard output or standard error, or formats with the C library,
// does not build, and the error names the function and what to use instead. Nothing shows
// those streams in the host, and the C runtime's stdio and formatting would bring some 20 KB,
// its locale, heap and locks into the DLL.
#pragma once

// Read first, so that the macros below outlive a later <cstdio>, which undefines its names.
#ifdef __cplusplus
#include <cstdio>
#else
#include <stdio.h>
#endif

#define WYC_STDIO_REFUSED(function)                                                   \
  __attribute__((error(#function " writes to a console that the host does not have; " \
                                 "write a log line with writeLog (support/log.h) instead")))

#define WYC_FORMATTING_REFUSED(function)                                                   \
  __attribute__((error(#function                                                           \
                       " formats with the C library, which brings its locale, heap "       \
                       "and locks into a plug-in; use formatText (support/format.h, C++) " \
                       "to format into a buffer, or writeLog (support/log.h)")))

int wycRefusedPrintf(const char*, ...) WYC_STDIO_REFUSED(printf);
int wycRefusedVprintf(const char*, ...) WYC_STDIO_REFUSED(vprintf);
int wycRefusedPuts(const char*) WYC_STDIO_REFUSED(puts);
int wycRefusedPutchar(int) WYC_STDIO_REFUSED(putchar);
int wycRefusedFprintf(FILE*, const char*, ...) WYC_STDIO_REFUSED(fprintf);
int wycRefusedVfprintf(FILE*, const char*, ...) WYC_STDIO_REFUSED(vfprintf);
int wycRefusedFputs(const char*, FILE*) WYC_STDIO_REFUSED(fputs);
void wycRefusedPerror(const char*) WYC_STDIO_REFUSED(perror);
int wycRefusedSprintf(char*, const char*, ...) WYC_FORMATTING_REFUSED(sprintf);
int wycRefusedSnprintf(char*, size_t, const char*, ...) WYC_FORMATTING_REFUSED(snprintf);
int wycRefusedVsprintf(char*, const char*, ...) WYC_FORMATTING_REFUSED(vsprintf);
int wycRefusedVsnprintf(char*, size_t, const char*, ...) WYC_FORMATTING_REFUSED(vsnprintf);
#ifdef __cplusplus
// std::printf and the rest, as <cstdio> offers them, meet the same refusal.
namespace std {
using ::wycRefusedFprintf;
using ::wycRefusedFputs;
using ::wycRefusedPerror;
using ::wycRefusedPrintf;
using ::wycRefusedPutchar;
using ::wycRefusedPuts;
using ::wycRefusedSnprintf;
using ::wycRefusedSprintf;
using ::wycRefusedVfprintf;
using ::wycRefusedVprintf;
using ::wycRefusedVsnprintf;
using ::wycRefusedVsprintf;
}  // namespace std
#endif

// Function-like, so that only a call is caught: a format attribute that names printf is not.
// The names are the C library's own, not the project's style.
// NOLINTBEGIN(readability-identifier-naming)
#define printf(...) wycRefusedPrintf(__VA_ARGS__)
#define vprintf(...) wycRefusedVprintf(__VA_ARGS__)
#define puts(...) wycRefusedPuts(__VA_ARGS__)
#define putchar(...) wycRefusedPutchar(__VA_ARGS__)
#define fprintf(...) wycRefusedFprintf(__VA_ARGS__)
#define vfprintf(...) wycRefusedVfprintf(__VA_ARGS__)
#define fputs(...) wycRefusedFputs(__VA_ARGS__)
#define perror(...) wycRefusedPerror(__VA_ARGS__)
#define sprintf(...) wycRefusedSprintf(__VA_ARGS__)
#define snprintf(...) wycRefusedSnprintf(__VA_ARGS__)
#define vsprintf(...) wycRefusedVsprintf(__VA_ARGS__)
#define vsnprintf(...) wycRefusedVsnprintf(__VA_ARGS__)
// NOLINTEND(readability-identifier-naming)
