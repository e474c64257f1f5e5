/*
 * Turns the host's state and the plug-in's faults into text. printTree and printTables walk the
 * items and tables they are given and write indented lines to a stream. For a fault, faultPlace
 * words an address, describeFault builds one line from a filled FaultReport, and faultStatus picks
 * the exit status from the same report, so a new fault kind needs a case in both. Nothing is kept
 * between calls.
 */
#include "host/messenger/reports.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/messenger/trace.h"
#include "protocol/cell_records.h"

namespace {

// The code of a stack overflow, as Windows raises it.
constexpr uint32_t kStackOverflow = 0xC00000FD;

// The longest result, 0x and eight digits, takes 11 bytes with its terminator.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

// Lines deeper than this keep its indent and say their level instead.
constexpr unsigned kDeepestIndent = 32;

void printItem(std::ostream& out, const HostTables& tables, const Item& item, unsigned depth) {
  // printTree gives a place's direct items depth 2, which makes four spaces and level 1. At depth
  // 33 the indent stays at 64 spaces and the line begins with "level 32: ".
  out << std::string(2 * std::min(depth, kDeepestIndent), ' ');
  if (depth > kDeepestIndent) out << "level " << depth - 1 << ": ";
  const bool group = (item.status & ITEM_STATUS_GROUP) != 0;
  out << (group ? "group " : "item ") << item.id << ' '
      << (item.hasText ? quote(item.text) : "without text") << ", status " << hex(item.status);
  Binding binding;
  // A bound item shows its table and column instead of its param; a group is never looked up as
  // bound, so it can only show a param.
  if (!group && bindingOf(item, tables, binding)) {
    out << ", " << tableName(binding.table) << " column " << binding.column;
    if (binding.table == TABLE_CONFIG) {
      const StoredCell* cell = tables.cell(TABLE_CONFIG, 0, binding.column);
      // An unset configuration cell prints as 0 here, where showCell alone would say unset.
      out << " = " << (cell != nullptr ? showCell(cell) : "0");
    }
  } else if (item.param != 0) {
    out << ", param " << item.param;
  }
  out << '\n';
}

}  // namespace

const char* tableName(uint32_t table) {
  return table == TABLE_CONFIG ? "configuration" : "contacts";
}

std::string showCell(const StoredCell* cell) {
  if (cell == nullptr) return "unset";
  if (cell->isText) return quote(cell->text);
  return std::to_string(cell->number);
}

// Without recursion: a plug-in may nest its groups as deep as it likes.
void printTree(std::ostream& out, const ItemTree& items, const HostTables& tables) {
  std::map<uint32_t, std::vector<const Item*>> children;
  std::set<uint32_t> groups;
  for (const Item& item : items.items()) {
    // These pointers lead into the tree, which must not change while it is printed.
    children[item.parent].push_back(&item);
    if ((item.status & ITEM_STATUS_GROUP) != 0) groups.insert(item.id);
  }
  std::vector<uint32_t> places;
  std::set<uint32_t> seen;
  for (const Item& item : items.items()) {
    // A parent that is no group's id is a place, listed once in order of first appearance. With
    // group 10 under 1 and an item under 10, only 1 is a place.
    if (groups.count(item.parent) == 0 && seen.insert(item.parent).second) {
      places.push_back(item.parent);
    }
  }
  if (places.empty()) out << TRANSCRIPT_INDENT << "no items\n";
  // Stands in for the items of an empty group; it must outlive each path, whose levels point to
  // it.
  const std::vector<const Item*> none;
  // One level of the walk: the items of one parent, the next to print, and the group whose
  // items they are, which is on the path until they are done.
  struct Level {
    const std::vector<const Item*>* items;
    size_t next;
    uint32_t group;
  };
  for (uint32_t place : places) {
    out << TRANSCRIPT_INDENT << "place " << place << '\n';
    // The 0 for the group is a placeholder: this level is popped last, so erasing 0 then disturbs
    // nothing.
    std::vector<Level> path = {{&children[place], 0, 0}};
    std::set<uint32_t> groupsOnPath;
    while (!path.empty()) {
      Level& level = path.back();
      if (level.next == level.items->size()) {
        // Once its items are done a group may be opened again elsewhere in the tree; only a repeat
        // within itself is cut short.
        groupsOnPath.erase(level.group);
        path.pop_back();
        continue;
      }
      // Advance before descending: the push_back below may move the levels, after which this
      // reference to one is no longer valid.
      const Item& item = *(*level.items)[level.next++];
      printItem(out, tables, item, static_cast<unsigned>(path.size()) + 1);
      // A group inside itself is shown once.
      if ((item.status & ITEM_STATUS_GROUP) == 0 || !groupsOnPath.insert(item.id).second) continue;
      auto found = children.find(item.id);
      path.push_back({found != children.end() ? &found->second : &none, 0, item.id});
    }
  }
}

void printTables(std::ostream& out, const HostTables& tables) {
  for (uint32_t table : {uint32_t{TABLE_CONFIG}, uint32_t{TABLE_CONTACTS}}) {
    out << TRANSCRIPT_INDENT << tableName(table) << '\n';
    // The configuration is the single row 0, while contacts count from 1. Without contacts last is
    // 0, below first, so "no rows" is printed and the loop does not run.
    const uint32_t first = table == TABLE_CONFIG ? 0 : 1;
    const uint32_t last = table == TABLE_CONFIG ? 0 : tables.contactCount();
    if (last < first) out << TRANSCRIPT_FIELD_INDENT << "no rows\n";
    for (uint32_t row = first; row <= last; ++row) {
      out << TRANSCRIPT_FIELD_INDENT << "row " << row << ':';
      const char* separator = " ";
      for (uint32_t column : tables.columns(table)) {
        const std::string name = tables.columnName(table, column);
        out << separator << (name.empty() ? std::to_string(column) : name) << " = "
            << showCell(tables.cell(table, row, column));
        separator = ", ";
      }
      if (tables.columns(table).empty()) out << " no columns";
      out << '\n';
    }
  }
}

