#include "wyciszak/plugin/settings.h"

#include "wyciszak/support/cells.h"
#include "wyciszak/support/items.h"

namespace {

// A line of description, bound to no column.
constexpr uint32_t ITEM_ID_DESCRIPTION = 0;
constexpr uint32_t ITEM_STATUS_DESCRIPTION = 0x80000;

// The texts in Windows-1250, split after each escape so that no letter joins it.
const char kGroupLabel[] = "Wyciszak";
const char kIgnoreItem[] = "Wyciszak goscia";
const char kDescription[] =
    "Wtyka s"
    "\xB3"
    "u"
    "\xBF"
    "y do 'Olewania', tzn nie pokazuje wiadomo"
    "\x9C"
    "ci od "
    "kontaktu\n";
const char kNoticeOption[] =
    "Ma pokazywa"
    "\xE6"
    " komunikat?";

}  // namespace

uint32_t defineColumns() {
  defineColumn(TABLE_CONTACTS, COL_IGNORE, 0, 0, 0);
  defineColumn(TABLE_CONFIG, COL_SHOW_NOTICE, 0, 0, 0);
  return 1;
}

uint32_t buildInterface() {
  // The group first, so that the items below can name it as their parent.
  addGroup(PLACE_SETTINGS, GROUP_SETTINGS, 0, kGroupLabel, 0);
  addItem(PLACE_CONTACT, ITEM_ID_OPTION, ITEM_STATUS_OPTION, kIgnoreItem, COL_IGNORE);
  addItem(GROUP_SETTINGS, ITEM_ID_DESCRIPTION, ITEM_STATUS_DESCRIPTION, kDescription, 0);
  addItem(GROUP_SETTINGS, ITEM_ID_OPTION, ITEM_STATUS_OPTION, kNoticeOption, COL_SHOW_NOTICE);
  return 1;
}
