// wyciszak-host: loads a plug-in DLL, plays a scenario with it and writes the transcript.
//
//   wyciszak-host [--trace] [-i] [--timeout SECONDS] [--expect <file>] [--] <plug-in.dll>
//                 [<scenario>|-]
//
// Without a scenario file, or with -, the scenario comes from standard input; from a console,
// or with -i, each line is played as it is typed. Exit statuses: see host/verdict/exit_status.h.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>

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
#include <vector>

#include "wyciszak/host/child/checked_heap_windows.h"
#include "wyciszak/host/child/debug_output_windows.h"
#include "wyciszak/host/child/plugin_guard_windows.h"
#include "wyciszak/host/child/plugin_loader_windows.h"
#include "wyciszak/host/child/standard_handles_windows.h"
#include "wyciszak/host/cli/child_arguments.h"
#include "wyciszak/host/cli/command_line.h"
#include "wyciszak/host/cli/console_input_windows.h"
#include "wyciszak/host/cli/expected_transcript.h"
#include "wyciszak/host/cli/pipe_input_windows.h"
#include "wyciszak/host/cli/supervisor_windows.h"
#include "wyciszak/host/judge/gdb_session_windows.h"
#include "wyciszak/host/judge/observation.h"
#include "wyciszak/host/judge/observer_windows.h"
#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/scenario_player.h"
#include "wyciszak/host/pe/loaded_image_windows.h"
#include "wyciszak/host/system/system_windows.h"
#include "wyciszak/host/text/file_name.h"
#include "wyciszak/host/text/output_buffer.h"
#include "wyciszak/host/verdict/exit_status.h"
#include "wyciszak/host/verdict/fault_report.h"
#include "wyciszak/host/verify/host_runner_windows.h"
#include "wyciszak/host/verify/verifier.h"

namespace {

void* createThread(void* security, uint32_t stackSize, ThreadRoutine routine, void* argument,
                   uint32_t creationFlags, uint32_t* threadId) {
  return CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                      reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                      argument, creationFlags, reinterpret_cast<LPDWORD>(threadId));
}

// The threads of this process.
unsigned countThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  unsigned threads = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

// What the plug-in's process holds, as the resources command prints it.
std::string processResources() {
  DWORD handles = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) {
    // Wine counts none: each handle value asked after instead, from the lowest on, until
    // 1,024 values in a row name none (handles are given out from the lowest free value).
    DWORD flags;
    uintptr_t lastOpen = 0;
    for (uintptr_t value = 4; value <= lastOpen + 4096; value += 4) {
      if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
        ++handles;
        lastOpen = value;
      }
    }
  }
  // The slots in use: TLS slots are given out from the lowest free one.
  const DWORD freeSlot = TlsAlloc();
  if (freeSlot != TLS_OUT_OF_INDEXES) TlsFree(freeSlot);
  uint32_t blocks = 0;
  uint64_t bytes = 0;
  pluginHeapHeld(blocks, bytes);
  // The process's private memory, where the system tells it (Windows 7 and Wine).
  using MemoryInfo = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  const auto memoryInfo = exported<MemoryInfo>(L"kernel32.dll", "K32GetProcessMemoryInfo");
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (memoryInfo == nullptr || !memoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    memory.PagefileUsage = 0;
  }
  return "handles " + std::to_string(handles) + ", threads " + std::to_string(countThreads()) +
         ", TLS slots " + std::to_string(freeSlot) + ", heap blocks " + std::to_string(blocks) +
         " (" + std::to_string(bytes) + " bytes), memory " +
         std::to_string(memory.PagefileUsage / 1024) + " KiB";
}

// The process that supervises the judge: out of the plug-in's reach like the judge's own.
DWORD gSupervisor = 0;
// The plug-in's process as the supervisor started it, when it did.
StartedAhead gAhead;

// The transcript's buffer; never released: the streams may be flushed by the exit code after
// main.
OutputBuffer* gTranscript = nullptr;

