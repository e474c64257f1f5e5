// The plug-in's imports pointed at functions of the host's: each import slot that holds a
// function Windows resolved is made to hold the host's function instead.
#pragma once

#include <windows.h>

#include <cstddef>

/// A function a module may import, and the host's function that takes its place.
struct ImportRoute {
  void* original;  ///< as GetProcAddress gives it; null routes nothing
  void* hook;
};

/// Points every import slot of module that holds a route's original at that route's hook;
/// the number of slots it changed.
unsigned routeImports(HMODULE module, const ImportRoute* routes, std::size_t count);

/// A function a DLL already loaded exports, or null.
void* exportedBy(HMODULE dll, const char* name);
