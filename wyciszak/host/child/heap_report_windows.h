// How the plug-in's checked heap ends the run with what it found: the guard tells the judge,
// naming the call into the plug-in it was found after. The heap's routing calls it; the guard,
// which checks the heap after each call and at the unload, carries it out.
#pragma once

#include <string>

/// Ends the run with what the plug-in's checked heap found: status EXIT_HEAP_MISUSE or
/// EXIT_HEAP_LEAK, words the report's after the plug-in's name. After a call into the plug-in
/// the report names that call.
[[noreturn]] void reportHeapFault(int status, const std::string& words);