// Standard output through a buffer that a report flushes first, and standard error written as
// it comes; a console gets either as UTF-16 and the transcript line by line.
void bufferStreams() {
  auto* output = new HandleSink(GetStdHandle(STD_OUTPUT_HANDLE));
  gTranscript = new OutputBuffer(*output, 64 * 1024, output->console());
  std::cout.rdbuf(gTranscript);
  auto* error = new HandleSink(GetStdHandle(STD_ERROR_HANDLE));
  std::cerr.rdbuf(new OutputBuffer(*error, 4096, false));
}

// A transcript that could not be written whole is the run's failure.
int writeError() {
  std::cerr << "wyciszak-host: write error: " << gTranscript->failure() << '\n';
  return EXIT_WRITE_ERROR;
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

int play(const Options& options) {
  DWORD consoleMode;
  const bool console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &consoleMode) != 0;
  const ScenarioPlan plan = planScenario(options, console);
  const std::string unreadable =
      // Under Wine some paths of a Unix shell name nothing the host can read.
      plan.fromStdin || !underWine() ? "" : unreadableUnderWine(options.scenarioPath);
  if (!unreadable.empty()) {
    std::cerr << "wyciszak-host: cannot read " << plan.what << ": " << unreadable << '\n';
    return EXIT_FAILED;
  }
  std::FILE* scenario = stdin;
  if (!plan.fromStdin) {
    scenario = _wfopen(toWide(options.scenarioPath).c_str(), L"rb");
    if (scenario == nullptr) {
      std::cerr << "wyciszak-host: " << readFailure(plan.what, errno) << '\n';
      return EXIT_FAILED;
    }
  }

  // A scenario that is not played as it is typed is checked whole before anything is loaded,
  // then read a second time to be played: from the file itself, or from a copy.
  std::FILE* playFrom = scenario;
  bool spooled = false;
  if (!plan.interactive) {
    std::FILE* copy = nullptr;
    if (!isDiskFile(scenario)) {
      copy = openSpool();
      if (copy == nullptr) {
        std::cerr << "wyciszak-host: cannot create a temporary file: " << std::strerror(errno)
                  << '\n';
        return EXIT_FAILED;
      }
    }
    PipeInput pipe(scenario, std::cerr, plan.label);
    LineReader reader = !plan.fromStdin && pipe.isPipe()
                            ? pipe.reader()
                            : LineReader(scenario, LineReader::BY_BLOCK);
    const Reading checked = checkScenario(reader, plan.label, std::cerr, copy);
    const int refused =
        checkedScenarioStatus(checked, plan, options, reader.error(), copy != nullptr, std::cerr);
    if (refused >= 0) return refused;
    spooled = copy != nullptr;
    if (spooled) playFrom = copy;
    if (std::fseek(playFrom, 0, SEEK_SET) != 0) {
      std::cerr << "wyciszak-host: " << readFailure(plan.what, errno) << '\n';
      return EXIT_FAILED;
    }
  }

  // The plug-in runs in a process of its own, which plays the scenario from its standard input.
  // At the prompt it writes the transcript itself, line by line, in step with its prompt;
  // otherwise the transcript comes through a pipe.
  ObservedRun run;
  run.interactive = plan.interactive;
  // Under gdb the child writes the transcript itself, as at the prompt.
  run.relay = (!plan.interactive || options.expect) && options.gdbPort == 0;
  run.timeoutMs = static_cast<uint32_t>(plan.timeoutMs);
  run.supervisor = gSupervisor;
  run.pluginName = std::string(baseName(options.dllPath));
  run.pluginPath = options.dllPath;
  run.input = plan.interactive ? GetStdHandle(STD_INPUT_HANDLE)
                               : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(playFrom)));
  run.interruptEvent = plan.interactive ? createInterruptEvent() : nullptr;
  // With a scenario the transcript is the judge's own: its copy of the messenger plays the
  // scenario again, read here a second time, from the journal the child sends.
  if (run.relay && !plan.interactive) {
    HANDLE again = ReOpenFile(run.input, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    const int descriptor =
        again != INVALID_HANDLE_VALUE
            ? _open_osfhandle(reinterpret_cast<intptr_t>(again), _O_RDONLY | _O_BINARY)
            : -1;
    run.scenario = descriptor >= 0 ? _fdopen(descriptor, "rb") : nullptr;
    if (run.scenario == nullptr) {
      std::cerr << "wyciszak-host: cannot read " << plan.what << " again ("
                << windowsError(GetLastError()) << ")\n";
      return EXIT_FAILED;
    }
    run.replica.trace = options.trace;
    run.replica.label = plan.label;
    run.replica.pluginPath = fromWide(fullPathOf(toWide(options.dllPath)));
  }
  // The process started ahead reads the scenario's file from its start itself; any other run
  // ends it and starts its own.
  const bool ahead =
      gAhead.process != nullptr && !plan.fromStdin && !spooled && options.gdbPort == 0;
  if (gAhead.process != nullptr && !ahead) TerminateProcess(gAhead.process, EXIT_FAILED);
  if (ahead) run.ahead = gAhead;
  run.shared = ahead ? gAhead.shared : createSharedSection();
  if (run.shared == nullptr) {
    std::cerr << "wyciszak-host: cannot create the section shared with the plug-in's process ("
              << windowsError(GetLastError()) << ")\n";
    return EXIT_FAILED;
  }
  ChildArguments child;
  child.shared = toWord(run.shared);
  child.interruptEvent = toWord(run.interruptEvent);
  child.trace = options.trace;
  child.interactive = plan.interactive;
  child.journal = run.scenario != nullptr;
  child.console = plan.interactive && console;
  child.underGdb = options.gdbPort != 0;
  child.label = plan.label;
  child.dllPath = options.dllPath;
  if (!run.relay) gTranscript->lineByLine(true);
  run.arguments = toWide(childCommandLine(child));
  std::string failure;
  const int status = options.gdbPort != 0 ? observeUnderGdb(run, options.gdbPort, failure)
                                          : observe(run, *std::cout.rdbuf(), failure);
  if (status < 0) {
    std::cerr << "wyciszak-host: " << failure << '\n';
    return EXIT_FAILED;
  }
  std::cout.flush();
  if (gTranscript->failed()) return writeError();
  return status;
}

