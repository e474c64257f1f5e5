// The plug-in's one export and the dispatch of every request the host sends.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/host_api.h"

/// Answers one request of the host.
extern "C" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) noexcept;
