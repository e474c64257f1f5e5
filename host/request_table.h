// What the host knows of each request code: the name the transcript gives it, how its two
// parameters are shown, whether the plug-in's answer is a text, and how the host answers it.
#pragma once

#include <cstdint>

#include "host/transcript.h"

class HostSide;

/// One request code as the host knows it.
struct RequestInfo {
  uint32_t code;
  const char* name;  ///< shown after the code; empty for codes without a name
  Shown param1;
  Shown param2;
  bool textAnswer;  ///< the plug-in answers the address of a text
  /// The host's answer to the request when the plug-in sends it; null for codes it does not
  /// answer. The record is at least as long as the code needs.
  uint32_t (HostSide::*answer)(const uint8_t* record);
};

/// The entry of a code; codes the host does not know get one with plain numbers and no answer.
const RequestInfo& requestInfo(uint32_t code);