// The plug-in's process: loads the plug-in, plays the scenario from standard input and stops
// the plug-in again, observed by the process the user started (childCommandLine).
int playObserved(const std::vector<std::string>& arguments) {
  ChildArguments child;
  if (!parseChildArguments(arguments, child)) return EXIT_FAILED;
  const bool trace = child.trace;
  const bool interactive = child.interactive;
  const bool console = child.console;
  const bool underGdb = child.underGdb;
  if (underGdb) runUnderDebugger();
  const std::string& label = child.label;
  const std::string& dllPath = child.dllPath;
  const std::string what = label == "<stdin>" ? "standard input" : "the scenario " + label;
  // Started ahead of the judge: nothing of the run before the judge observes the process.
  if (child.observedEvent != 0) {
    WaitForSingleObject(fromWord<void>(child.observedEvent), INFINITE);
    CloseHandle(fromWord<void>(child.observedEvent));
  }

  // None of the handles the process was started with is the plug-in's to write.
  const HostHandles own = takeStandardHandles();
  std::cerr.rdbuf(new OutputBuffer(*new HandleSink(own.error), 4096, false));
  volatile ObservedState& state =
      startGuard(fromWord<void>(child.shared), fromWord<void>(child.interruptEvent));
  auto* output = new HandleSink(own.output);
  auto* transcript = new PublishedOutput(
      // Under gdb line by line: the process may stop at a breakpoint or end at a fault.
      *output, transcriptStorage(), kTranscriptCapacity,
      interactive || underGdb || output->console(),
      {&state.transcript, &state.capacity, &state.held, &state.written, &state.atLineStart});
  std::cout.rdbuf(transcript);

  // With a journal the judge writes the transcript; the lines of this process's host go
  // nowhere, and the journal tells the judge's copy what the plug-in did.
  DiscardBuffer nowhere;
  std::ostream unseen(&nowhere);
  unseen.setstate(std::ios::badbit);  // what is written there is not even formatted
  JournalWriter journal(*transcript);
  std::ostream& lines = child.journal ? unseen : std::cout;
  if (child.journal) {
    journalDebugOutput(&journal);
    journalStandardStreams(&journal);
  }
  auto tellLoaded = [&](const std::string& path) {
    if (child.journal) {
      journal.loaded();
    } else {
      std::cout << "loaded " << path << '\n';
    }
  };
  auto tellUnloaded = [&](const std::string& why) {
    if (child.journal) {
      journal.unloaded(why);
    } else if (why.empty()) {
      std::cout << "unloaded\n";
    } else {
      std::cout << "unloading failed (" << why << ")\n";
    }
  };

  LoadedPlugin plugin;
  std::string failure;
  if (!loadPlugin(dllPath, plugin, failure)) {
    std::cerr << "wyciszak-host: " << failure << '\n';
    return EXIT_FAILED;
  }
  HMODULE module = plugin.module;
  tellLoaded(plugin.fullPath);

  Reading outcome;
  {
    EmulatedHost host(&guardedProc, lines, std::cerr, trace);
    if (child.journal) {
      host.setJournal(&journal);
      host.setCommandGate([&](unsigned line) { journal.command(line); });
    }
    // Where a loaded plug-in lies, for the host's reading of its texts and for the guard.
    auto watch = [&](MessageProc proc) {
      uint32_t begin = 0;
      uint32_t end = 0;
      imageOf(module, begin, end);
      host.setPluginImage(begin, end);
      watchPlugin(module, proc, &host);
    };
    watch(plugin.proc);
    host.setThreadStarter(&createThread);
    host.setProcessProbe({&pluginHeapAllocations, &failPluginHeapAllocation, &processResources});
    host.setReloader([&](std::string& problem) -> MessageProc {
      if (module != nullptr) {
        tellUnloaded(unloadPlugin(module, UNLOAD_FOR_RELOAD) ? "" : windowsError(GetLastError()));
      }
      module = nullptr;
      // The file the first load found, whatever folder is current now.
      LoadedPlugin again;
      if (!loadPlugin(plugin.fullPath, again, problem)) return nullptr;
      module = again.module;
      tellLoaded(again.fullPath);
      watch(again.proc);
      if (interactive) stopOnInterrupt(&host, module);
      return &guardedProc;
    });
    host.start();
    // Typed text is read as UTF-16, so that every letter arrives whatever the console's code
    // page; a file or a pipe brings its bytes as they are.
    ConsoleInput typed(GetStdHandle(STD_INPUT_HANDLE));
    // At the prompt a line is played as soon as it is read: nothing is read ahead of it.
    LineReader reader = console       ? typed.reader()
                        : interactive ? LineReader(stdin)
                                      : LineReader(stdin, LineReader::BY_BLOCK);
    if (interactive) stopOnInterrupt(&host, module);
    outcome = interactive ? playInteractively(reader, host, std::cout, std::cerr, std::cerr)
                          : playScenario(reader, host, label, std::cerr);
    stopOnInterrupt(nullptr, nullptr);
    if (outcome == Reading::FAILED) {
      std::cout.flush();
      std::cerr << "wyciszak-host: " << readFailure(what, reader.error()) << '\n';
    }
    host.stop();
  }
  if (module == nullptr) {
    // A reload that failed left nothing loaded.
  } else if (unloadPlugin(module)) {
    tellUnloaded("");
  } else {
    tellUnloaded(windowsError(GetLastError(), plugin.fullPath));
  }
  std::cout.flush();
  if (transcript->failed()) return EXIT_WRITE_ERROR;
  return playedScenarioStatus(outcome);
}

