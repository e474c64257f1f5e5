#include "wyciszak/support/cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wyciszak/testing/bytes.h"
#include "wyciszak/testing/fake_host.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t kSetAnswer = 0xC0DE0022;
constexpr uint8_t kAnyTable = 0xC3;  // a table the shortcuts never name
constexpr uint32_t kRow = 9;
constexpr uint32_t kColumn = 136012;
constexpr uint32_t kNamedColumn = 4711;
const char kName[] = "Wyciszak/ignore";

/// How a cell operation is reached.
enum class Form { kOperation, kFree, kByName };

const char* nameOf(Form form) {
  switch (form) {
    case Form::kOperation:
      return "operation";
    case Form::kFree:
      return "free";
    default:
      return "by name";
  }
}

/// The cell a form of an operation reaches: the shortcuts fix the table (and row 0 for the
/// configuration); the operations and their by-name forms take any.
struct Cell {
  uint8_t table;
  uint32_t row;
  uint32_t column;
};

/// The getCell or setCell call the host must see.
struct CellCall {
  uint32_t position;
  Cell cell;
  std::vector<uint8_t> record;  // the CellValue as the plug-in passed it
};

class CellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.setCellAnswer = kSetAnswer;
    host.columns[kName] = kNamedColumn;
    bystander.allowOnly({});
  }
  void TearDown() override { gHostApi = nullptr; }

  // The object of the operation forms; gHostApi then holds another that must see nothing.
  HostApi& use(Form form) {
    gHostApi = form == Form::kFree ? host.api() : bystander.api();
    return *host.api();
  }

  // The host saw, in order, findColumn (for the by-name form) and then exactly these calls.
  void expectCalls(Form form, const Cell& cell, const std::vector<CellCall>& expected) {
    size_t next = 0;
    if (form == Form::kByName) {
      ASSERT_FALSE(host.calls.empty());
      const HostCall& find = host.calls[next++];
      EXPECT_EQ(find.position, POS_FIND_COLUMN);
      // The table, and the caller's name itself, not a copy.
      EXPECT_EQ(find.args, (std::vector<uint32_t>{cell.table, toWord(kName)}));
      EXPECT_EQ(find.texts, std::vector<std::string>{kName});
    }
    ASSERT_EQ(host.calls.size(), next + expected.size());
    for (const CellCall& e : expected) {
      const HostCall& call = host.calls[next++];
      EXPECT_EQ(call.position, e.position);
      ASSERT_EQ(call.args.size(), 4u);
      EXPECT_EQ(call.args[0], e.cell.table);
      EXPECT_EQ(call.args[1], e.cell.row);
      EXPECT_EQ(call.args[2], e.cell.column);
      EXPECT_EQ(call.record, e.record);
    }
  }

  // A host that has seen nothing yet and holds at most the one number.
  void prepare(const Cell& cell, const std::optional<uint64_t>& stored) {
    host.calls.clear();
    host.cells.clear();
    if (stored) host.cells[{cell.table, cell.row, cell.column}] = *stored;
  }

  // The cell that a form reaches: byName reads the column from findColumn.
  static Cell cellOf(Form form, Cell shortcut) {
    if (form == Form::kFree) return shortcut;
    return {kAnyTable, kRow, form == Form::kByName ? kNamedColumn : kColumn};
  }

  FakeHost host;
  FakeHost bystander;
};

/// A CellValue's bytes.
std::vector<uint8_t> cellBytes(uint16_t kind, uint32_t value, uint32_t extra) {
  return {
      LE16(kind),   // kind
      LE32(value),  // value
      LE32(extra),  // extra
  };
}

const std::vector<uint8_t> kBlankInt = cellBytes(CELL_INT, 0, 0);
const std::vector<uint8_t> kBlankInt64 = cellBytes(CELL_INT64, 0, 0);

