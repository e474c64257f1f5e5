/*
 * Lays out the exit status table for --help, with each description wrapped word by word beside its
 * number under a fixed indent.
 */
#include "wyciszak/host/verdict/exit_status.h"

std::string exitStatusHelp(size_t width) {
  constexpr size_t kIndent = 7;  // "  130  "
  std::string help = "exit status:\n";
  for (const ExitStatus& status : kExitStatuses) {
    std::string line = "  " + std::to_string(status.number);
    line.resize(kIndent, ' ');
    // Words join the line while they fit; the rest go on indented lines below it.
    const std::string description = status.description;
    size_t at = 0;
    bool first = true;
    while (at < description.size()) {
      size_t end = description.find(' ', at);
      if (end == std::string::npos) end = description.size();
      const std::string word = description.substr(at, end - at);
      // The 1 is the joining space, so a line may fill width exactly. The first word skips the
      // test: one too long for width overruns its line instead of leaving an empty one above it.
      if (!first && line.size() + 1 + word.size() > width) {
        help += line + '\n';
        line.assign(kIndent, ' ');
        first = true;
      }
      if (!first) line += ' ';
      line += word;
      first = false;
      at = end + 1;
    }
    help += line + '\n';
  }
  return help;
}
