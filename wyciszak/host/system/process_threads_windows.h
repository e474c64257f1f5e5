// The threads of a process as one question to the system answers them: the list of processes
// with their threads, rather than a thread snapshot walked entry by entry, where under Wine each
// entry of every process is a call to the system (3 ms for 28 threads, against 0.8 ms); and what
// the system says of one thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

/// The ids of the threads of the process processId, in the system's order; empty when it has
/// none or is no process.
std::vector<DWORD> threadsOfProcess(DWORD processId);
/// Where a thread (opened with THREAD_QUERY_INFORMATION) starts; 0 until it first runs, as
/// Windows (Wine) knows no start address before. False when the system does not say.
bool threadStart(HANDLE thread, uint32_t& start);
/// Where a thread's environment block lies; false when the system does not say.
bool threadEnvironment(HANDLE thread, uint32_t& block);
