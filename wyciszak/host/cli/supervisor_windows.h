// The process the user starts only supervises: it runs the host's own program again as the
// judge (the observer of the plug-in's process) and waits for it, so that a judge ended from
// outside before its verdict, whatever status it was ended with, still ends the run with a
// status that is no success and a line that says so.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "wyciszak/host/judge/observer_windows.h"

/// The hidden first argument of the judge's process:
///   --wyc-judge <verdict pipe> <supervisor's process id> <Ctrl+C event> <child started ahead>
///               <the user's arguments...>
constexpr wchar_t kJudgeMode[] = L"--wyc-judge";

/// Runs the judge with the user's command line (argv as wmain got it) and answers the status it
/// gave; when it ended without giving one, writes the report, naming the plug-in, on standard
/// output and standard error and answers EXIT_PLUGIN_ENDED_PROCESS. For a scenario played from
/// a file on disk, the plug-in's process is started at the same time as the judge, and handed
/// to it (it waits to be observed before anything of its run); it never outlives the run.
int superviseJudge(int argc, wchar_t** argv);

/// In the judge: takes the verdict pipe and the Ctrl+C event the supervisor handed over (out of
/// reach of every process the judge starts from now on), and ends when the supervisor does;
/// verdict then hands the run's status over. Keeps other processes from this one, unless the
/// supervisor has (accessSet: it does for the judge it hands a process started ahead).
void takeSupervision(const wchar_t* verdictPipe, DWORD supervisor, const wchar_t* interrupt,
                     bool accessSet);
void verdict(int status);
/// In the judge: the plug-in's process started ahead, from the judge's argument that names it
/// (none, process nullptr, for kNoChildAhead); its handles are kept from every process the judge
/// starts.
StartedAhead takeChildAhead(const wchar_t* argument);

/// The user's command line after the program's name, as Windows gave it.
std::wstring argumentsOf(const wchar_t* commandLine);
