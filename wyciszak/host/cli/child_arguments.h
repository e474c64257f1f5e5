// The command line the plug-in's process is started with: the hidden mode and what the child
// needs of the run, built and read back by one pair of functions, field by field; and the
// process as the supervisor started it ahead of the judge, handed to the judge in one argument.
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
  /// Started ahead of its judge: an event it inherits, set once the judge observes it, which it
  /// waits for before anything of its run; 0 when the judge started it already observed.
  uint32_t observedEvent = 0;
  bool trace = false;        ///< --trace
  bool interactive = false;  ///< the scenario comes from the prompt
  bool console = false;      ///< that prompt is a console
  bool underGdb = false;     ///< run under gdbserver, not the host's observer
  bool journal = false;      ///< it sends the judge a journal, not a transcript
  std::string label;         ///< the scenario as messages name it ("<stdin>" for input)
  std::string dllPath;       ///< the plug-in as given (UTF-8)
};

/// The child's command line after the program's name (UTF-8): the mode, the handles, the
/// flags, the label and the path, each text quoted as CommandLineToArgvW reads it back whole.
std::string childCommandLine(const ChildArguments& child);
/// The fields back from the child's arguments as its program got them: the program's name, the
/// mode, then the rest as childCommandLine wrote them. False when they are not a child's.
bool parseChildArguments(const std::vector<std::string>& arguments, ChildArguments& child);

/// The plug-in's process as the supervisor started it, waiting for its observedEvent: handles
/// the judge inherits (0 for the job when the system gave none) and the ids it names.
struct ChildAhead {
  uint32_t process = 0;
  uint32_t processId = 0;
  uint32_t threadId = 0;  ///< its first thread, the host's
  uint32_t job = 0;       ///< the job that holds it and every process it starts
  uint32_t shared = 0;    ///< the section it publishes in
  uint32_t output = 0;    ///< the reading ends of its standard output and standard error
  uint32_t errors = 0;
  uint32_t observedEvent = 0;
};

/// The argument that names no child started ahead.
constexpr char kNoChildAhead[] = "-";
/// The one argument of the judge's command line that hands it the child: its words in decimal,
/// separated by commas.
std::string childAheadArgument(const ChildAhead& child);
/// The child back from that argument; false for kNoChildAhead or anything not written by
/// childAheadArgument.
bool parseChildAhead(const std::string& argument, ChildAhead& child);