// --verify: the checks, each played by this program as the plain host.
int runVerify(const Options& options) {
  VerifyOptions checks = options.checks;
  checks.dllPath = options.dllPath;
  VerifySystem system = hostRunner(checks.dllPath, checks.reportDir);
  const int status = verify(checks, system, std::cout, std::cerr);
  removeRunFiles(checks.reportDir);
  return status;
}

// With --expect, the transcript is kept and compared with the file rather than printed.
int run(const std::vector<std::string>& arguments) {
  Options options;
  const int parsed = parseOptions(arguments, WYC_PROJECT_VERSION, options, std::cout, std::cerr);
  if (parsed >= 0) return parsed;
  if (options.verify) return runVerify(options);
  if (!options.expect) return play(options);

  std::FILE* file = _wfopen(toWide(options.expectedPath).c_str(), L"rb");
  const bool missing = file == nullptr && errno == ENOENT && options.update;
  if (file == nullptr && !missing) {
    std::cerr << "wyciszak-host: "
              << (errno == ENOENT
                      ? missingExpected(options.expectedPath)
                      : readFailure("the expected transcript " + options.expectedPath, errno))
              << '\n';
    return EXIT_FAILED;
  }
  std::string expected;
  char block[4096];
  size_t got;
  while (!missing && (got = std::fread(block, 1, sizeof block, file)) > 0)
    expected.append(block, got);
  const bool failed = !missing && std::ferror(file) != 0;
  if (!missing) std::fclose(file);
  if (failed) {
    std::cerr << "wyciszak-host: "
              << readFailure("the expected transcript " + options.expectedPath, errno) << '\n';
    return EXIT_FAILED;
  }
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
  const ExpectedCheck check = checkExpected(missing ? nullptr : &expected, transcript.str(),
                                            options.expectedPath, options.update, status);
  std::FILE* out = check.write ? _wfopen(toWide(options.expectedPath).c_str(), L"wb") : nullptr;
  bool written = out != nullptr && std::fwrite(check.content.data(), 1, check.content.size(),
                                               out) == check.content.size();
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  return reportExpected(check, status, written, options.expectedPath, std::cout, std::cerr);
}

