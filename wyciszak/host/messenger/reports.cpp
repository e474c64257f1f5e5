#include "wyciszak/host/messenger/reports.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/protocol/cell_records.h"

namespace {

// Lines deeper than this keep its indent and say their level instead.
constexpr unsigned kDeepestIndent = 32;

void printItem(std::ostream& out, const HostTables& tables, const Item& item, unsigned depth) {
  out << std::string(2 * std::min(depth, kDeepestIndent), ' ');
  if (depth > kDeepestIndent) out << "level " << depth - 1 << ": ";
  const bool group = (item.status & ITEM_STATUS_GROUP) != 0;
  out << (group ? "group " : "item ") << item.id << ' '
      << (item.hasText ? quote(item.text) : "without text") << ", status " << hexText(item.status);
  Binding binding;
  if (!group && bindingOf(item, tables, binding)) {
    out << ", " << tableName(binding.table) << " column " << binding.column;
    if (binding.table == TABLE_CONFIG) {
      const StoredCell* cell = tables.cell(TABLE_CONFIG, 0, binding.column);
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
  for (const Item& item : items.items()) children[item.parent].push_back(&item);
  const std::vector<uint32_t> places = items.places();
  if (places.empty()) out << TRANSCRIPT_INDENT << "no items\n";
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
    std::vector<Level> path = {{&children[place], 0, 0}};
    std::set<uint32_t> groupsOnPath;
    while (!path.empty()) {
      Level& level = path.back();
      if (level.next == level.items->size()) {
        groupsOnPath.erase(level.group);
        path.pop_back();
        continue;
      }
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