// The number readers send a blank record of their kind to exactly the cell their form names;
// the integer kind answers the value word, the 64-bit kind extra as the high and value as the
// low half, and a cell the host leaves alone reads 0.
TEST_F(CellsTest, NumberReaders) {
  struct Reader {
    Form form;
    Cell shortcut;  // the cell of the free form
    bool wide;      // CELL_INT64
    std::function<uint64_t(HostApi&)> read;
  };
  const Reader readers[] = {
      {Form::kOperation,
       {},
       false,
       [](HostApi& a) { return a.getCellInt(kAnyTable, kRow, kColumn); }},
      {Form::kByName,
       {},
       false,
       [](HostApi& a) { return a.getCellIntByName(kAnyTable, kRow, kName); }},
      {Form::kFree,
       {TABLE_CONFIG, 0, kColumn},
       false,
       [](HostApi&) { return getConfigInt(kColumn); }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       false,
       [](HostApi&) { return getContactInt(kRow, kColumn); }},
      {Form::kOperation,
       {},
       true,
       [](HostApi& a) { return a.getCellInt64(kAnyTable, kRow, kColumn); }},
      {Form::kByName,
       {},
       true,
       [](HostApi& a) { return a.getCellInt64ByName(kAnyTable, kRow, kName); }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       true,
       [](HostApi&) { return getContactInt64(kRow, kColumn); }},
  };
  const std::optional<uint64_t> stored[] = {0x8000000100000002, kAllBits, std::nullopt};
  for (const Reader& r : readers) {
    const Cell cell = cellOf(r.form, r.shortcut);
    for (const std::optional<uint64_t>& s : stored) {
      SCOPED_TRACE(std::string(nameOf(r.form)) + ", table " + std::to_string(cell.table) +
                   (r.wide ? ", 64-bit" : "") + (s ? "" : ", unanswered"));
      prepare(cell, s);
      const uint64_t expected = !s ? 0 : r.wide ? *s : static_cast<uint32_t>(*s);
      EXPECT_EQ(r.read(use(r.form)), expected);
      expectCalls(r.form, cell, {{POS_GET_CELL, cell, r.wide ? kBlankInt64 : kBlankInt}});
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// The text readers lend the caller's buffer and its size to the host and answer the value
// word as the host left it: the filled buffer, the host's own text when no buffer was lent,
// and the record's first content when the host does not answer.
TEST_F(CellsTest, TextReaders) {
  struct Reader {
    Form form;
    Cell shortcut;
    std::function<const char*(HostApi&, char* buffer, uint32_t size)> read;
  };
  const Reader readers[] = {
      {Form::kOperation,
       {},
       [](HostApi& a, char* b, uint32_t s) {
         return a.getCellText(kAnyTable, kRow, kColumn, b, s);
       }},
      {Form::kByName,
       {},
       [](HostApi& a, char* b, uint32_t s) {
         return a.getCellTextByName(kAnyTable, kRow, kName, b, s);
       }},
      {Form::kFree,
       {TABLE_CONFIG, 0, kColumn},
       [](HostApi&, char* b, uint32_t s) { return getConfigText(kColumn, b, s); }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       [](HostApi&, char* b, uint32_t s) { return getContactText(kRow, kColumn, b, s); }},
  };
  for (const Reader& r : readers) {
    const Cell cell = cellOf(r.form, r.shortcut);
    for (bool answered : {true, false}) {
      for (bool lent : {true, false}) {
        SCOPED_TRACE(std::string(nameOf(r.form)) + (answered ? "" : ", unanswered") +
                     (lent ? ", buffer" : ", no buffer"));
        host.calls.clear();
        host.textCells.clear();
        if (answered) host.textCells[{cell.table, cell.row, cell.column}] = "Zo\xbf\xeana";
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        char* lentBuffer = lent ? buffer : nullptr;
        const uint32_t size = lent ? sizeof buffer : 0;

        const char* text = r.read(use(r.form), lentBuffer, size);
        expectCalls(r.form, cell,
                    {{POS_GET_CELL, cell, cellBytes(CELL_TEXT, toWord(lentBuffer), size)}});
        if (lent) {
          EXPECT_EQ(text, +buffer);
        } else if (answered) {
          // The host's own text, whose address it put in the value word.
          const FakeHost::Key key{cell.table, cell.row, cell.column};
          EXPECT_EQ(text, host.textCells[key].c_str());
        } else {
          EXPECT_EQ(text, nullptr);
        }
        if (answered) {
          EXPECT_STREQ(text, "Zo\xbf\xeana");
        } else if (lent) {
          EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, '#'));
        }
      }
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

/// One masked write: what the cell holds, what is written under which mask, what it holds
/// after, and whether the cell had to be read first.
struct MaskedWrite {
  const char* name;
  std::optional<uint64_t> stored;  // none: the host leaves the read unanswered
  uint32_t value, valueHigh;
  uint32_t mask, maskHigh;
  uint64_t after;
  bool reads;
};

// The integer writers merge the new value into the stored one under the mask, reading only
// when the mask leaves something of the old value, and hand back setCell's answer.
TEST_F(CellsTest, MaskedIntegerWrites) {
  const MaskedWrite writes[] = {
      {"low nibble replaced", 0xFF, 0x05, 0, 0x0F, 0, 0xF5, true},
      {"mask 0 ORs", 0xFF, 0x05, 0, 0, 0, 0xFF, true},
      {"mask 0 ORs new bits", 0xF0, 0x05, 0, 0, 0, 0xF5, true},
      {"bits outside the mask are set", 0x00, 0x35, 0, 0x0F, 0, 0x35, true},
      {"high bit of the mask", 0x7FFFFFFF, 0x80000000, 0, 0x80000000, 0, 0xFFFFFFFF, true},
      {"all ones stores whole", 0xFF, 0x05, 0, kAllBits, 0, 0x05, false},
      {"unanswered read merges into 0", {}, 0x05, 0, 0x0F, 0, 0x05, true},
  };
  struct Writer {
    Form form;
    Cell shortcut;
    std::function<uint32_t(HostApi&, uint32_t value, uint32_t mask)> write;
  };
  const Writer writers[] = {
      {Form::kOperation,
       {},
       [](HostApi& a, uint32_t v, uint32_t m) {
         return a.setCellInt(kAnyTable, kRow, kColumn, v, m);
       }},
      {Form::kByName,
       {},
       [](HostApi& a, uint32_t v, uint32_t m) {
         return a.setCellIntByName(kAnyTable, kRow, kName, v, m);
       }},
      {Form::kFree,
       {TABLE_CONFIG, 0, kColumn},
       [](HostApi&, uint32_t v, uint32_t m) { return setConfigInt(kColumn, v, m); }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       [](HostApi&, uint32_t v, uint32_t m) { return setContactInt(kRow, kColumn, v, m); }},
  };
  for (const Writer& w : writers) {
    const Cell cell = cellOf(w.form, w.shortcut);
    for (const MaskedWrite& c : writes) {
      SCOPED_TRACE(std::string(nameOf(w.form)) + ", table " + std::to_string(cell.table) + ", " +
                   c.name);
      prepare(cell, c.stored);
      EXPECT_EQ(w.write(use(w.form), c.value, c.mask), kSetAnswer);
      std::vector<CellCall> expected;
      if (c.reads) expected.push_back({POS_GET_CELL, cell, kBlankInt});
      expected.push_back(
          {POS_SET_CELL, cell, cellBytes(CELL_INT, static_cast<uint32_t>(c.after), 0)});
      expectCalls(w.form, cell, expected);
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// The 64-bit writers merge each half under its own mask, and skip the read only when both
// masks are all ones.
TEST_F(CellsTest, MaskedInt64Writes) {
  const MaskedWrite writes[] = {
      {"low all ones, high 0 reads", 0x000000F0000000AB, 0x01, 0x0F, kAllBits, 0,
       0x000000FF00000001, true},
      {"high all ones, low 0 reads", 0x000000F0000000AB, 0x10, 0x0F, 0, kAllBits,
       0x0000000F000000BB, true},
      {"both merged", 0xFFFF0000FFFF0000, 0x0101, 0x0202, 0x0F0F, 0x0F0F, 0xFFFF0202FFFF0101, true},
      {"both all ones skip the read", 0xFFFFFFFFFFFFFFFF, 0x1, 0x2, kAllBits, kAllBits,
       0x0000000200000001, false},
      {"unanswered read merges into 0", {}, 0x1, 0x2, 0xF0, 0xF0, 0x0000000200000001, true},
  };
  struct Writer {
    Form form;
    Cell shortcut;
    std::function<uint32_t(HostApi&, const MaskedWrite&)> write;
  };
  const Writer writers[] = {
      {Form::kOperation,
       {},
       [](HostApi& a, const MaskedWrite& c) {
         return a.setCellInt64(kAnyTable, kRow, kColumn, c.value, c.valueHigh, c.mask, c.maskHigh);
       }},
      {Form::kByName,
       {},
       [](HostApi& a, const MaskedWrite& c) {
         return a.setCellInt64ByName(kAnyTable, kRow, kName, c.value, c.valueHigh, c.mask,
                                     c.maskHigh);
       }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       [](HostApi&, const MaskedWrite& c) {
         return setContactInt64(kRow, kColumn, c.value, c.valueHigh, c.mask, c.maskHigh);
       }},
  };
  for (const Writer& w : writers) {
    const Cell cell = cellOf(w.form, w.shortcut);
    for (const MaskedWrite& c : writes) {
      SCOPED_TRACE(std::string(nameOf(w.form)) + ", " + c.name);
      prepare(cell, c.stored);
      EXPECT_EQ(w.write(use(w.form), c), kSetAnswer);
      std::vector<CellCall> expected;
      if (c.reads) expected.push_back({POS_GET_CELL, cell, kBlankInt64});
      expected.push_back({POS_SET_CELL, cell,
                          cellBytes(CELL_INT64, static_cast<uint32_t>(c.after),
                                    static_cast<uint32_t>(c.after >> 32))});
      expectCalls(w.form, cell, expected);
    }
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// The text writers hand the caller's text itself to setCell, with no read and no mask, and
// answer setCell's result.
TEST_F(CellsTest, TextWrites) {
  static const char kText[] = "\xa3\xf3\x64\xbc";
  struct Writer {
    Form form;
    Cell shortcut;
    std::function<uint32_t(HostApi&)> write;
  };
  const Writer writers[] = {
      {Form::kOperation,
       {},
       [](HostApi& a) { return a.setCellText(kAnyTable, kRow, kColumn, kText); }},
      {Form::kByName,
       {},
       [](HostApi& a) { return a.setCellTextByName(kAnyTable, kRow, kName, kText); }},
      {Form::kFree,
       {TABLE_CONFIG, 0, kColumn},
       [](HostApi&) { return setConfigText(kColumn, kText); }},
      {Form::kFree,
       {TABLE_CONTACTS, kRow, kColumn},
       [](HostApi&) { return setContactText(kRow, kColumn, kText); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(nameOf(w.form));
    const Cell cell = cellOf(w.form, w.shortcut);
    host.calls.clear();
    EXPECT_EQ(w.write(use(w.form)), kSetAnswer);
    expectCalls(w.form, cell, {{POS_SET_CELL, cell, cellBytes(CELL_TEXT, toWord(kText), 0)}});
    EXPECT_EQ(host.calls.back().texts, std::vector<std::string>{kText});
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// A name the host does not know goes on as the column the host answered, 0 here, and the
// by-name forms look the name up in the table they were given.
TEST_F(CellsTest, UnknownNameUsesTheHostsAnswer) {
  static const char kUnknown[] = "nieznana";
  HostApi& api = use(Form::kOperation);
  EXPECT_EQ(api.setCellIntByName(TABLE_CONTACTS, 3, kUnknown, 1, kAllBits), kSetAnswer);
  ASSERT_EQ(host.positions(), (std::vector<uint32_t>{POS_FIND_COLUMN, POS_SET_CELL}));
  EXPECT_EQ(host.calls[0].args, (std::vector<uint32_t>{TABLE_CONTACTS, toWord(kUnknown)}));
  EXPECT_EQ(host.calls[1].args[0], TABLE_CONTACTS);
  EXPECT_EQ(host.calls[1].args[1], 3u);
  EXPECT_EQ(host.calls[1].args[2], 0u);
}

// defineColumn sends the 39-byte record with the table byte at 22 and the column id right
// after it, through the object or gHostApi, and hands back send's answer.
TEST_F(CellsTest, DefineColumn) {
  const std::vector<uint8_t> definition = {
      LE16(39),          // size
      LE32(1102),        // code RQ_DEFINE_COLUMN
      LE32(0),           // headerWord1
      LE32(0),           // headerWord2
      LE32(0),           // headerWord3
      LE32(0),           // headerWord4
      0xC3,              // table, one byte at offset 22
      LE32(136012),      // columnId at offset 23
      LE32(0x11111111),  // attr1
      LE32(0x22222222),  // attr2
      LE32(0xFFFFFFFF),  // attr3
  };
  host.sendAnswer = 0x5E5E;
  for (Form form : {Form::kOperation, Form::kFree}) {
    SCOPED_TRACE(nameOf(form));
    host.calls.clear();
    HostApi& api = use(form);
    const uint32_t answer = form == Form::kOperation
                                ? api.defineColumn(0xC3, 136012, 0x11111111, 0x22222222, 0xFFFFFFFF)
                                : defineColumn(0xC3, 136012, 0x11111111, 0x22222222, 0xFFFFFFFF);
    EXPECT_EQ(answer, 0x5E5Eu);
    ASSERT_EQ(host.positions(), std::vector<uint32_t>{POS_SEND});
    EXPECT_EQ(host.calls[0].record, definition);
  }
  EXPECT_TRUE(bystander.calls.empty());
}

// The initialisers write every byte of their forms over whatever stood there.
TEST(CellRecords, InitialisersWriteEveryByte) {
  CellValue cell;
  std::memset(&cell, 0xAA, sizeof cell);
  EXPECT_EQ(bytesOf(initCellValue(cell, CELL_INT64)), kBlankInt64);

  ColumnDefinition definition;
  std::memset(&definition, 0xAA, sizeof definition);
  initColumnDefinition(definition, 1, 136016, 0, 0, 0);
  const std::vector<uint8_t> expected = {
      LE16(39),      // size
      LE32(1102),    // code
      LE32(0),       // headerWord1
      LE32(0),       // headerWord2
      LE32(0),       // headerWord3
      LE32(0),       // headerWord4
      1,             // table
      LE32(136016),  // columnId
      LE32(0),       // attr1
      LE32(0),       // attr2
      LE32(0),       // attr3
  };
  EXPECT_EQ(bytesOf(definition), expected);
}

}  // namespace