// The judge's run with the user's arguments (argv[0] and those from first on), or the plug-in's
// process.
int judgeOrPlay(bool observed, int argc, wchar_t** argv, int first) {
  // Plain \n on every stream, whatever the console would make of it.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  bufferStreams();
  // Nothing thrown ever leaves the host: running out of memory is a failure like any other.
  try {
    std::vector<std::string> arguments{fromWide(argv[0])};
    for (int index = 1; index < argc; ++index) arguments.push_back(fromWide(argv[first + index]));
    if (observed) finishObserved(playObserved(arguments));
    const int status = run(arguments);
    std::cout.flush();
    return gTranscript->failed() && status != EXIT_WRITE_ERROR ? writeError() : status;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "wyciszak-host: out of memory\n";
  } catch (const std::exception& failure) {
    std::cout.flush();
    std::cerr << "wyciszak-host: " << failure.what() << '\n';
  }
  if (observed) finishObserved(EXIT_FAILED);
  return EXIT_FAILED;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool observed = argc > 1 && fromWide(argv[1]) == kChildMode;
  const bool judging = argc > 5 && std::wcscmp(argv[1], kJudgeMode) == 0;
  if (!observed && !judging) return superviseJudge(argc, argv);
  if (judging) {
    gSupervisor = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    takeSupervision(argv[2], gSupervisor, argv[4], std::wcscmp(argv[5], L"-") != 0);
    gAhead = takeChildAhead(argv[5]);
  }
  const int status = judgeOrPlay(observed, judging ? argc - 5 : argc, argv, judging ? 5 : 0);
  verdict(status);
  return status;
}
