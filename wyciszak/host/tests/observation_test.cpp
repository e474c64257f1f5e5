// The observer's side of a run that the plug-in ends: from what it saw (plain data here, debug
// events on Windows) to the report and status, the places modules give, the plug-in's call site
// on a stack, and the transcript bytes the stopped process still held.
#include "wyciszak/host/judge/observation.h"

#include <gtest/gtest.h>

#include "wyciszak/host/pe/call_site.h"
#include "wyciszak/host/verdict/exit_status.h"

namespace {

constexpr uint32_t kHostThread = 0x100;
constexpr uint32_t kPluginBase = 0x10000000;

struct ObservationTest : ::testing::Test {
  ObservationTest() {
    modules.add(0x400000, 0x480000, "wyciszak-host.exe");
    modules.add(kPluginBase, kPluginBase + 0x8000, "bad.dll");
    modules.add(0x7B000000, 0x7B100000, "kernelbase.dll");
    observer.plugin = "bad.dll";
    observer.hostProgram = "wyciszak-host.exe";
    observer.hostThread = kHostThread;
    observer.timeoutMs = 2000;
  }
  // The state of a call into the plug-in under way on the host's thread.
  ObservedState calling(uint32_t request, uint32_t line) const {
    ObservedState state{};
    state.magic = kObservedMagic;
    state.callActive = 1;
    state.callSerial = 1;
    state.callThread = kHostThread;
    state.callRequest = request;
    state.callLine = line;
    return state;
  }
  std::string lineOf(const Ending& ending, const ObservedState& state) const {
    return describeFault(judge(ending, state, modules, observer));
  }

