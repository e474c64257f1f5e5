// Memory that ends where an unreadable page starts, for records the plug-in must not read past.
#pragma once

#include <cstdint>

/// The start of an unreadable page, preceded by a readable one: a record placed just before it
/// is followed by memory whose read faults. Made at the first call and kept for the run; null
/// when the system gives no such pages.
uint8_t* unreadablePage();
