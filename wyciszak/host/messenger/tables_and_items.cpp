/*
 * Stores cells in one map keyed by table, row and column, beside a list of defined columns for
 * each table and a count of contact rows. setCell checks the row and the column before storing,
 * while cell looks in the map alone. The interface items are a flat list whose nesting comes from
 * comparing an item's parent with the ids of groups. The functions at the end join the two:
 * bindingOf turns an item's parent and param into a column, and the option finders answer the
 * first item so bound.
 */
#include "wyciszak/host/messenger/tables_and_items.h"

#include <set>

#include "wyciszak/protocol/cell_records.h"

namespace {

// Bounds each index into columns_, so it must equal that array's size.
constexpr uint32_t kTables = 2;  // TABLE_CONFIG and TABLE_CONTACTS

// Lives as long as the program, because columns answers a reference to it for an unknown table.
const std::vector<uint32_t> kNoColumns;

struct HostColumn {
  uint32_t id;
  const char* name;
};
const HostColumn kHostContactColumns[] = {
    {HOST_COLUMN_NAME, "name"}, {HOST_COLUMN_NETWORK, "network"}, {HOST_COLUMN_ID, "id"}};

}  // namespace

StoredCell numberCell(uint64_t number) {
  StoredCell cell;
  cell.number = number;
  return cell;
}

StoredCell textCell(const std::string& text) {
  StoredCell cell;
  cell.isText = true;
  cell.text = text;
  return cell;
}

HostTables::HostTables() { forgetPluginColumns(); }

// Also run by the constructor, so the host's contact columns are there before the first
// addContact. The configuration has no host columns and ends up empty.
void HostTables::forgetPluginColumns() {
  columns_[TABLE_CONFIG].clear();
  columns_[TABLE_CONTACTS].clear();
  for (const HostColumn& column : kHostContactColumns)
    columns_[TABLE_CONTACTS].push_back(column.id);
}

uint32_t HostTables::addContact(const std::string& name, uint32_t network, const std::string& id) {
  // The count goes up before the cells are stored, since setCell refuses a row beyond it; the
  // first contact thus gets row 1.
  const uint32_t row = ++contactCount_;
  setCell(TABLE_CONTACTS, row, HOST_COLUMN_NAME, textCell(name));
  setCell(TABLE_CONTACTS, row, HOST_COLUMN_NETWORK, numberCell(network));
  setCell(TABLE_CONTACTS, row, HOST_COLUMN_ID, textCell(id));
  return row;
}

// setCell takes either kind of value for any column, so the kind is checked before the value is
// compared. Of two contacts with the same network and id, the lower row wins.
uint32_t HostTables::findContact(uint32_t network, const std::string& id) const {
  for (uint32_t row = 1; row <= contactCount_; ++row) {
    const StoredCell* rowNetwork = cell(TABLE_CONTACTS, row, HOST_COLUMN_NETWORK);
    const StoredCell* rowId = cell(TABLE_CONTACTS, row, HOST_COLUMN_ID);
    if (rowNetwork != nullptr && !rowNetwork->isText && rowNetwork->number == network &&
        rowId != nullptr && rowId->isText && rowId->text == id) {
      return row;
    }
  }
  return NO_CONTACT_ROW;
}

bool HostTables::defineColumn(uint32_t table, uint32_t column) {
  // The range is tested here too: hasColumn answers false for table 2, and without this test the
  // push below would go past the array.
  if (table >= kTables || hasColumn(table, column)) return false;
  columns_[table].push_back(column);
  return true;
}

bool HostTables::hasColumn(uint32_t table, uint32_t column) const {
  if (table >= kTables) return false;
  for (uint32_t existing : columns_[table]) {
    if (existing == column) return true;
  }
  return false;
}

const std::vector<uint32_t>& HostTables::columns(uint32_t table) const {
  return table < kTables ? columns_[table] : kNoColumns;
}

uint32_t HostTables::findColumn(uint32_t table, const std::string& name) const {
  if (table != TABLE_CONTACTS) return NO_COLUMN;
  for (const HostColumn& column : kHostContactColumns) {
    if (name == column.name) return column.id;
  }
  return NO_COLUMN;
}

std::string HostTables::columnName(uint32_t table, uint32_t column) const {
  if (table != TABLE_CONTACTS) return std::string();
  for (const HostColumn& hostColumn : kHostContactColumns) {
    if (hostColumn.id == column) return hostColumn.name;
  }
  return std::string();
}

