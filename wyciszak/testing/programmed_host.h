/// @file
/// A host that only answers: every operation returns a programmed value and counts the call,
/// nothing is recorded or allocated. For benchmarks and fuzzing, where the recording fake host
/// would cost more than the code under test.
#pragma once

#include <cstdint>

#include "wyciszak/protocol/host_api.h"

/// An answering host: hand &api to the plug-in; it answers what its fields say.
struct ProgrammedHost {
  HostApi api;               ///< the object handed to the plug-in; must stay first
  uint32_t sendAnswer = 0;   ///< answer of send, sendTo and setCell, request 200 excepted
  uint32_t contactRow = 0;   ///< answer of request 200
  uint32_t contactCell = 0;  ///< integer read from any contact-table cell
  uint32_t configCell = 0;   ///< integer read from any configuration cell
  uint32_t foundColumn = 0;  ///< column id that findColumn answers
  uint32_t highestLogLevel = 0xFFFFFFFF;  ///< log levels up to this one are wanted
  uint32_t calls = 0;                     ///< host calls made
  uint32_t noticeLength = 0;              ///< length of the last notice text (10204)
  uint32_t notices = 0;                   ///< notices shown

  ProgrammedHost();
  ProgrammedHost(const ProgrammedHost&) = delete;
  ProgrammedHost& operator=(const ProgrammedHost&) = delete;
};
