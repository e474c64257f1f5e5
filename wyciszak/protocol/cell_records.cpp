/*
 * Fills the column-definition record in place and returns the same reference, so a caller can pass
 * it straight on.
 */
#include "wyciszak/protocol/cell_records.h"

ColumnDefinition& initColumnDefinition(ColumnDefinition& definition, uint8_t table,
                                       uint32_t columnId, uint32_t attr1, uint32_t attr2,
                                       uint32_t attr3) {
  initHeader(definition.header, RQ_DEFINE_COLUMN);
  definition.table = table;
  definition.columnId = columnId;
  definition.attr1 = attr1;
  definition.attr2 = attr2;
  definition.attr3 = attr3;
  // Counts the whole packed record: 22 header bytes plus 17, giving 39.
  definition.header.size = sizeof(ColumnDefinition);
  return definition;
}
