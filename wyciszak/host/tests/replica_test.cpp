// The judge's copy of the messenger: a run recorded by one host into a journal and played again
// from it alone gives the same transcript, and a journal that is not the host's own is found.
#include "wyciszak/host/messenger/replica.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/tests/host_fixture.h"

namespace {

using host_test::fileWith;

HostApi* gApi = nullptr;
char gBuffer[16];

uint32_t sendRequest(uint32_t code, uint32_t param1, uint32_t param2) {
  Request record;
  initRequest(record, code, param1, param2);
  return gApi->operations->send(gApi, &record);
}

uint32_t cell(bool set, uint32_t row, CellValue&& value) {
  return (set ? gApi->operations->setCell : gApi->operations->getCell)(gApi, TABLE_CONTACTS, row,
                                                                       77, &value);
}

CellValue textCell(const void* text, uint32_t size) {
  CellValue value;
  initCellValue(value, CELL_TEXT);
  value.value = toWord(text);
  value.extra = size;
  return value;
}

// A plug-in that calls every operation of the host's table, with records that point to texts,
// to records and to buffers the host fills.
uint32_t WYC_STDCALL busyPlugin(const RequestHeader* header) {
  const auto& request = *reinterpret_cast<const Request*>(header);
  if (header->code == RQ_VERSION) return toWord("Busy");
  if (header->code == RQ_START) gApi = fromWord<HostApi>(request.param1);
  if (gApi == nullptr) return 0;
  const HostApiTable& table = *gApi->operations;
  switch (header->code) {
    case RQ_START:
      return 1;
    case RQ_DEFINE_COLUMNS: {
      ColumnDefinition column;
      initColumnDefinition(column, TABLE_CONTACTS, 77, 0, 0, 0);
      return table.send(gApi, &column);
    }
    case RQ_BUILD_INTERFACE: {
      ItemDefinitionEx item;
      initItemDefinitionEx(item, 5000, ITEM_ID_OPTION, ITEM_EXTRA_A_DEFAULT, ITEM_STATUS_OPTION,
                           "Ukryj", 0, 0, 0, 0, 0, 0, 0);
      sendRequest(RQ_ADD_ITEM, toWord(&item), 0);
      ItemDefinition fields;
      initBlankItemDefinition(fields);
      fields.ref = ItemRef(5000, ITEM_ID_OPTION, -2);
      fields.fieldMask = ITEM_FIELD_TEXT;
      fields.text = gBuffer;
      fields.textSize = 3;  // the host cuts the text it writes back
      sendRequest(RQ_ITEM_GET_FIELDS, toWord(&fields), 0);
      return 1;
    }
    case RQ_MESSAGE_ARRIVED: {
      auto& message = *fromWord<ChatMessage>(request.param1);
      const uint32_t row = sendRequest(RQ_FIND_CONTACT, message.network, toWord(message.sender));
      cell(true, row, textCell(message.body, 0));
      char text[8] = "";
      cell(false, row, textCell(text, sizeof text));
      cell(false, row, textCell(nullptr, 0));
      table.findColumn(gApi, TABLE_CONTACTS, nullptr);
      table.findColumn(gApi, TABLE_CONFIG, "notice");
      if (table.logLevelEnabled(gApi, 3) != 0) sendRequest(RQ_LOG, toWord(text), 3);
      table.sendTo(gApi, 0, nullptr);
      table.setStatus(gApi, 1);
      table.defaultTarget(gApi);
      table.processPending(gApi);
      table.startThread(gApi, nullptr, 4096, &host_test::noWork, nullptr, 0, nullptr);
      if (std::strcmp(message.sender, "jan") == 0) {
        sendRequest(RQ_SHOW_NOTICE, toWord(message.body), 0);
        message.flags |= MESSAGE_SUPPRESSED;
        return 2;
      }
      return 0;
    }
    default:
      table.setStatus(gApi, 1);
      return 0;
  }
}

const char kScenario[] =
    "contact jan 1 jan\n"
    "contact ewa 1 ewa\n"
    "message jan dzie\xC5\x84 dobry\n"
    "log off 3\n"
    "message ewa hej\n"
    "request 30012\n"
    "request 4242 1 2\n"
    "allocations\n"
    "resources\n"
    "reload\n"
    "message jan znowu\n"
    "tree\n"
    "tables\n"
    "fail 3\n"
    "reload\n";  // this time the file is gone: the line is reported, and the scenario ends

// The run the plug-in's process plays: the host with a journal, its transcript kept to compare.
struct Recorded {
  std::string transcript;
  std::string errors;
  std::string journal;
};

Recorded record(bool trace) {
  Recorded run;
  std::ostringstream out;
  std::ostringstream err;
  std::stringbuf journalBytes;
  JournalWriter journal(journalBytes);
  out << "loaded busy.dll\n";
  journal.loaded();
  gApi = nullptr;
  int reloads = 0;
  bool loaded = true;
  {
    EmulatedHost host(&busyPlugin, out, err, trace);
    host.setJournal(&journal);
    host.setCommandGate([&](unsigned line) { journal.command(line); });
    host.setThreadStarter(&host_test::recordingStarter);
    ProcessProbe probe;
    probe.allocations = [] { return uint64_t{12}; };
    probe.resources = [] { return std::string("handles 7, threads 2"); };
    probe.failAllocation = [](uint64_t) {};
    host.setProcessProbe(probe);
    host.setReloader([&](std::string& problem) -> MessageProc {
      out << "unloaded\n";
      journal.unloaded("");
      if (++reloads == 2) {
        problem = "there is no file busy.dll";
        loaded = false;
        return nullptr;
      }
      out << "loaded busy.dll\n";
      journal.loaded();
      return &busyPlugin;
    });
    host.start();
    host_test::playText(host, kScenario, err);
    host.stop();
  }
  if (loaded) {
    out << "unloaded\n";
    journal.unloaded("");
  }
  run.transcript = out.str();
  run.errors = err.str();
  run.journal = journalBytes.str();
  return run;
}

// A journal read from a string, in pieces of at most step bytes.
struct Source {
  std::string bytes;
  size_t at = 0;
  size_t step = 7;
  static size_t read(void* context, char* buffer, size_t capacity) {
    auto& source = *static_cast<Source*>(context);
    const size_t count = std::min({capacity, source.step, source.bytes.size() - source.at});
    std::memcpy(buffer, source.bytes.data() + source.at, count);
    source.at += count;
    return count;
  }
};

ReplicaOutcome replay(const std::string& journal, std::string& transcript, bool trace,
                      std::string* errors = nullptr) {
  Source source{journal};
  JournalReader reader(&Source::read, &source);
  std::FILE* file = fileWith(kScenario);
  LineReader scenario(file);
  std::ostringstream out;
  std::ostringstream err;
  ReplicaRun run;
  run.trace = trace;
  run.label = "s.txt";
  run.pluginPath = "busy.dll";
  const ReplicaOutcome outcome = playReplica(reader, scenario, out, err, run);
  std::fclose(file);
  transcript = out.str();
  if (errors != nullptr) *errors = err.str();
  return outcome;
}

TEST(Replica, PlaysTheRunAgainFromItsJournalAlone) {
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "traced" : "plain");
    const Recorded run = record(trace);
    std::string transcript;
    std::string errors;
    const ReplicaOutcome outcome = replay(run.journal, transcript, trace, &errors);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.broken, "");
    EXPECT_EQ(transcript, run.transcript);
    EXPECT_EQ(errors, run.errors);
    EXPECT_EQ(errors, "s.txt:15: reload: there is no file busy.dll\n");
    // The run shows what each kind of entry brings.
    for (const char* shown : {"notice", "suppressed", "has asked for 12", "handles 7", "\"Busy\""})
      EXPECT_NE(transcript.find(shown), std::string::npos) << shown;
  }
}

