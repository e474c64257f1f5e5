// Marshalling between the plug-in's records and the host's cells: a CellValue read or written
// word by word, and texts copied into the plug-in's buffers, cut to fit.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "wyciszak/host/messenger/host_operations.h"
#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/protocol/byte_loads.h"
#include "wyciszak/protocol/cell_records.h"

namespace {

// Where a CellValue's words lie.
constexpr std::size_t kValueAt = offsetof(CellValue, value);
constexpr std::size_t kExtraAt = offsetof(CellValue, extra);

// An empty text the host's text cells answer before anything is written.
const char kEmptyCellText[] = "";

// Copies text into a buffer of capacity bytes (at least 1), cut to fit, and ends it; answers
// how many bytes of text it holds.
std::size_t copyCut(std::string_view text, char* buffer, uint32_t capacity) {
  const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace

bool HostSide::copyOut(const std::string& text, char* buffer, uint32_t capacity, const char* what) {
  const std::size_t length = copyCut(text, buffer, capacity);
  if (length == text.size()) return true;
  out_ << TRANSCRIPT_INDENT << what << " cut to " << length << " of " << text.size()
       << " bytes: the buffer holds " << capacity << '\n';
  return false;
}

// Fills the plug-in's CellValue from the stored cell; 0 when there is no such cell or the
// kind does not match what is stored, leaving the record as it was.
uint32_t HostSide::readCell(uint32_t table, uint32_t row, uint32_t column, uint8_t* cell) const {
  if (!tables_.hasRow(table, row) || !tables_.hasColumn(table, column)) return 0;
  const StoredCell* stored = tables_.cell(table, row, column);
  switch (loadHalf(cell)) {
    case CELL_INT:
      if (stored != nullptr && stored->isText) return 0;
      storeWord(cell + kValueAt, stored != nullptr ? static_cast<uint32_t>(stored->number) : 0);
      return 1;
    case CELL_INT64: {
      if (stored != nullptr && stored->isText) return 0;
      const uint64_t number = stored != nullptr ? stored->number : 0;
      storeWord(cell + kValueAt, static_cast<uint32_t>(number));
      storeWord(cell + kExtraAt, static_cast<uint32_t>(number >> 32));
      return 1;
    }
    case CELL_TEXT: {
      if (stored != nullptr && !stored->isText) return 0;
      const char* text = stored != nullptr ? stored->text.c_str() : kEmptyCellText;
      auto* buffer = fromWord<char>(loadWord(cell + kValueAt));
      const uint32_t capacity = loadWord(cell + kExtraAt);
      if (buffer != nullptr && capacity != 0) {
        copyCut(text, buffer, capacity);
      } else {
        // No buffer: the plug-in gets the host's own copy, valid until the cell changes.
        storeWord(cell + kValueAt, toWord(text));
      }
      return 1;
    }
    default:
      return 0;
  }
}

uint32_t HostSide::writeCell(uint32_t table, uint32_t row, uint32_t column, const uint8_t* cell) {
  StoredCell stored;
  switch (loadHalf(cell)) {
    case CELL_INT:
      stored.number = loadWord(cell + kValueAt);
      break;
    case CELL_INT64:
      stored.number = loadWord(cell + kValueAt) | static_cast<uint64_t>(loadWord(cell + kExtraAt))
                                                      << 32;
      break;
    case CELL_TEXT: {
      const char* text = fromWord<const char>(loadWord(cell + kValueAt));
      stored.isText = true;
      stored.text = text != nullptr ? text : "";
      break;
    }
    default:
      return 0;
  }
  return tables_.setCell(table, row, column, stored) ? 1 : 0;
}
