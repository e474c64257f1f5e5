// wyciszak-host: loads a plug-in DLL, plays a scenario with it and writes the transcript.
//
//   wyciszak-host [--trace] [-i] [--expect <file>] [--] <plug-in.dll> [<scenario>|-]
//
// Without a scenario file, or with -, the scenario comes from standard input; from a console,
// or with -i, each line is played as it is typed. Exit statuses: see kUsage.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "host/reports.h"
#include "host/session.h"
#include "host/text_diff.h"

namespace {

constexpr char kExport[] = "_IMessageProc@4";
// The project's version, which CMake reads from plugin/version.h.
constexpr char kVersion[] = "wyciszak-host (Wyciszak " WYC_PROJECT_VERSION ")\n";
constexpr char kUsageLine[] =
    "usage: wyciszak-host [--trace] [-i] [--expect <file>] [--] <plug-in.dll> [<scenario>|-]";
constexpr char kUsage[] =
    "\n"
    "Loads the plug-in, runs the host's start sequence, plays the scenario and stops the\n"
    "plug-in again, writing a transcript of everything it sees. Without a scenario, or with -,\n"
    "the scenario is read from standard input; from a console, or with -i, each line is\n"
    "played as it is typed. End with quit, or Ctrl+Z and Enter (under Wine Ctrl+D and Enter).\n"
    "\n"
    "options:\n"
    "  --trace        every call the plug-in makes into the host, field by field\n"
    "  -i             interactive: a prompt, each line played as it is entered\n"
    "  --expect FILE  compare the transcript with FILE instead of printing it; where they\n"
    "                 differ, print a unified diff and end with status 5\n"
    "  -h, --help     this text\n"
    "  --version      the version of Wyciszak this host belongs to\n"
    "  --             ends the options\n"
    "\n"
    "scenario commands (one a line; # starts a comment):\n";
constexpr char kExitStatuses[] =
    "\n"
    "exit status:\n"
    "  0  the scenario ran\n"
    "  1  bad usage, a scenario that cannot be read, a plug-in that does not load or lacks\n"
    "     _IMessageProc@4, or out of memory\n"
    "  2  a bad scenario line (every one is reported), or one that cannot be played\n"
    "  3  the plug-in called a host operation this host does not offer\n"
    "  4  the plug-in faulted (an exception inside it)\n"
    "  5  with --expect: the transcript differs from the expected one\n";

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
  std::cerr << kUsageLine << '\n';
  return EXIT_FAILED;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Windows error as its number and the system's text for it.
std::string windowsError(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = "Windows error " + std::to_string(error);
  if (length != 0 && text != nullptr) {
    std::string system(text, length);
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r' ||
                               system.back() == ' ' || system.back() == '.')) {
      system.pop_back();
    }
    if (!system.empty()) message += ": " + system;
  }
  if (text != nullptr) LocalFree(text);
  return message;
}

// The memory the loaded module occupies, from its own header.
void imageOf(HMODULE module, uint32_t& begin, uint32_t& end) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  begin = toWord(base);
  end = begin + nt->OptionalHeader.SizeOfImage;
}

// A temporary file for a second pass over standard input, removed when it is closed.
std::FILE* openSpool() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"wyc", 0, path) == 0) {
    return nullptr;
  }
  return _wfopen(path, L"w+bD");
}

bool isDiskFile(std::FILE* file) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
}

// The run under way, for the report of a fault inside the plug-in.
EmulatedHost* gRunning = nullptr;

// Reports an exception nothing inside the plug-in handled, then ends the run at once, before
// the system (or Wine's debugger) says anything of its own.
LONG WINAPI reportFault(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  HMODULE module = nullptr;
  char path[MAX_PATH] = "";
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const char*>(record->ExceptionAddress), &module)) {
    GetModuleFileNameA(module, path, sizeof path);
  }
  const std::string where = faultPlace(module != nullptr ? baseName(path) : std::string(),
                                       toWord(module), toWord(record->ExceptionAddress));
  EmulatedHost::Call call;
  if (gRunning != nullptr) call = gRunning->currentCall();
  const std::string line = describeFault(static_cast<uint32_t>(record->ExceptionCode), where,
                                         call.active, call.code, call.line);
  std::cout << line << '\n';
  std::cout.flush();
  std::cerr << "wyciszak-host: " << line << '\n';
  std::cerr.flush();
  TerminateProcess(GetCurrentProcess(), EXIT_PLUGIN_FAULT);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct Options {
  bool trace = false;
  bool interactive = false;
  bool expect = false;
  std::string expectedPath;
  std::string dllPath;
  std::string scenarioPath = "-";
};

