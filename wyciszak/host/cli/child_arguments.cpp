/*
 * Turns two structures into command-line text and reads them back. ChildArguments becomes the
 * words the plug-in's process is started with, and ChildAhead becomes one comma-separated argument
 * for the judge. Writer and reader agree by position alone: the enum in parseChildArguments
 * follows the order childCommandLine writes, and both ChildAhead functions walk kAheadWords. A
 * field added to one side must be added to the other at the same place.
 */
#include "wyciszak/host/cli/child_arguments.h"

#include <algorithm>
#include <cstdlib>

#include "wyciszak/host/system/quoted_argument.h"

namespace {

// The flags' letters, in the one argument they share (never empty: "-" for none).
constexpr char kTrace = 't';
constexpr char kInteractive = 'i';
constexpr char kConsole = 'c';
constexpr char kUnderGdb = 'g';
constexpr char kJournal = 'j';

// A handle as a decimal number; false when the text is none.
bool handleOf(const std::string& text, uint32_t& handle) {
  // Digits only, because strtoul alone would also take leading blanks, a sign or trailing text.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  handle = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// The words of a child started ahead, in the order of its argument.
constexpr uint32_t ChildAhead::*kAheadWords[] = {&ChildAhead::process,  &ChildAhead::processId,
                                                 &ChildAhead::threadId, &ChildAhead::job,
                                                 &ChildAhead::shared,   &ChildAhead::output,
                                                 &ChildAhead::errors,   &ChildAhead::observedEvent};

}  // namespace

std::string childCommandLine(const ChildArguments& child) {
  // Trace and journal together give "-tj". The letters' order carries no meaning, as the reader
  // only looks each one up.
  std::string flags = "-";
  if (child.trace) flags += kTrace;
  if (child.interactive) flags += kInteractive;
  if (child.console) flags += kConsole;
  if (child.underGdb) flags += kUnderGdb;
  if (child.journal) flags += kJournal;
  return std::string(kChildMode) + " " + std::to_string(child.shared) + " " +
         std::to_string(child.interruptEvent) + " " + std::to_string(child.observedEvent) + " " +
         flags + " " + quotedArgument(child.label) + " " + quotedArgument(child.dllPath);
}

bool parseChildArguments(const std::vector<std::string>& arguments, ChildArguments& child) {
  enum { PROGRAM, MODE, SHARED, INTERRUPT, OBSERVED, FLAGS, LABEL, DLL, COUNT };
  // The size is compared first, so that no index below runs past the end. On false, some of
  // child's handles may already be set.
  if (arguments.size() != COUNT || arguments[MODE] != kChildMode ||
      !handleOf(arguments[SHARED], child.shared) ||
      !handleOf(arguments[INTERRUPT], child.interruptEvent) ||
      !handleOf(arguments[OBSERVED], child.observedEvent) || arguments[FLAGS].empty() ||
      arguments[FLAGS][0] != '-') {
    return false;
  }
  const std::string& flags = arguments[FLAGS];
  child.trace = flags.find(kTrace) != std::string::npos;
  child.interactive = flags.find(kInteractive) != std::string::npos;
  child.console = flags.find(kConsole) != std::string::npos;
  child.underGdb = flags.find(kUnderGdb) != std::string::npos;
  child.journal = flags.find(kJournal) != std::string::npos;
  child.label = arguments[LABEL];
  child.dllPath = arguments[DLL];
  return true;
}

std::string childAheadArgument(const ChildAhead& child) {
  std::string argument;
  for (const auto word : kAheadWords) {
    if (!argument.empty()) argument += ',';
    argument += std::to_string(child.*word);
  }
  return argument;
}

bool parseChildAhead(const std::string& argument, ChildAhead& child) {
  ChildAhead read;
  size_t at = 0;
  for (const auto word : kAheadWords) {
    // Too few words end here: after "5" at is 2, past the size of 1, where substr would throw.
    if (at > argument.size()) return false;
    const size_t comma = std::min(argument.find(',', at), argument.size());
    if (!handleOf(argument.substr(at, comma - at), read.*word)) return false;
    at = comma + 1;
  }
  // After the last word at is one past the end, so "1,2,3,4,5,6,7,8" (15 characters) gives 16. A
  // ninth word or a trailing comma leaves it short and is refused.
  if (at != argument.size() + 1 || read.process == 0 || read.processId == 0) return false;
  // Copied only now, so that a refused argument leaves the caller's child as it was.
  child = read;
  return true;
}
