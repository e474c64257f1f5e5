// The command line the judge starts the plug-in's process with: the hidden mode and what the
// child needs of the run, built and read back by one pair of functions, field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The hidden first argument of the plug-in's process.
constexpr char kChildMode[] = "--wyc-observed";

/// What the plug-in's process is told of its run.
struct ChildArguments {
  uint32_t shared = 0;          ///< the section it publishes in: a handle it inherits
  uint32_t interruptEvent = 0;  ///< the judge's Ctrl+C: a handle it inherits, or 0
  bool trace = false;           ///< --trace
  bool interactive = false;     ///< the scenario comes from the prompt
  bool console = false;         ///< that prompt is a console
  bool underGdb = false;        ///< run under gdbserver, not the host's observer
  bool journal = false;         ///< it sends the judge a journal, not a transcript
  std::string label;            ///< the scenario as messages name it ("<stdin>" for input)
  std::string dllPath;          ///< the plug-in as given (UTF-8)
};

/// The child's command line after the program's name (UTF-8): the mode, the handles, the
/// flags, the label and the path, each text quoted as CommandLineToArgvW reads it back whole.
std::string childCommandLine(const ChildArguments& child);
/// The fields back from the child's arguments as its program got them: the program's name, the
/// mode, then the rest as childCommandLine wrote them. False when they are not a child's.
bool parseChildArguments(const std::vector<std::string>& arguments, ChildArguments& child);