// -1 when the run goes on; else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
  int positional = 0;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--trace") {
        options.trace = true;
      } else if (argument == "-i") {
        options.interactive = true;
      } else if (argument == "--expect") {
        if (index + 1 == argc) {
          std::cerr << "wyciszak-host: --expect needs a file\n";
          return usage();
        }
        options.expect = true;
        options.expectedPath = argv[++index];
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "-h" || argument == "--help") {
        std::cout << kUsageLine << '\n' << kUsage << SCENARIO_COMMAND_HELP << kExitStatuses;
        return 0;
      } else if (argument == "--version") {
        std::cout << kVersion;
        return 0;
      } else {
        std::cerr << "wyciszak-host: unknown option " << argument << '\n';
        return usage();
      }
      continue;
    }
    if (positional == 0) {
      options.dllPath = argument;
    } else if (positional == 1) {
      options.scenarioPath = argument;
    } else {
      std::cerr << "wyciszak-host: too many arguments\n";
      return usage();
    }
    ++positional;
  }
  if (positional == 0) {
    std::cerr << "wyciszak-host: no plug-in given\n";
    return usage();
  }
  if (options.interactive && options.scenarioPath != "-") {
    std::cerr << "wyciszak-host: -i plays standard input; leave out the scenario file\n";
    return usage();
  }
  return -1;
}

int play(const Options& options) {
  const bool fromStdin = options.scenarioPath == "-";
  const std::string label = fromStdin ? "<stdin>" : options.scenarioPath;
  const std::string what = fromStdin ? "standard input" : "the scenario " + options.scenarioPath;
  std::FILE* scenario = stdin;
  if (!fromStdin) {
    scenario = std::fopen(options.scenarioPath.c_str(), "rb");
    if (scenario == nullptr) {
      std::cerr << "wyciszak-host: " << readFailure(what, errno) << '\n';
      return EXIT_FAILED;
    }
  }
  DWORD consoleMode;
  const bool console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &consoleMode) != 0;
  const bool interactive = fromStdin && (options.interactive || console);

  // A scenario that is not played as it is typed is checked whole before anything is loaded,
  // then read a second time to be played: from the file itself, or from a copy.
  std::FILE* playFrom = scenario;
  if (!interactive) {
    std::FILE* copy = nullptr;
    if (!isDiskFile(scenario)) {
      copy = openSpool();
      if (copy == nullptr) {
        std::cerr << "wyciszak-host: cannot create a temporary file: " << std::strerror(errno)
                  << '\n';
        return EXIT_FAILED;
      }
    }
    LineReader reader(scenario);
    switch (checkScenario(reader, label, std::cerr, copy)) {
      case Reading::DONE:
        break;
      case Reading::BAD_LINES:
        return EXIT_BAD_SCENARIO;
      case Reading::LOOKS_LIKE_DLL:
        std::cerr << "wyciszak-host: " << options.scenarioPath << " looks like a DLL; "
                  << kUsageLine << '\n';
        return EXIT_FAILED;
      case Reading::FAILED:
        std::cerr << "wyciszak-host: "
                  << readFailure(copy != nullptr && reader.error() == 0 ? "a temporary file" : what,
                                 reader.error())
                  << '\n';
        return EXIT_FAILED;
    }
    if (copy != nullptr) playFrom = copy;
    if (std::fseek(playFrom, 0, SEEK_SET) != 0) {
      std::cerr << "wyciszak-host: " << readFailure(what, errno) << '\n';
      return EXIT_FAILED;
    }
  }

  SetUnhandledExceptionFilter(&reportFault);  // the plug-in's DllMain runs inside LoadLibrary
  HMODULE module = LoadLibraryA(options.dllPath.c_str());
  if (module == nullptr) {
    const DWORD error = GetLastError();
    std::cerr << "wyciszak-host: cannot load the plug-in " << options.dllPath << " ("
              << windowsError(error) << ")\n";
    return EXIT_FAILED;
  }
  auto proc =
      reinterpret_cast<MessageProc>(reinterpret_cast<void*>(GetProcAddress(module, kExport)));
  if (proc == nullptr) {
    std::cerr << "wyciszak-host: " << options.dllPath << " does not export " << kExport << '\n';
    FreeLibrary(module);
    return EXIT_FAILED;
  }
  std::cout << "loaded " << baseName(options.dllPath) << '\n';

  Reading outcome;
  {
    EmulatedHost host(proc, std::cout, std::cerr, options.trace);
    host.setThreadStarter(&createThread);
    uint32_t begin = 0;
    uint32_t end = 0;
    imageOf(module, begin, end);
    host.setPluginImage(begin, end);
    host.setReloader([&](std::string& problem) -> MessageProc {
      if (module != nullptr)
        std::cout << (FreeLibrary(module) ? "unloaded\n" : "unloading failed\n");
      module = LoadLibraryA(options.dllPath.c_str());
      if (module == nullptr) {
        problem = "cannot load the plug-in again (" + windowsError(GetLastError()) + ")";
        return nullptr;
      }
      std::cout << "loaded " << baseName(options.dllPath) << '\n';
      imageOf(module, begin, end);
      host.setPluginImage(begin, end);
      auto again =
          reinterpret_cast<MessageProc>(reinterpret_cast<void*>(GetProcAddress(module, kExport)));
      if (again == nullptr) problem = "the plug-in no longer exports " + std::string(kExport);
      return again;
    });
    gRunning = &host;
    host.start();
    LineReader reader(playFrom);
    outcome = interactive ? playInteractively(reader, host, std::cout, std::cerr, std::cerr)
                          : playScenario(reader, host, label, std::cerr);
    if (outcome == Reading::FAILED) {
      std::cout.flush();
      std::cerr << "wyciszak-host: " << readFailure(what, reader.error()) << '\n';
    }
    host.stop();
    gRunning = nullptr;
  }
  if (module == nullptr) {
    // A reload that failed left nothing loaded.
  } else if (FreeLibrary(module)) {
    std::cout << "unloaded\n";
  } else {
    std::cout << "unloading failed (" << windowsError(GetLastError()) << ")\n";
  }
  std::cout.flush();
  switch (outcome) {
    case Reading::DONE:
      return 0;
    case Reading::BAD_LINES:
      return EXIT_BAD_SCENARIO;
    default:
      return EXIT_FAILED;
  }
}

