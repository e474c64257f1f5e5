// What the emulated host keeps: its two tables and the interface items plug-ins add.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "wyciszak/protocol/item_records.h"

/// Row answered for a sender that is no contact: no cell exists in it.
constexpr uint32_t NO_CONTACT_ROW = 0xFFFFFFFF;
/// findColumn's answer for a name the table does not have.
constexpr uint32_t NO_COLUMN = 0xFFFFFFFF;

/// The host's own columns of the contact table, by id.
constexpr uint32_t HOST_COLUMN_NAME = 1;     ///< text: the name the user knows the contact by
constexpr uint32_t HOST_COLUMN_NETWORK = 2;  ///< integer: the contact's network
constexpr uint32_t HOST_COLUMN_ID = 3;       ///< text: the contact's identifier there

/// One stored cell: an integer (32 or 64 bits) or a text.
struct StoredCell {
  bool isText = false;
  uint64_t number = 0;
  std::string text;  ///< Windows-1250
};

/// An integer cell holding number.
StoredCell numberCell(uint64_t number);
/// A text cell holding text (Windows-1250).
StoredCell textCell(const std::string& text);

/// The configuration (table 0, row 0 only) and the contact table (table 1, a row per contact,
/// from row 1). A column exists once the host or a plug-in has defined it; a cell of an existing
/// column and row that was never written reads as 0 or as the empty text.
class HostTables {
 public:
  HostTables();

  /// Adds a contact row; answers its number.
  uint32_t addContact(const std::string& name, uint32_t network, const std::string& id);
  /// The row whose network and id cells match, or NO_CONTACT_ROW.
  uint32_t findContact(uint32_t network, const std::string& id) const;
  /// Number of contact rows (rows 1 to count).
  uint32_t contactCount() const { return contactCount_; }

  /// Defines a column; false when the table does not exist or already has it.
  bool defineColumn(uint32_t table, uint32_t column);
  bool hasColumn(uint32_t table, uint32_t column) const;
  /// Forgets every column but the host's own; the cells stay for when they are defined again.
  void forgetPluginColumns();
  /// The columns of a table in the order they were defined.
  const std::vector<uint32_t>& columns(uint32_t table) const;
  /// A host column's id by its name, or NO_COLUMN.
  uint32_t findColumn(uint32_t table, const std::string& name) const;
  /// The name of one of the host's own columns; empty for a plug-in's column.
  std::string columnName(uint32_t table, uint32_t column) const;
  bool hasRow(uint32_t table, uint32_t row) const;

  /// The cell, or null when it was never written or does not exist.
  const StoredCell* cell(uint32_t table, uint32_t row, uint32_t column) const;
  /// Stores a cell; false (and nothing stored) when the row or the column does not exist.
  bool setCell(uint32_t table, uint32_t row, uint32_t column, const StoredCell& value);

 private:
  std::vector<uint32_t> columns_[2];
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, StoredCell> cells_;
  uint32_t contactCount_ = 0;
};

/// One interface item as a plug-in defined it (the texts copied, in Windows-1250).
struct Item {
  uint32_t id = 0;
  uint32_t parent = 0;
  int32_t contact = 0;
  uint32_t status = 0;
  uint32_t param = 0;
  uint32_t extraA = 0;  ///< as added, or as 10108 changed it
  uint32_t extraB = 0;
  bool hasText = false;
  std::string text;
};

/// The items in the order they were added. Items are addressed by their parent: a group's id
/// is the parent of the items under it; every other parent is a fixed place of the host.
class ItemTree {
 public:
  void add(const Item& item) { items_.push_back(item); }
  const std::vector<Item>& items() const { return items_; }
  /// The item added with this parent and id (the first, should the plug-in add it twice), or
  /// null.
  Item* find(uint32_t parent, uint32_t id);
  /// The parents that are no group: the places the tree hangs from, in order of first use.
  std::vector<uint32_t> places() const;
  /// The items directly under a parent, in the order added.
  std::vector<const Item*> children(uint32_t parent) const;

 private:
  std::vector<Item> items_;
};

/// A table column an item is bound to through its param.
struct Binding {
  uint32_t table = 0;
  uint32_t column = 0;
};

/// The column an item shows and sets: under the contact's page, a contact-table column; else
/// a configuration column; false when its param names no existing column.
bool bindingOf(const Item& item, const HostTables& tables, Binding& binding);

/// Why the messenger does not show the item where the plug-in placed it, with what to do
/// instead; empty when it is shown or its place is one this host does not judge. The contact's
/// page shows the items directly under it and no groups; the settings page shows groups only,
/// each with the items under it.
std::string unshownBecause(const ItemTree& items, const Item& item);

/// The first item on the contact's page bound to a contact-table column, or null.
const Item* contactOption(const ItemTree& items, const HostTables& tables);
/// The first item in a group on the settings page bound to a configuration column, or null.
const Item* settingsOption(const ItemTree& items, const HostTables& tables);
