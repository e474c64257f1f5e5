// What the emulated host's tests share: a plug-in each test scripts, a recording thread
// starter, and a host with helpers that call its table as a plug-in does.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "wyciszak/host/messenger/emulated_host.h"
#include "wyciszak/host/messenger/scenario_player.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/item_records.h"

namespace host_test {

// The plug-in under the host: each test scripts what it does with a request.
inline std::function<uint32_t(const RequestHeader&)> gPlugin;

inline uint32_t WYC_STDCALL scriptedPlugin(const RequestHeader* request) {
  return gPlugin ? gPlugin(*request) : 0;
}

// What the last startThread handed to the system.
struct ThreadCall {
  void* security;
  uint32_t stackSize;
  ThreadRoutine routine;
  void* argument;
  uint32_t creationFlags;
  uint32_t* threadId;
};
inline ThreadCall gThreadCall;

inline void* recordingStarter(void* security, uint32_t stackSize, ThreadRoutine routine,
                              void* argument, uint32_t creationFlags, uint32_t* threadId) {
  gThreadCall = {security, stackSize, routine, argument, creationFlags, threadId};
  return &gThreadCall;
}

inline uint32_t WYC_STDCALL noWork(void*) { return 0; }

// A scratch file, deleted when closed. msvcrt's tmpfile names its files from a counter of
// its own in the drive's root, so test processes running side by side can be refused the same
// name: on Windows the name is made of the process id and a counter, in the temporary folder.
inline std::FILE* temporaryFile() {
#ifdef _WIN32
  static int counter = 0;
  const char* folder = std::getenv("TEMP");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(folder != nullptr ? folder : ".") + "\\wyc-" +
                             std::to_string(_getpid()) + "-" + std::to_string(++counter) + ".tmp";
    const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) return _fdopen(fd, "w+b");
  }
  return nullptr;
#else
  return std::tmpfile();
#endif
}

// A file holding bytes, read from its start.
inline std::FILE* fileWith(const std::string& bytes) {
  std::FILE* file = temporaryFile();
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// Plays a scenario on a host as the program does, from a file named s.txt.
inline Reading playText(EmulatedHost& host, const std::string& text, std::ostream& err) {
  std::FILE* file = fileWith(text);
  LineReader reader(file);
  const Reading outcome = playScenario(reader, host, "s.txt", err);
  std::fclose(file);
  return outcome;
}

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override { gPlugin = nullptr; }

  HostApi* api() { return host.api(); }
  /// Plays a scenario; true when it ran to its end.
  bool play(const std::string& text) { return playText(host, text, err) == Reading::DONE; }
  const HostApiTable& table() { return *api()->operations; }
  uint32_t send(const void* record) { return table().send(api(), record); }
  uint32_t request(uint32_t code, uint32_t param1, uint32_t param2) {
    Request record;
    initRequest(record, code, param1, param2);
    return send(&record);
  }
  uint32_t defineColumn(uint8_t tableNumber, uint32_t column) {
    ColumnDefinition definition;
    initColumnDefinition(definition, tableNumber, column, 0, 0, 0);
    return send(&definition);
  }
  uint32_t addItem(uint32_t parent, uint32_t id, uint32_t status, const char* text,
                   uint32_t param) {
    ItemDefinitionEx definition;
    initItemDefinitionEx(definition, parent, id, ITEM_EXTRA_A_DEFAULT, status, text, param, 0, 0, 0,
                         0, 0, 0);
    return request(RQ_ADD_ITEM, toWord(&definition), 0);
  }
  uint32_t findContact(uint32_t network, const char* id) {
    return request(RQ_FIND_CONTACT, network, toWord(id));
  }
  uint32_t getCell(uint32_t tableNumber, uint32_t row, uint32_t column, CellValue& cell) {
    return table().getCell(api(), tableNumber, row, column, &cell);
  }
  uint32_t setCell(uint32_t tableNumber, uint32_t row, uint32_t column, CellValue& cell) {
    return table().setCell(api(), tableNumber, row, column, &cell);
  }
  // A plug-in's two options, on columns and ids of its own choosing.
  void addOptions(uint32_t contactColumn, uint32_t configColumn) {
    defineColumn(TABLE_CONTACTS, contactColumn);
    defineColumn(TABLE_CONFIG, configColumn);
    ItemDefinition group;
    initItemDefinition(group, PLACE_SETTINGS, 5000, ITEM_EXTRA_A_DEFAULT, ITEM_STATUS_GROUP,
                       "Grupa", 0, 0, 0, 0, 0);
    request(RQ_ADD_ITEM, toWord(&group), 0);
    addItem(5000, 0, 0x80000, "opis\n", 0);
    addItem(5000, 7, 0x60000, "opcja", configColumn);
    addItem(PLACE_CONTACT, 8, 0x60000, "znacznik", contactColumn);
  }
  // The plug-in: one option, "opcja" in the settings group 5000 on configuration column 802,
  // defined at each 21001 and added at each 22000; every code it gets is put in codes.
  void scriptOneOption(std::vector<uint32_t>& codes) {
    gPlugin = [this, &codes](const RequestHeader& header) {
      const uint32_t code = header.code;
      codes.push_back(code);
      if (code == RQ_DEFINE_COLUMNS) {
        EXPECT_EQ(defineColumn(TABLE_CONFIG, 802), 1u);
      }
      if (code == RQ_BUILD_INTERFACE) {
        addItem(PLACE_SETTINGS, 5000, ITEM_STATUS_GROUP, "Grupa", 0);
        addItem(5000, 7, 0x60000, "opcja", 802);
      }
      return 0u;
    };
  }

  std::ostringstream out;
  std::ostringstream err;
  EmulatedHost host{&scriptedPlugin, out, err, false};
};

}  // namespace host_test