// With --expect, the transcript is kept and compared with the file rather than printed.
int run(int argc, char** argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (!options.expect) return play(options);

  std::FILE* file = std::fopen(options.expectedPath.c_str(), "rb");
  if (file == nullptr) {
    std::cerr << "wyciszak-host: "
              << readFailure("the expected transcript " + options.expectedPath, errno) << '\n';
    return EXIT_FAILED;
  }
  std::string expected;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) expected.append(block, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::cerr << "wyciszak-host: "
              << readFailure("the expected transcript " + options.expectedPath, errno) << '\n';
    return EXIT_FAILED;
  }
  // A file checked out with Windows line ends expects the same transcript.
  expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());

  std::ostringstream transcript;
  std::streambuf* const shown = std::cout.rdbuf(transcript.rdbuf());
  int status;
  try {
    status = play(options);
  } catch (...) {
    std::cout.rdbuf(shown);
    throw;
  }
  std::cout.rdbuf(shown);
  const std::string diff =
      unifiedDiff(expected, transcript.str(), options.expectedPath, "transcript");
  if (diff.empty()) return status;
  std::cout << diff;
  std::cout.flush();
  std::cerr << "wyciszak-host: the transcript differs from " << options.expectedPath << '\n';
  return EXIT_TRANSCRIPT_DIFFERS;
}

}  // namespace

int main(int argc, char** argv) {
  // Plain \n on every stream, whatever the console would make of it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  writeUtf8ToConsoles();
  // Nothing thrown ever leaves the host: running out of memory is a failure like any other.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "wyciszak-host: out of memory\n";
  } catch (const std::exception& failure) {
    std::cout.flush();
    std::cerr << "wyciszak-host: " << failure.what() << '\n';
  }
  return EXIT_FAILED;
}
