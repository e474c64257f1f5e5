// The emulated host's exit statuses; 0 is a scenario that ran.
#pragma once

/// Bad usage, a scenario that cannot be read, a plug-in that does not load, out of memory.
constexpr int EXIT_FAILED = 1;
/// A bad scenario line, or one that cannot be played.
constexpr int EXIT_BAD_SCENARIO = 2;
/// The plug-in called a table position the host does not offer.
constexpr int EXIT_UNOFFERED_POSITION = 3;
/// An exception inside the plug-in.
constexpr int EXIT_PLUGIN_FAULT = 4;
/// With --expect: the transcript differs from the expected one.
constexpr int EXIT_TRANSCRIPT_DIFFERS = 5;
