// The emulated host's exit statuses, in one list: the constants the host ends with, and the
// table --help prints and the tests check against the README.
#pragma once

#include <cstddef>
#include <string>

// X(constant, number, what it says, as --help words it)
#define WYC_EXIT_STATUSES(X)                                                                       \
  X(EXIT_SCENARIO_RAN, 0, "the scenario ran")                                                      \
  X(EXIT_FAILED, 1,                                                                                \
    "bad usage, a scenario that cannot be read, a plug-in that does not load or lacks "            \
    "_IMessageProc@4, or out of memory")                                                           \
  X(EXIT_BAD_SCENARIO, 2,                                                                          \
    "a bad scenario line (every one is reported), or one that cannot be played")                   \
  X(EXIT_UNOFFERED_POSITION, 3, "the plug-in called a host operation this host does not offer")    \
  X(EXIT_PLUGIN_FAULT, 4,                                                                          \
    "the plug-in faulted: an exception it did not handle, on any of its threads; a thread it "     \
    "left running when it was unloaded (its own, or a worker in its code), or a process it "       \
    "started; a call that left the FPU control word or MXCSR changed, returned with the stack "    \
    "off (an export that is not stdcall), or left the host's stack written over")                  \
  X(EXIT_STACK_OVERFLOW, 5, "the plug-in overflowed its stack")                                    \
  X(EXIT_BAD_HANDOVER, 6,                                                                          \
    "the plug-in handed the host what it cannot read (an operation's argument, a text)")           \
  X(EXIT_PLUGIN_ABORTED, 7,                                                                        \
    "the plug-in aborted (abort, or std::terminate for an exception out of it)")                   \
  X(EXIT_PLUGIN_ENDED_PROCESS, 8,                                                                  \
    "the plug-in ended the process itself (ExitProcess, TerminateProcess, exit, by any route), "   \
    "or the host's thread (ExitThread), or reached for the host's own processes")                  \
  X(EXIT_DLLMAIN_FAULT, 9, "the plug-in faulted in its DllMain, as it was loaded or unloaded")     \
  X(EXIT_TIMEOUT, 10, "a call into the plug-in did not return within the time limit")              \
  X(EXIT_WRITE_ERROR, 11, "the transcript could not be written")                                   \
  X(EXIT_TRANSCRIPT_DIFFERS, 12, "with --expect: the transcript differs from the expected one")    \
  X(EXIT_HEAP_MISUSE, 13,                                                                          \
    "the plug-in misused its heap: freed a block twice, freed what it never got, or wrote past "   \
    "a block")                                                                                     \
  X(EXIT_HEAP_LEAK, 14, "the plug-in leaked: blocks still held after it was stopped and unloaded") \
  X(EXIT_FINDINGS, 15,                                                                             \
    "with --verify: a check found something; each finding is in the report folder")                \
  X(EXIT_INTERRUPTED, 130, "interactive mode ended by Ctrl+C, the plug-in stopped and unloaded")

// Turns one row into a compile-time int and drops the description: the first row becomes constexpr
// int EXIT_SCENARIO_RAN = 0. The semicolon has to be in the macro, because the rows of the list
// follow each other with nothing between them.
#define WYC_EXIT_CONSTANT(constant, number, description) constexpr int constant = number;
// Two rows with the same constant would not compile, but two with the same number would, so
// keeping the numbers distinct is up to whoever edits the list. A constant's name must not be a
// macro already, as EXIT_FAILURE from <cstdlib> is, or it would be replaced before the declaration
// is formed.
WYC_EXIT_STATUSES(WYC_EXIT_CONSTANT)
#undef WYC_EXIT_CONSTANT

/// One exit status as the host documents it.
struct ExitStatus {
  // exitStatusHelp pads the number to a fixed column; up to three digits leave at least two spaces
  // before the description.
  int number;
  // Made from the row's own spelling, so it reads "EXIT_TIMEOUT" and not "10".
  const char* name;         ///< the constant's name
  // A row's adjacent literals are joined into one string without line breaks, so each piece must
  // carry the space at its seam. exitStatusHelp breaks the text at spaces and builds a std::string
  // from it, so it must not be null.
  const char* description;  ///< as --help says it
};

// The braces fill ExitStatus by position, so the order here must follow its fields: the timeout
// row becomes {10, "EXIT_TIMEOUT", ...}. Nothing sorts the table; its ascending order is that of
// the rows in WYC_EXIT_STATUSES, so a new status belongs at its numeric place there, and --help
// prints it in that place.
#define WYC_EXIT_ROW(constant, number, description) {number, #constant, description},
/// Every exit status, in ascending order.
constexpr ExitStatus kExitStatuses[] = {WYC_EXIT_STATUSES(WYC_EXIT_ROW)};
#undef WYC_EXIT_ROW

/// The "exit status:" part of --help: every status with its description, wrapped to width.
std::string exitStatusHelp(size_t width = 92);
