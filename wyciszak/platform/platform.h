/// @file
/// The few Windows calls the plug-in makes. windows.cpp maps them to the system; on Linux,
/// stand_in.cpp answers them from a script the tests set (platform/stand_in.h).
#pragma once

#include <cstdint>

namespace platform {

/// Answers of waitForObject, as the system gives them.
constexpr uint32_t WAIT_SIGNALLED = 0;       ///< the handle was signalled
constexpr uint32_t WAIT_APC_RAN = 0xC0;      ///< an asynchronous procedure call ran
constexpr uint32_t WAIT_TIMED_OUT = 258;     ///< the time ran out
constexpr uint32_t WAIT_ERROR = 0xFFFFFFFF;  ///< the wait failed
/// Answer of resumeThread when the thread could not be resumed.
constexpr uint32_t RESUME_ERROR = 0xFFFFFFFF;
/// Creation flag for a thread that starts suspended.
constexpr uint32_t CREATE_SUSPENDED_FLAG = 4;

/// The calling thread's last system error code.
uint32_t lastError();
/// Resumes a suspended thread; answers its previous suspend count or RESUME_ERROR.
uint32_t resumeThread(void* thread);
/// Waits for a handle to be signalled, at most the given time.
uint32_t waitForObject(void* handle, uint32_t milliseconds, bool alertable);
/// Closes a handle.
void closeHandle(void* handle);

}  // namespace platform