// With two contacts, rows 1 and 2 exist in the contact table, and rows 0 and 3 do not.
bool HostTables::hasRow(uint32_t table, uint32_t row) const {
  if (table == TABLE_CONFIG) return row == 0;
  return table == TABLE_CONTACTS && row >= 1 && row <= contactCount_;
}

const StoredCell* HostTables::cell(uint32_t table, uint32_t row, uint32_t column) const {
  auto found = cells_.find({table, row, column});
  return found != cells_.end() ? &found->second : nullptr;
}

bool HostTables::setCell(uint32_t table, uint32_t row, uint32_t column, const StoredCell& value) {
  if (!hasRow(table, row) || !hasColumn(table, column)) return false;
  cells_[{table, row, column}] = value;
  return true;
}

// The pointer leads into the vector, so it holds only until the next add.
Item* ItemTree::find(uint32_t parent, uint32_t id) {
  for (Item& item : items_) {
    if (item.parent == parent && item.id == id) return &item;
  }
  return nullptr;
}

std::vector<uint32_t> ItemTree::places() const {
  // Groups are gathered in a pass of their own, because an item may be added before the group it
  // belongs to. With group 7 on the settings page and an item under 7, only PLACE_SETTINGS is
  // answered.
  std::set<uint32_t> groups;
  for (const Item& item : items_) {
    if ((item.status & ITEM_STATUS_GROUP) != 0) groups.insert(item.id);
  }
  std::vector<uint32_t> places;
  std::set<uint32_t> seen;
  for (const Item& item : items_) {
    if (groups.count(item.parent) == 0 && seen.insert(item.parent).second) {
      places.push_back(item.parent);
    }
  }
  return places;
}

// As with find, the pointers are good only until the next add.
std::vector<const Item*> ItemTree::children(uint32_t parent) const {
  std::vector<const Item*> children;
  for (const Item& item : items_) {
    if (item.parent == parent) children.push_back(&item);
  }
  return children;
}

bool bindingOf(const Item& item, const HostTables& tables, Binding& binding) {
  // Only the direct parent counts: an item whose parent is a group's id is looked up in the
  // configuration, wherever that group hangs. The binding is filled in even when the answer is
  // false.
  binding.table = item.parent == PLACE_CONTACT ? TABLE_CONTACTS : TABLE_CONFIG;
  binding.column = item.param;
  return item.param != 0 && tables.hasColumn(binding.table, binding.column);
}

std::string unshownBecause(const ItemTree& items, const Item& item) {
  const bool group = (item.status & ITEM_STATUS_GROUP) != 0;
  const char* toContactPage = "; add the option to PLACE_CONTACT";
  if (item.parent == PLACE_CONTACT) {
    return group ? std::string("a group on the contact page shows no items") + toContactPage
                 : std::string();
  }
  if (item.parent == PLACE_SETTINGS) {
    return group ? std::string()
                 : "the settings page shows groups only; add the option to a group under "
                   "PLACE_SETTINGS";
  }
  for (const Item& parent : items.items()) {
    // A plain item may share its id with a group, so items that are no group are passed over.
    if ((parent.status & ITEM_STATUS_GROUP) == 0 || parent.id != item.parent) continue;
    if (parent.parent != PLACE_CONTACT) return std::string();
    return "its group " + std::to_string(parent.id) +
           " is on the contact page, where a group shows no items" + toContactPage;
  }
  // The parent is neither of the two pages nor a known group, so nothing is said about it.
  return std::string();
}

const Item* contactOption(const ItemTree& items, const HostTables& tables) {
  Binding binding;
  for (const Item* item : items.children(PLACE_CONTACT)) {
    if (bindingOf(*item, tables, binding)) return item;
  }
  return nullptr;
}

const Item* settingsOption(const ItemTree& items, const HostTables& tables) {
  Binding binding;
  for (const Item* group : items.children(PLACE_SETTINGS)) {
    // A plain item directly on the settings page is skipped, as that page shows groups only.
    if ((group->status & ITEM_STATUS_GROUP) == 0) continue;
    for (const Item* item : items.children(group->id)) {
      if (bindingOf(*item, tables, binding)) return item;
    }
  }
  return nullptr;
}