  ModuleMap modules;
  Observer observer;
};

Ending ending(FaultReport::Kind kind, uint32_t thread, uint32_t address = 0, uint32_t code = 0) {
  Ending made;
  made.kind = kind;
  made.thread.id = thread;
  made.address = address;
  made.code = code;
  return made;
}

// Each kind of ending is named on the thread it came on: the host's, with the request and line
// of the call under way, or the plug-in's own, with where that thread started; each ends with a
// status of its own. The one table of the reports' lines and statuses.
TEST_F(ObservationTest, EachEndingItsReportAndStatus) {
  const ObservedState inCall = calling(40000, 2);
  Ending onOwnThread = ending(FaultReport::EXCEPTION, 0x2A0, kPluginBase + 0x15e5, 0xC0000005);
  onOwnThread.thread.start = kPluginBase + 0x15e0;
  Ending inSend = ending(FaultReport::EXCEPTION, kHostThread, 0x412acf, 0xC0000005);
  inSend.operation = "send";
  ObservedState sendState = inCall;
  sendState.operationCaller = kPluginBase + 0x11dd;
  Ending raised = ending(FaultReport::EXCEPTION, kHostThread, 0x7B012866, 0xE0000001);
  raised.callSite = kPluginBase + 0x128e;
  Ending left = ending(FaultReport::THREAD_LEFT, 0x2EC);
  left.thread.start = kPluginBase + 0x15f0;
  left.how = "for reload";
  ObservedState afterCall = inCall;
  afterCall.callActive = 0;
  Ending unreadable = ending(FaultReport::UNREADABLE_ANSWER, kHostThread, kPluginBase + 0x3ffe);
  unreadable.request = 30012;
  unreadable.inCall = true;
  ObservedState startSequence = afterCall;
  startSequence.callLine = 0;
  Ending changed = ending(FaultReport::STATE_CHANGED, kHostThread);
  changed.request = 40000;
  changed.inCall = true;
  changed.how = stateChange(0x37F, 0x340, 0x1F80, 0x1F80);
  Ending exited = ending(FaultReport::ENDED_PROCESS, 0x2A0, 0, 7);
  exited.how = "NtTerminateProcess";
  Ending exitedInCall = ending(FaultReport::ENDED_PROCESS, kHostThread, 0, 0);
  exitedInCall.how = "ExitProcess";
  Ending dllMain = ending(FaultReport::DLLMAIN, kHostThread, kPluginBase + 0x10c5, 0xC0000005);
  dllMain.how = "loading";
  ObservedState loading{};
  loading.loading = kLoadingPlugin;
  Ending misuse = ending(FaultReport::HEAP_MISUSE, kHostThread);
  misuse.how = "freed a block twice: ...";
  Ending misuseOnThread = misuse;
  misuseOnThread.thread.id = 0x150;
  Ending leak = ending(FaultReport::HEAP_LEAK, kHostThread);
  leak.how = "still held 1 block (16 bytes) when it was unloaded: ...";
  Ending inDllMainTooLong = ending(FaultReport::TIMEOUT, kHostThread);
  inDllMainTooLong.how = "unloading";
  Ending processLeft = ending(FaultReport::PROCESS_LEFT, kHostThread, 0, 0x1F4);
  processLeft.program = "cmd.exe";
  processLeft.how = "for reload";
  Ending reached = ending(FaultReport::REACHED_HOST, kHostThread);
  reached.how = "opened it (NtOpenProcess)";
  Ending wroteOver = ending(FaultReport::WROTE_HOST, kHostThread);
  wroteOver.how = "wrote over the transcript ...";
  struct Case {
    Ending ending;
    ObservedState state;
    const char* line;
    int status;
    uint32_t timeoutMs = 2000;
  };
  const Case cases[] = {
      {ending(FaultReport::EXCEPTION, kHostThread, kPluginBase + 0x15b7, 0xC0000005), inCall,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x15b7 during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, kHostThread, kPluginBase + 0x10, 0xC0000094),
       calling(30012, 0),
       "plug-in fault: exception 0xC0000094 at bad.dll+0x10 during request 30012",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, kHostThread, 0x12345678, 0xC0000005), inCall,
       "plug-in fault: exception 0xC0000005 at 0x12345678 in the call into bad.dll during "
       "request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, kHostThread, 0x1234, 0xC0000005), afterCall,
       "plug-in fault: exception 0xC0000005 at 0x00001234", EXIT_PLUGIN_FAULT},
      {onOwnThread, inCall,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x15e5 on thread 0x02A0 of the plug-in, "
       "started at bad.dll+0x15e0",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, 0x150, kPluginBase + 0x13f5, 0xC0000005), inCall,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x13f5 on thread 0x0150 of the plug-in",
       EXIT_PLUGIN_FAULT},
      {inSend, sendState,
       "plug-in fault: exception 0xC0000005 in the host's send, called at bad.dll+0x11dd during "
       "request 40000 (line 2)",
       EXIT_BAD_HANDOVER},
      {raised, inCall,
       "plug-in fault: exception 0xE0000001 at kernelbase.dll+0x12866, called at bad.dll+0x128e "
       "during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, kHostThread, kPluginBase + 0x1736, 0xC00000FD), inCall,
       "plug-in fault: stack overflow (exception 0xC00000FD) at bad.dll+0x1736 during request "
       "40000 (line 2)",
       EXIT_STACK_OVERFLOW},
      {left, afterCall,
       "plug-in fault: bad.dll left its thread 0x02EC (started at bad.dll+0x15f0) running when it "
       "was unloaded for reload",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::ENDED_HOST_THREAD, kHostThread, 0, 3), inCall,
       "plug-in fault: bad.dll ended the host's thread with status 3 (ExitThread or "
       "TerminateThread) during request 40000 (line 2)",
       EXIT_PLUGIN_ENDED_PROCESS},
      {unreadable, startSequence,
       "plug-in fault: bad.dll answered with a text the host cannot read, at bad.dll+0x3ffe "
       "during request 30012",
       EXIT_BAD_HANDOVER},
      {changed, afterCall,
       "plug-in fault: bad.dll changed the FPU control word from 0x037F to 0x0340 and did not "
       "restore it during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::ABORTED, kHostThread), inCall,
       "plug-in fault: bad.dll aborted (abort, or std::terminate for an exception that left it) "
       "during request 40000 (line 2)",
       EXIT_PLUGIN_ABORTED},
      {exited, inCall,
       "plug-in fault: bad.dll ended the process with status 7 (NtTerminateProcess) on thread "
       "0x02A0 of the plug-in",
       EXIT_PLUGIN_ENDED_PROCESS},
      {exitedInCall, inCall,
       "plug-in fault: bad.dll ended the process with status 0 (ExitProcess) during request "
       "40000 (line 2)",
       EXIT_PLUGIN_ENDED_PROCESS},
      {dllMain, loading,
       "plug-in fault: exception 0xC0000005 at bad.dll+0x10c5 in the DllMain of bad.dll while "
       "loading",
       EXIT_DLLMAIN_FAULT},
      // The host's own code faults only on what the plug-in did: in a call, or after the last.
      {ending(FaultReport::EXCEPTION, kHostThread, 0x41ebdb, 0xC0000005), inCall,
       "plug-in fault: exception 0xC0000005 at wyciszak-host.exe+0x1ebdb in the host's own code "
       "(bad.dll loaded) during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::EXCEPTION, kHostThread, 0x41ebdb, 0xC0000005), afterCall,
       "plug-in fault: exception 0xC0000005 at wyciszak-host.exe+0x1ebdb in the host's own code "
       "(bad.dll loaded) after request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      {ending(FaultReport::TIMEOUT, kHostThread), inCall,
       "plug-in fault: bad.dll did not return within 2 s during request 40000 (line 2)",
       EXIT_TIMEOUT},
      {ending(FaultReport::TIMEOUT, kHostThread), inCall,
       "plug-in fault: bad.dll did not return within 1.5 s during request 40000 (line 2)",
       EXIT_TIMEOUT, 1500},
      {ending(FaultReport::TIMEOUT, kHostThread), inCall,
       "plug-in fault: bad.dll did not return within 10 s during request 40000 (line 2)",
       EXIT_TIMEOUT, 10000},
      {inDllMainTooLong, afterCall,
       "plug-in fault: bad.dll did not return within 2 s from its DllMain while unloading",
       EXIT_TIMEOUT},
      // What reaches past the plug-in's own process, or what the host keeps in it.
      {processLeft, afterCall,
       "plug-in fault: bad.dll left its process 0x01F4 (cmd.exe) running when it was unloaded for "
       "reload",
       EXIT_PLUGIN_FAULT},
      {reached, inCall,
       "plug-in fault: bad.dll reached for the host's own process: opened it (NtOpenProcess) "
       "during request 40000 (line 2)",
       EXIT_PLUGIN_ENDED_PROCESS},
      {wroteOver, inCall,
       "plug-in fault: bad.dll wrote over the transcript ... during request 40000 (line 2)",
       EXIT_PLUGIN_FAULT},
      // The heap's statuses as the numbers --help and the README give.
      {misuse, inCall,
       "plug-in fault: bad.dll freed a block twice: ... during request 40000 (line 2)", 13},
      {misuseOnThread, inCall,
       "plug-in fault: bad.dll freed a block twice: ... on thread 0x0150 of the plug-in", 13},
      {leak, afterCall,
       "plug-in leak: bad.dll still held 1 block (16 bytes) when it was unloaded: ...", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Observer timed = observer;
    timed.timeoutMs = c.timeoutMs;
    const FaultReport report = judge(c.ending, c.state, modules, timed);
    EXPECT_EQ(describeFault(report), c.line);
    EXPECT_EQ(faultStatus(report), c.status);
  }
}

