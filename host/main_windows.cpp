// wyciszak-host: loads a plug-in DLL, plays a scenario with it and writes the transcript.
//
//   wyciszak-host [--trace] <plug-in.dll> [<scenario>|-]
//
// Without a scenario file, or with -, the scenario comes from standard input. Exit status:
// 0 the scenario ran; 1 bad usage, an unreadable scenario or a plug-in that does not load;
// 2 a scenario line that cannot be played; 3 the plug-in called a table position the host
// does not offer.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <streambuf>
#include <string>
#include <vector>

#include "host/emulated_host.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BAD_SCENARIO = 2;
constexpr char kExport[] = "_IMessageProc@4";

void* createThread(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                   uint32_t creationFlags, uint32_t* threadId) {
  return CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                      reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                      argument, creationFlags, reinterpret_cast<LPDWORD>(threadId));
}

// A stream buffer that writes UTF-8 to a Windows console as UTF-16, so that the letters show
// whatever code page the console is in. Only whole characters are written; a sequence split
// between two writes waits for its end.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    pending_ += static_cast<char>(c);
    if (c == '\n') writeWhole();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.find('\n') != std::string::npos) writeWhole();
    return count;
  }
  int sync() override {
    writeWhole();
    return 0;
  }

 private:
  void writeWhole() {
    size_t end = pending_.size();
    // Step back over an unfinished sequence: continuation bytes, then their lead byte.
    size_t back = 0;
    while (back < end && back < 4 &&
           (static_cast<uint8_t>(pending_[end - 1 - back]) & 0xC0) == 0x80) {
      ++back;
    }
    if (back < end) {
      const auto lead = static_cast<uint8_t>(pending_[end - 1 - back]);
      const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length > back + 1) end -= back + 1;
    }
    if (end == 0) return;
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), &text[0], wide);
    DWORD written;
    WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    pending_.erase(0, end);
  }

  HANDLE console_;
  std::string pending_;
};

// Streams that go to a console get a ConsoleBuffer; pipes and files get the bytes as they are.
void writeUtf8ToConsoles() {
  DWORD mode;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // Never released: the streams may be flushed by the exit code after main.
  if (GetConsoleMode(output, &mode)) std::cout.rdbuf(new ConsoleBuffer(output));
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (GetConsoleMode(error, &mode)) std::cerr.rdbuf(new ConsoleBuffer(error));
}

int usage() {
  std::cerr << "usage: wyciszak-host [--trace] <plug-in.dll> [<scenario>|-]\n";
  return EXIT_USAGE;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readAll(std::istream& in, std::string& text) {
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  // Plain \n on every stream, whatever the console would make of it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  writeUtf8ToConsoles();

  bool trace = false;
  std::string dllPath;
  std::string scenarioPath = "-";
  int positional = 0;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--trace") {
      trace = true;
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      std::cerr << "wyciszak-host: unknown option " << argument << '\n';
      return usage();
    } else if (positional == 0) {
      dllPath = argument, ++positional;
    } else if (positional == 1) {
      scenarioPath = argument, ++positional;
    } else {
      return usage();
    }
  }
  if (positional == 0) return usage();

  std::string scenarioText;
  const bool fromStdin = scenarioPath == "-";
  const std::string label = fromStdin ? "<stdin>" : scenarioPath;
  if (fromStdin) {
    readAll(std::cin, scenarioText);
  } else {
    std::ifstream file(scenarioPath, std::ios::binary);
    if (!file || !readAll(file, scenarioText)) {
      std::cerr << "wyciszak-host: cannot read the scenario " << scenarioPath << '\n';
      return EXIT_USAGE;
    }
  }
  std::vector<Command> commands;
  ScenarioError error;
  if (!parseScenario(scenarioText, commands, error)) {
    std::cerr << label << ':' << error.line << ": " << error.what << '\n';
    return EXIT_BAD_SCENARIO;
  }

  HMODULE module = LoadLibraryA(dllPath.c_str());
  if (module == nullptr) {
    std::cerr << "wyciszak-host: cannot load the plug-in " << dllPath << " (Windows error "
              << GetLastError() << ")\n";
    return EXIT_USAGE;
  }
  auto proc =
      reinterpret_cast<MessageProc>(reinterpret_cast<void*>(GetProcAddress(module, kExport)));
  if (proc == nullptr) {
    std::cerr << "wyciszak-host: " << dllPath << " does not export " << kExport << '\n';
    FreeLibrary(module);
    return EXIT_USAGE;
  }
  std::cout << "loaded " << baseName(dllPath) << '\n';

  bool played;
  {
    EmulatedHost host(proc, std::cout, std::cerr, trace);
    host.setThreadStarter(&createThread);
    host.start();
    played = host.play(commands, label);
    host.stop();
  }
  if (FreeLibrary(module)) {
    std::cout << "unloaded\n";
  } else {
    std::cout << "unloading failed (Windows error " << GetLastError() << ")\n";
  }
  std::cout.flush();
  return played ? 0 : EXIT_BAD_SCENARIO;
}
