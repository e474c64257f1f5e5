// The host's printed reports: the interface tree with the items the plug-in added, and the
// configuration and contact tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "wyciszak/host/messenger/tables_and_items.h"

/// "configuration" or "contacts", as the transcript names a table.
const char* tableName(uint32_t table);
/// A stored cell as the transcript shows it: a number, a quoted text, or unset (null).
std::string showCell(const StoredCell* cell);

/// Every place the items hang from, and under each its items and groups, nested.
void printTree(std::ostream& out, const ItemTree& items, const HostTables& tables);
/// The configuration row and each contact row, cell by cell.
void printTables(std::ostream& out, const HostTables& tables);