// A call that another thread of the host made (Ctrl+C's stop) is the host's call too; a thread
// outside any call is not in a request.
TEST_F(ObservationTest, TheCallUnderWayBelongsToItsThread) {
  ObservedState state = calling(20002, 0);
  state.callThread = 0x1F0;
  EXPECT_EQ(lineOf(ending(FaultReport::EXCEPTION, 0x1F0, kPluginBase + 0x10, 0xC0000005), state),
            "plug-in fault: exception 0xC0000005 at bad.dll+0x10 during request 20002");
  state.callActive = 0;
  EXPECT_EQ(
      lineOf(ending(FaultReport::EXCEPTION, kHostThread, kPluginBase + 0x10, 0xC0000005), state),
      "plug-in fault: exception 0xC0000005 at bad.dll+0x10");
}

// A module that takes the place of one unloaded replaces it; the unloaded one names its range
// until then.
TEST_F(ObservationTest, ModulesByRange) {
  EXPECT_EQ(modules.place(kPluginBase + 0x7fff), "bad.dll+0x7fff");
  EXPECT_EQ(modules.place(kPluginBase + 0x8000), "0x10008000");
  EXPECT_EQ(modules.place(0x3FFFFF), "0x003FFFFF");
  modules.add(kPluginBase + 0x4000, kPluginBase + 0x6000, "other.dll");
  EXPECT_EQ(modules.place(kPluginBase + 0x10), "0x10000010");
  EXPECT_EQ(modules.place(kPluginBase + 0x4010), "other.dll+0x10");
}