// Where the plug-in's process stopped, the transcript stops: up to the entry that came last.
TEST(Replica, EndsWhereTheJournalEnds) {
  const Recorded run = record(false);
  const size_t cut = run.journal.size() / 2;
  std::string transcript;
  const ReplicaOutcome outcome = replay(run.journal.substr(0, cut), transcript, false);
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.broken, "");
  EXPECT_LT(transcript.size(), run.transcript.size());
  EXPECT_EQ(run.transcript.compare(0, transcript.size(), transcript), 0);
}

// A journal the plug-in wrote over can only be found out: it never puts a line of the host's
// own into the transcript.
TEST(Replica, FindsAJournalThatIsNotTheHostsOwn) {
  const Recorded run = record(false);
  std::stringbuf extra;
  JournalWriter forged(extra);
  struct Case {
    const char* name;
    std::function<std::string()> journal;
    const char* broken;
  };
  auto frame = [&](auto write) {
    extra.str("");
    write();
    return extra.str();
  };
  const size_t firstCommand = run.journal.find(std::string("\x01\x01\x01", 3));
  ASSERT_NE(firstCommand, std::string::npos);
  const std::string head = run.journal.substr(0, firstCommand);
  const Case cases[] = {
      {"a line the scenario does not have",
       [&] { return head + frame([&] { forged.command(9); }); }, "line 1 came as line 9"},
      {"a second load out of its place", [&] { return head + frame([&] { forged.loaded(); }); },
       "a load came where the scenario's next line was due"},
      {"an operation garbled", [&] { return head + std::string("\x03\x02\x05\x06", 4); },
       "an operation is garbled"},
      {"an operation before the plug-in's load",
       [&] { return frame([&] { forged.plain(POS_SET_STATUS, 1); }) + run.journal; },
       "an operation came where the plug-in's load was due"},
      {"a pointed record longer than it came",
       [&] {
         return head + frame([&] {
                  Request add;
                  initRequest(add, RQ_ADD_ITEM, 0, 0);
                  ItemDefinition item;
                  initBlankItemDefinition(item);
                  JournalOperation operation;
                  operation.position = POS_SEND;
                  operation.hasRecord = true;
                  operation.record =
                      std::string_view(reinterpret_cast<const char*>(&add), sizeof add);
                  // Its size says 74 bytes; 10 came.
                  operation.pointed = std::string_view(reinterpret_cast<const char*>(&item), 10);
                  operation.addresses[0].offset = offsetof(Request, param1);
                  operation.addresses[0].what = JournalOperation::Address::POINTED;
                  operation.addressCount = 1;
                  forged.operation(operation);
                });
       },
       "an operation's record is longer than it came"},
      {"an unload with a line of its own",
       [&] { return run.journal + frame([&] { forged.unloaded("x)\nwyciszak-host: fine"); }); },
       "an unload's words are garbled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string transcript;
    const ReplicaOutcome outcome = replay(c.journal(), transcript, false);
    EXPECT_FALSE(outcome.complete);
    EXPECT_NE(outcome.broken.find(c.broken), std::string::npos) << outcome.broken;
    EXPECT_EQ(transcript.find("wyciszak-host"), std::string::npos);
  }
}

// An operation's entry brings the plug-in's own words only: an address it does not say was
// followed is none in the judge's process, and a buffer is no longer there than the one the
// entry laid out, whatever the record says of its size.
TEST(Replica, ReadsAndWritesOnlyWhatAnOperationsEntryBrought) {
  const Recorded run = record(false);
  std::stringbuf extra;
  JournalWriter forged(extra);
  auto entry = [&](const JournalOperation& operation) {
    extra.str("");
    forged.operation(operation);
    return extra.str();
  };
  auto address = [](JournalOperation& operation, uint16_t offset, bool inRecord,
                    JournalOperation::Address::What what, uint32_t capacity = 0) {
    JournalOperation::Address& added = operation.addresses[operation.addressCount++];
    added.offset = offset;
    added.inRecord = inRecord;
    added.what = what;
    added.capacity = capacity;
  };
  auto bytesOf = [](const auto& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
  };
  // The plug-in's process's address of a text, left in the record.
  const uint32_t elsewhere = 0x41414140;
  Request log;
  initRequest(log, RQ_LOG, elsewhere, 3);
  const std::string logBytes = bytesOf(log);
  const CellValue unfollowed = textCell(fromWord<void>(elsewhere), 0);
  const std::string unfollowedBytes = bytesOf(unfollowed);
  // Buffers of 1 byte that the records say are longer: the cell's text and the item's
  // ("znowu" and "Ukryj" by then).
  const CellValue longCell = textCell(nullptr, 100);
  const std::string longCellBytes = bytesOf(longCell);
  Request getFields;
  initRequest(getFields, RQ_ITEM_GET_FIELDS, 0, 0);
  const std::string getFieldsBytes = bytesOf(getFields);
  ItemDefinition fields;
  initBlankItemDefinition(fields);
  fields.ref = ItemRef(5000, ITEM_ID_OPTION, -2);
  fields.fieldMask = ITEM_FIELD_TEXT;
  fields.textSize = 1000;
  const std::string fieldsBytes = bytesOf(fields);
  struct Case {
    const char* name;
    std::function<void(JournalOperation&)> build;
    std::function<void(JournalOperation&)> before;  // a text longer than any buffer before
  };
  const std::string longText(5000, 'd');
  auto withText = [&](JournalOperation& operation, uint16_t offset, bool inRecord) {
    address(operation, offset, inRecord, JournalOperation::Address::TEXT);
    operation.addresses[operation.addressCount - 1].text = longText;
  };
  const CellValue setText = textCell(nullptr, 0);
  const std::string setTextBytes = bytesOf(setText);
  Request setFields;
  initRequest(setFields, RQ_ITEM_SET_FIELDS, 0, 0);
  const std::string setFieldsBytes = bytesOf(setFields);
  ItemDefinition newText = fields;
  newText.textSize = 0;
  const std::string newTextBytes = bytesOf(newText);
  // A cell operation on jan's text column.
  auto janCell = [](JournalOperation& op, uint8_t position, const std::string& bytes) {
    op.position = position;
    op.words[0] = TABLE_CONTACTS, op.words[1] = 1, op.words[2] = 77;
    op.record = bytes;
  };
  // Played where the plug-in's item and its contacts' texts are there: before line 12's entry.
  const size_t tree = run.journal.find(std::string("\x01\x01\x0C", 3));
  ASSERT_NE(tree, std::string::npos);
  const Case cases[] = {
      {"a log text not followed",
       [&](JournalOperation& op) {
         op.position = POS_SEND;
         op.record = logBytes;
       },
       nullptr},
      {"a cell's text not followed",
       [&](JournalOperation& op) { janCell(op, POS_SET_CELL, unfollowedBytes); }, nullptr},
      {"a cell's buffer shorter than it says",
       [&](JournalOperation& op) {
         janCell(op, POS_GET_CELL, longCellBytes);
         address(op, offsetof(CellValue, value), false, JournalOperation::Address::BUFFER, 1);
       },
       [&](JournalOperation& op) {
         janCell(op, POS_SET_CELL, setTextBytes);
         // The long text laid out in another of the replay's buffers than the one read into.
         withText(op, offsetof(CellValue, extra), false);
         op.addresses[0].text = "x";
         withText(op, offsetof(CellValue, value), false);
       }},
      {"an item's buffer shorter than it says",
       [&](JournalOperation& op) {
         op.position = POS_SEND;
         op.record = getFieldsBytes;
         op.pointed = fieldsBytes;
         address(op, offsetof(ItemDefinition, text), true, JournalOperation::Address::BUFFER, 1);
         address(op, offsetof(Request, param1), false, JournalOperation::Address::POINTED);
       },
       [&](JournalOperation& op) {
         op.position = POS_SEND;
         op.record = setFieldsBytes;
         op.pointed = newTextBytes;
         address(op, offsetof(Request, param1), false, JournalOperation::Address::POINTED);
         withText(op, offsetof(ItemDefinition, text), true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalOperation operation;
    operation.hasRecord = true;
    c.build(operation);
    std::string transcript;
    std::string entries;
    if (c.before) {
      JournalOperation first;
      first.hasRecord = true;
      c.before(first);
      entries = entry(first);
    }
    entries += entry(operation);
    const std::string journal = run.journal.substr(0, tree) + entries + run.journal.substr(tree);
    const ReplicaOutcome outcome = replay(journal, transcript, false);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.broken, "");
  }
}

}  // namespace
