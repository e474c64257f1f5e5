// The threads of a process as one question to the system answers them: the list of processes
// with their threads, rather than a thread snapshot walked entry by entry, where under Wine each
// entry of every process is a call to the system (3 ms for 28 threads, against 0.8 ms).
#pragma once

#include <windows.h>

#include <vector>

/// The ids of the threads of the process processId, in the system's order; empty when it has
/// none or is no process.
std::vector<DWORD> threadsOfProcess(DWORD processId);