// The thread left running is the first of the plug-in's: started in its range, started in no
// module (on allocated code) or still running its code; of those announced and then of those
// found in the process but not announced yet; a thread found that was announced is taken as
// announced.
TEST_F(ObservationTest, ThreadLeftIsThePluginsAnnouncedOrNot) {
  const uint32_t begin = kPluginBase;
  const uint32_t end = kPluginBase + 0x8000;
  const ObservedThread first{kHostThread, 0};
  const ObservedThread hostOwn{0x110, 0x40dcd0};
  const ObservedThread plugin{0x2A0, kPluginBase + 0x1e30};
  const ObservedThread pluginLater{0x2C4, kPluginBase + 0x1e50};
  const ObservedThread poolIdle{0x2D0, 0x7B000100};
  const ObservedThread poolWorking{0x2D0, 0x7B000100, kPluginBase + 0x1e5a};
  const ObservedThread allocated{0x2E0, 0x00560000};
  const ObservedThread pluginSleeping{0x2A0, kPluginBase + 0x1e30, kPluginBase + 0x1e44};
  modules.add(end, end + 0x1000, "next.dll");
  struct Case {
    const char* name;
    std::vector<ObservedThread> known;
    std::vector<ObservedThread> found;
    uint32_t left;
  };
  const Case cases[] = {
      {"announced", {first, plugin, hostOwn}, {first, plugin, hostOwn}, 0x2A0},
      {"not announced yet", {first, hostOwn}, {first, hostOwn, plugin}, 0x2A0},
      {"announced before one not yet", {first, pluginLater}, {first, plugin, pluginLater}, 0x2C4},
      {"none of the plug-in's", {first, hostOwn}, {first, hostOwn}, 0},
      {"found as announced", {first, {0x2A0, 0x40dcd0}}, {first, plugin}, 0},
      {"started at its end", {first}, {first, {0x2A0, end}}, 0},
      {"started at its first byte", {first}, {first, {0x2A0, begin}}, 0x2A0},
      {"its start unknown", {first}, {first, {0x2A0, 0}}, 0},
      {"nothing found", {first, plugin}, {}, 0x2A0},
      {"a worker in its code", {first, hostOwn, poolWorking}, {}, 0x2D0},
      {"a worker not announced in its code", {first}, {poolWorking}, 0x2D0},
      {"a worker done with its code", {first, hostOwn, poolIdle}, {}, 0},
      {"on allocated code", {first, hostOwn, allocated}, {}, 0x2E0},
      {"on allocated code, not announced", {first}, {allocated}, 0x2E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObservedThread left = threadLeft(c.known, c.found, begin, end, modules);
    EXPECT_EQ(left.id, c.left);
  }
  // Where it runs the plug-in's code is kept for a worker, not for a thread started there.
  EXPECT_EQ(threadLeft({poolWorking}, {}, begin, end, modules).running, kPluginBase + 0x1e5a);
  EXPECT_EQ(threadLeft({pluginSleeping}, {}, begin, end, modules).running, 0u);
}

// Only a word that follows a call instruction in the plug-in is its call site.
// A note tells of the fault it was made for, and only a kind the plug-in's process raises as a
// note is taken from one: a note of the run, or of a kind the observer sees itself, is none.
TEST(ObserverNotes, EachTellsOfItsKind) {
  struct Case {
    uint32_t note;
    bool fault;
    FaultReport::Kind kind;
  };
  const Case cases[] = {
      {NOTE_ABORTED, true, FaultReport::ABORTED},
      {NOTE_STACK_OFF, true, FaultReport::STACK_OFF},
      {NOTE_HEAP_MISUSE, true, FaultReport::HEAP_MISUSE},
      {NOTE_HEAP_LEAK, true, FaultReport::HEAP_LEAK},
      {NOTE_EXCEPTION, false, FaultReport::EXCEPTION},
      {NOTE_REACHED_HOST, false, FaultReport::REACHED_HOST},
      {NOTE_DONE, false, FaultReport::EXCEPTION},
      {NOTE_UNLOADED, false, FaultReport::EXCEPTION},
      {kFaultNotes + kFaultKindCount, false, FaultReport::EXCEPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    FaultReport::Kind kind = FaultReport::EXCEPTION;
    EXPECT_EQ(notedFault(c.note, kind), c.fault);
    if (c.fault) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

TEST(PluginCallSite, TheInnermostReturnAddressAfterACall) {
  std::vector<uint8_t> image(0x100, 0x90);
  image[0x20] = 0xE8;  // call rel32, returning to 0x25
  image[0x40] = 0xFF;  // call *%eax, returning to 0x42
  image[0x41] = 0xD0;
  const std::vector<uint32_t> words = {0x7B000010, kPluginBase + 0x30, kPluginBase + 0x42,
                                       kPluginBase + 0x25};
  EXPECT_EQ(pluginCallSite(words, image, kPluginBase), kPluginBase + 0x42);
  EXPECT_EQ(pluginCallSite({kPluginBase + 0x30, kPluginBase + 0x200, kPluginBase + 3}, image,
                           kPluginBase),
            0u);
}

// The host writes its transcript as text; what the plug-in wrote over it in its process is
// no transcript to show.
TEST(PlainTranscript, TextAsTheHostWritesIt) {
  EXPECT_TRUE(plainTranscript("loaded Z:\\a\\żółw.dll\n  -> 1\n"));
  EXPECT_TRUE(plainTranscript(""));
  EXPECT_FALSE(plainTranscript(std::string(60000, '\xFF')));
  EXPECT_FALSE(plainTranscript(std::string("line\0line\n", 10)));
  EXPECT_FALSE(plainTranscript("cut \xC5"));      // a sequence cut short
  EXPECT_FALSE(plainTranscript("bad \xC5\x41"));  // no continuation byte
  EXPECT_TRUE(plainTranscript("tab\there"));
  EXPECT_FALSE(plainTranscript("escape \x1B[2J"));
}

// What the stopped process held is shown from where the pipe's bytes end, whole lines only,
// wherever it stopped: between writes, or inside one with none, some or all of it through.
TEST(TranscriptTail, FromWhereThePipeEndsToTheLastLineEnd) {
  struct Case {
    const char* held;
    uint32_t written;
    uint32_t received;
    const char* tail;
  };
  const Case cases[] = {
      {"ab\ncd\nef", 100, 100, "ab\ncd\n"},
      {"ab\ncd\nef", 100, 103, "cd\n"},
      {"ab\ncd\nef", 100, 104, "d\n"},  // the pipe ends inside a line: its rest
      {"ab\ncd\nef", 100, 106, ""},
      {"ab\ncd\nef", 100, 108, ""},
      {"ab\ncd\n", 0xFFFFFFFE, 1, "cd\n"},  // the counts wrap
      {"no line end", 5, 5, ""},
      {"", 5, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    EXPECT_EQ(transcriptTail(c.held, c.written, c.received), c.tail);
  }
}

// A status that says the scenario was played is believed only where the judge's own copy of
// the messenger came to it; every other status is judged by what ended the run.
TEST(UnplayedStatus, TheScenarioMustHaveComeToIt) {
  auto replayed = [](bool complete, Reading played, const char* broken = "") {
    ReplicaOutcome outcome;
    outcome.complete = complete;
    outcome.played = played;
    outcome.broken = broken;
    return outcome;
  };
  struct Case {
    int status;
    ReplicaOutcome outcome;
    const char* how;
  };
  const Case cases[] = {
      {0, replayed(true, Reading::DONE), ""},
      {2, replayed(true, Reading::BAD_LINES), ""},
      {0, replayed(false, Reading::FAILED), "with status 0 before the scenario's end"},
      {0, replayed(true, Reading::BAD_LINES), "with status 0, where the scenario came to 2"},
      {2, replayed(true, Reading::DONE), "with status 2, where the scenario came to 0"},
      {0, replayed(false, Reading::FAILED, "an answer is garbled"), ""},  // said as such
      {1, replayed(false, Reading::FAILED), ""},                          // a load that failed
      {3, replayed(false, Reading::FAILED), ""},  // an operation this host does not offer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string how = unplayedStatus(c.status, c.outcome);
    if (*c.how == '\0') {
      EXPECT_EQ(how, "");
    } else {
      EXPECT_NE(how.find(c.how), std::string::npos) << how;
    }
  }
}

TEST(StateChange, NamesWhatChanged) {
  EXPECT_EQ(stateChange(0x37F, 0x37F, 0x1F80, 0x1F80), "");
  EXPECT_EQ(stateChange(0x37F, 0x27F, 0x1F80, 0x1F80),
            "the FPU control word from 0x037F to 0x027F");
  EXPECT_EQ(stateChange(0x37F, 0x340, 0x1F80, 0x7D80),
            "the FPU control word from 0x037F to 0x0340 and MXCSR from 0x1F80 to 0x7D80");
}

}  // namespace
