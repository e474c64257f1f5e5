// Read before each source of a plug-in built without an IMPORTS file (wyciszak_add_plugin):
// a call to what writes to standard output or standard error does not build, and the error
// names the function and what to use instead. Nothing shows those streams in the host, and
// the C runtime's stdio would bring some 20 KB and its locks into the DLL.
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

int wycRefused_printf(const char*, ...) WYC_STDIO_REFUSED(printf);
int wycRefused_vprintf(const char*, ...) WYC_STDIO_REFUSED(vprintf);
int wycRefused_puts(const char*) WYC_STDIO_REFUSED(puts);
int wycRefused_putchar(int) WYC_STDIO_REFUSED(putchar);
int wycRefused_fprintf(FILE*, const char*, ...) WYC_STDIO_REFUSED(fprintf);
int wycRefused_vfprintf(FILE*, const char*, ...) WYC_STDIO_REFUSED(vfprintf);
int wycRefused_fputs(const char*, FILE*) WYC_STDIO_REFUSED(fputs);
void wycRefused_perror(const char*) WYC_STDIO_REFUSED(perror);
#ifdef __cplusplus
// std::printf and the rest, as <cstdio> offers them, meet the same refusal.
namespace std {
using ::wycRefused_fprintf;
using ::wycRefused_fputs;
using ::wycRefused_perror;
using ::wycRefused_printf;
using ::wycRefused_putchar;
using ::wycRefused_puts;
using ::wycRefused_vfprintf;
using ::wycRefused_vprintf;
}  // namespace std
#endif

// Function-like, so that only a call is caught: a format attribute that names printf is not.
#define printf(...) wycRefused_printf(__VA_ARGS__)
#define vprintf(...) wycRefused_vprintf(__VA_ARGS__)
#define puts(...) wycRefused_puts(__VA_ARGS__)
#define putchar(...) wycRefused_putchar(__VA_ARGS__)
#define fprintf(...) wycRefused_fprintf(__VA_ARGS__)
#define vfprintf(...) wycRefused_vfprintf(__VA_ARGS__)
#define fputs(...) wycRefused_fputs(__VA_ARGS__)
#define perror(...) wycRefused_perror(__VA_ARGS__)
