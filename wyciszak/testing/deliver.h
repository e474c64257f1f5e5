// Hands the plug-in a request the way the host does, in a heap block of exactly the request's
// size, so that AddressSanitizer catches any read past it.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "wyciszak/plugin/msgs.h"

inline uint32_t deliver(uint32_t code, uint16_t size = sizeof(Request), uint32_t param1 = 0,
                        uint32_t param2 = 0) {
  Request request;
  initRequest(request, code, param1, param2);
  request.header.size = size;
  std::vector<uint8_t> bytes(std::max<size_t>(size, 6));
  std::memcpy(bytes.data(), &request, std::min<size_t>(bytes.size(), sizeof request));
  return IMessageProc(reinterpret_cast<const RequestHeader*>(bytes.data()));
}

/// Starts the plug-in with a host: request 20001 carrying the object.
inline uint32_t start(HostApi* host) { return deliver(RQ_START, sizeof(Request), toWord(host)); }
