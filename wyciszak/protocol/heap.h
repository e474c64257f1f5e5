/// @file
/// The heap behind the few objects the plug-in hands to a caller. Linked from heap.cpp in
/// the library; tests link a counting stand-in that can be told to fail.
#pragma once

#include <cstddef>

/// Allocates a block, or answers null.
void* heapAllocate(std::size_t size);
/// Releases a block from heapAllocate; null does nothing.
void heapRelease(void* block);
