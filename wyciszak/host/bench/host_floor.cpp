// The floor the emulated host is measured against: reads a scenario line by line twice, as the
// host does, then writes a transcript line by line, with no logic in between.
//   host_floor <scenario> <transcript>
#include <cstdio>

namespace {

bool readLines(const char* path, char* line, int size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  while (std::fgets(line, size, file) != nullptr) {
  }
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static char line[65538];
  if (argc != 3) {
    std::fputs("usage: host_floor <scenario> <transcript>\n", stderr);
    return 1;
  }
  if (!readLines(argv[1], line, sizeof line) || !readLines(argv[1], line, sizeof line)) return 1;
  std::FILE* transcript = std::fopen(argv[2], "rb");
  if (transcript == nullptr) return 1;
  while (std::fgets(line, sizeof line, transcript) != nullptr) std::fputs(line, stdout);
  std::fclose(transcript);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