std::string describeFault(const FaultReport& fault) {
  std::string text = fault.kind == FaultReport::HEAP_LEAK ? "plug-in leak: " : "plug-in fault: ";
  switch (fault.kind) {
    case FaultReport::EXCEPTION:
    case FaultReport::DLLMAIN:
      text += fault.code == kStackOverflow ? "stack overflow (exception " + hex(fault.code) + ")"
                                           : "exception " + hex(fault.code);
      // With a host operation under way the operation is named instead of the address; the call
      // site then leads back to the plug-in.
      if (!fault.operation.empty()) {
        text += " in the host's " + fault.operation;
      } else {
        text += " at " + fault.where;
        if (fault.outsideModules && fault.inRequest && fault.thread == 0) {
          text += " in the call into " + fault.plugin;
        }
      }
      if (!fault.callSite.empty()) text += ", called at " + fault.callSite;
      if (fault.kind == FaultReport::DLLMAIN) {
        return text + " in the DllMain of " + fault.plugin + " while " + fault.how;
      }
      break;
    case FaultReport::ABORTED:
      text += fault.plugin + " aborted (abort, or std::terminate for an exception that left it)";
      break;
    case FaultReport::ENDED_PROCESS:
      text += fault.plugin + " ended the process with status " + std::to_string(fault.code) + " (" +
              fault.how + ")";
      break;
    case FaultReport::UNREADABLE_ANSWER:
      text += fault.plugin + " answered with a text the host cannot read, at " + fault.where;
      break;
    case FaultReport::ENDED_HOST_THREAD:
      text += fault.plugin + " ended the host's thread with status " + std::to_string(fault.code) +
              " (ExitThread or TerminateThread)";
      break;
    case FaultReport::THREAD_LEFT: {
      char thread[48];
      std::snprintf(thread, sizeof thread, " left its thread 0x%04lX",
                    static_cast<unsigned long>(fault.thread));
      text += fault.plugin + thread;
      if (!fault.threadStart.empty()) text += " (started at " + fault.threadStart + ")";
      // Here fault.thread is the thread left behind, not the one at fault, so the general thread
      // ending below must not follow.
      return text + " running when it was unloaded " + fault.how;
    }
    case FaultReport::STATE_CHANGED:
      text += fault.plugin + " changed " + fault.how + " and did not restore it";
      break;
    case FaultReport::TIMEOUT: {
      // Cut to tenths, not rounded: 1500 ms gives "1.5 s", 2000 gives "2 s" and 1250 gives "1.2
      // s".
      const uint32_t tenths = fault.timeoutMs / 100;
      text += fault.plugin + " did not return within " + std::to_string(tenths / 10) +
              (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
      break;
    }
    case FaultReport::HEAP_MISUSE:
    case FaultReport::HEAP_LEAK:
      text += fault.plugin + " " + fault.how;
      break;
  }
  // 0 stands for the host's own thread. Another thread's fault returns before the request is
  // added, since requests run on the host's thread.
  if (fault.thread != 0) {
    char thread[48];
    std::snprintf(thread, sizeof thread, " on thread 0x%04lX of the plug-in",
                  static_cast<unsigned long>(fault.thread));
    text += thread;
    if (!fault.threadStart.empty()) text += ", started at " + fault.threadStart;
    return text;
  }
  if (fault.inRequest) {
    text += " during request " + std::to_string(fault.request);
    if (fault.line != 0) text += " (line " + std::to_string(fault.line) + ")";
  }
  return text;
}

int faultStatus(const FaultReport& fault) {
  switch (fault.kind) {
    case FaultReport::EXCEPTION:
      // Tested before the operation, so a stack overflow inside a host operation still counts as
      // an overflow, not as a bad handover.
      if (fault.code == kStackOverflow) return EXIT_STACK_OVERFLOW;
      return fault.operation.empty() ? EXIT_PLUGIN_FAULT : EXIT_BAD_HANDOVER;
    case FaultReport::ABORTED:
      return EXIT_PLUGIN_ABORTED;
    case FaultReport::ENDED_PROCESS:
      return EXIT_PLUGIN_ENDED_PROCESS;
    case FaultReport::UNREADABLE_ANSWER:
      return EXIT_BAD_HANDOVER;
    case FaultReport::DLLMAIN:
      return EXIT_DLLMAIN_FAULT;
    case FaultReport::TIMEOUT:
      return EXIT_TIMEOUT;
    case FaultReport::ENDED_HOST_THREAD:
      return EXIT_PLUGIN_ENDED_PROCESS;
    case FaultReport::THREAD_LEFT:
    case FaultReport::STATE_CHANGED:
      return EXIT_PLUGIN_FAULT;
    case FaultReport::HEAP_MISUSE:
      return EXIT_HEAP_MISUSE;
    case FaultReport::HEAP_LEAK:
      return EXIT_HEAP_LEAK;
  }
  // Reached only by a value outside the cases; leaving out a default lets compilers warn of a kind
  // not handled.
  return EXIT_PLUGIN_FAULT;
}

std::string faultPlace(const std::string& module, uint32_t base, uint32_t address) {
  char offset[16];
  // An address below base would wrap in the subtraction, so it is written bare with eight digits.
  // Otherwise base 0x10000000 and address 0x10001234 give the module's name and +0x1234.
  if (module.empty() || address < base) {
    std::snprintf(offset, sizeof offset, "0x%08lX", static_cast<unsigned long>(address));
    return offset;
  }
  std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(address - base));
  return module + offset;
}
