/// @file
/// Building the table of operations, for programs that play the host's side: the tests' hosts
/// and the emulated host.
#pragma once

#include <utility>

#include "wyciszak/protocol/host_api.h"

namespace host_table_detail {

template <typename Operations, int... Positions>
void fillTraps(HostApiTable& table, std::integer_sequence<int, Positions...>) {
  void** slots = reinterpret_cast<void**>(&table);
  ((slots[Positions] = reinterpret_cast<void*>(&Operations::template trap<Positions>)), ...);
}

}  // namespace host_table_detail

/// A table whose named positions hold Operations' static functions of the same names, and
/// every other position Operations::trap<position>, which must not return: under the host's
/// calling convention the callee clears the arguments, and a trap does not know how many.
template <typename Operations>
HostApiTable makeHostTable() {
  HostApiTable table;
  host_table_detail::fillTraps<Operations>(table,
                                           std::make_integer_sequence<int, HOST_TABLE_POSITIONS>());
  table.defaultTarget = &Operations::defaultTarget;
  table.setStatus = &Operations::setStatus;
  table.send = &Operations::send;
  table.sendTo = &Operations::sendTo;
  table.findColumn = &Operations::findColumn;
  table.processPending = &Operations::processPending;
  table.getCell = &Operations::getCell;
  table.setCell = &Operations::setCell;
  table.startThread = &Operations::startThread;
  table.logLevelEnabled = &Operations::logLevelEnabled;
  return table;
}
