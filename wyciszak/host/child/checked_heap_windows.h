// The plug-in's heap on Windows: its imports of malloc, calloc, realloc, free, _msize, _strdup,
// _wcsdup (msvcrt.dll) and HeapAlloc, HeapReAlloc, HeapFree, HeapSize (kernel32.dll) or their
// Rtl*Heap (ntdll.dll) on the process heap, and what its imported GetProcAddress finds of them,
// go to a checked heap (checked_heap.h) in pages of the host's own, apart from
// the host's heap. What it finds ends the run: a note to the observer with the report's words.
#pragma once

#include <windows.h>

#include <cstdint>

/// After loading: the plug-in's heap calls routed to the checked heap.
void checkPluginHeap(HMODULE module);
/// After each call into the plug-in: the guards of every block it holds checked.
void sweepPluginHeap();
/// After the plug-in was unloaded: a freed block it wrote to, or a block it still holds (a
/// leak), ends the run.
void checkPluginHeapUnloaded();
/// The allocations the plug-in has asked of the checked heap so far (0 before it is routed).
uint64_t pluginHeapAllocations();
/// Makes the plug-in's number-th allocation from now on answer null; 0 fails none.
void failPluginHeapAllocation(uint64_t number);
/// The blocks the plug-in holds now, and their bytes.
void pluginHeapHeld(uint32_t& blocks, uint64_t& bytes);
