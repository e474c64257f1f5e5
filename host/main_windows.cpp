// wyciszak-host: loads a plug-in DLL, plays a scenario with it and writes the transcript.
//
//   wyciszak-host [--trace] [-i] [--] <plug-in.dll> [<scenario>|-]
//
// Without a scenario file, or with -, the scenario comes from standard input; from a console,
// or with -i, each line is played as it is typed. Exit statuses: see kUsage.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "host/console_input_windows.h"
#include "host/plugin_loader_windows.h"
#include "host/reports.h"
#include "host/session.h"

namespace {

constexpr char kVersion[] = "wyciszak-host 1.1\n";
constexpr char kUsageLine[] =
    "usage: wyciszak-host [--trace] [-i] [--] <plug-in.dll> [<scenario>|-]";
constexpr char kUsage[] =
    "\n"
    "Loads the plug-in, runs the host's start sequence, plays the scenario and stops the\n"
    "plug-in again, writing a transcript of everything it sees. Without a scenario, or with -,\n"
    "the scenario is read from standard input; from a console, or with -i, each line is\n"
    "played as it is typed. End with quit, or Ctrl+Z and Enter (under Wine Ctrl+D and Enter).\n"
    "Under Wine, give standard input as -: /dev/stdin reads as empty there and <(...) cannot\n"
    "be opened; pipe the scenario into the host instead.\n"
    "\n"
    "options:\n"
    "  --trace        every call the plug-in makes into the host, field by field\n"
    "  -i             interactive: a prompt, each line played as it is entered\n"
    "  -h, --help     this text\n"
    "  --version      the host's version\n"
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
    "  4  the plug-in faulted (an exception inside it)\n";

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
  wchar_t path[MAX_PATH] = L"";
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(record->ExceptionAddress), &module)) {
    GetModuleFileNameW(module, path, MAX_PATH);
  }
  const std::string where = faultPlace(module != nullptr ? baseName(fromWide(path)) : std::string(),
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
  std::string dllPath;
  std::string scenarioPath = "-";
};

// -1 when the run goes on; else the exit status.
int parseOptions(const std::vector<std::string>& arguments, Options& options) {
  int positional = 0;
  bool optionsEnded = false;
  for (size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--trace") {
        options.trace = true;
      } else if (argument == "-i") {
        options.interactive = true;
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
  if (options.dllPath.empty()) {
    std::cerr << "wyciszak-host: the plug-in's path is empty\n";
    return usage();
  }
  if (options.interactive && options.scenarioPath != "-") {
    std::cerr << "wyciszak-host: -i plays standard input; leave out the scenario file\n";
    return usage();
  }
  return -1;
}

// Why Wine cannot give the host the file a Unix shell names as a process's descriptor, or ""
// for any other path (and on Windows). /dev/stdin reads as empty there, not as the host's
// standard input; a descriptor of /dev/fd or /proc/<process>/fd (what <(...) names) is the
// shell's, and opening it never returns.
std::string unreadableUnderWine(const std::string& path) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) return "";
  if (path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0") {
    return "under Wine it does not reach the host's standard input; give - instead";
  }
  const size_t fd = path.find("/fd/");
  if (path.rfind("/dev/fd/", 0) == 0 ||
      (path.rfind("/proc/", 0) == 0 && fd != std::string::npos && path.find('/', 6) == fd)) {
    return "Wine cannot open a process substitution <(...) or /dev/fd; give - and pipe the "
           "scenario into the host";
  }
  return "";
}

int run(const std::vector<std::string>& arguments) {
  Options options;
  const int parsed = parseOptions(arguments, options);
  if (parsed >= 0) return parsed;

  const bool fromStdin = options.scenarioPath == "-";
  const std::string label = fromStdin ? "<stdin>" : options.scenarioPath;
  const std::string what = fromStdin ? "standard input" : "the scenario " + options.scenarioPath;
  std::FILE* scenario = stdin;
  const std::string unreadable = fromStdin ? "" : unreadableUnderWine(options.scenarioPath);
  if (!unreadable.empty()) {
    std::cerr << "wyciszak-host: cannot read " << what << ": " << unreadable << '\n';
    return EXIT_FAILED;
  }
  if (!fromStdin) {
    scenario = _wfopen(toWide(options.scenarioPath).c_str(), L"rb");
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
  LoadedPlugin plugin;
  std::string failure;
  if (!loadPlugin(options.dllPath, plugin, failure)) {
    std::cerr << "wyciszak-host: " << failure << '\n';
    return EXIT_FAILED;
  }
  const HMODULE module = plugin.module;
  std::cout << "loaded " << plugin.fullPath << '\n';

  Reading outcome;
  {
    EmulatedHost host(plugin.proc, std::cout, std::cerr, options.trace);
    host.setThreadStarter(&createThread);
    uint32_t begin = 0;
    uint32_t end = 0;
    imageOf(module, begin, end);
    host.setPluginImage(begin, end);
    gRunning = &host;
    host.start();
    // Typed text is read as UTF-16, so that every letter arrives whatever the console's code
    // page; a file or a pipe brings its bytes as they are.
    ConsoleInput typed(GetStdHandle(STD_INPUT_HANDLE));
    LineReader reader = interactive && console ? typed.reader() : LineReader(playFrom);
    outcome = interactive ? playInteractively(reader, host, std::cout, std::cerr, std::cerr)
                          : playScenario(reader, host, label, std::cerr);
    if (outcome == Reading::FAILED) {
      std::cout.flush();
      std::cerr << "wyciszak-host: " << readFailure(what, reader.error()) << '\n';
    }
    host.stop();
    gRunning = nullptr;
  }
  if (FreeLibrary(module)) {
    std::cout << "unloaded\n";
  } else {
    std::cout << "unloading failed (" << windowsError(GetLastError(), plugin.fullPath) << ")\n";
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Plain \n on every stream, whatever the console would make of it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  writeUtf8ToConsoles();
  // Nothing thrown ever leaves the host: running out of memory is a failure like any other.
  try {
    std::vector<std::string> arguments;
    for (int index = 0; index < argc; ++index) arguments.push_back(fromWide(argv[index]));
    return run(arguments);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "wyciszak-host: out of memory\n";
  } catch (const std::exception& failure) {
    std::cout.flush();
    std::cerr << "wyciszak-host: " << failure.what() << '\n';
  }
  return EXIT_FAILED;
}
