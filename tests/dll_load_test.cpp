// The built Wyciszak.dll on the Windows loader: loaded, resolved by its export name, driven
// through a start and a stop with the fake host, and unloaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_host.h"

namespace {

using MessageProc = uint32_t(WYC_STDCALL*)(const RequestHeader*);

std::string besideThisProgram(const char* name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1) + name;
}

class LoadedDll : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryA(besideThisProgram("Wyciszak.dll").c_str());
    ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
    proc = reinterpret_cast<MessageProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "_IMessageProc@4")));
    ASSERT_NE(proc, nullptr);
  }
  void TearDown() override {
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }

  uint32_t call(uint32_t code, uint32_t param1 = 0) {
    Request request;
    initRequest(request, code, param1, 0);
    return proc(&request.header);
  }

  HMODULE module = nullptr;
  MessageProc proc = nullptr;
};

// Only the decorated name resolves: a host looking up any other spelling finds nothing.
TEST_F(LoadedDll, ExportsOnlyTheDecoratedName) {
  for (const char* name : {"IMessageProc", "IMessageProc@4", "_IMessageProc"}) {
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
  }
}

// The host's start sequence and stop through the real export and calling convention.
TEST_F(LoadedDll, AnswersTheHostThroughItsExport) {
  EXPECT_EQ(call(30010), 136u);
  EXPECT_EQ(call(30011), 656u);
  EXPECT_STREQ(fromWord<const char>(call(30012)), "0.0.0.1");
  EXPECT_STREQ(fromWord<const char>(call(30013)), "EX3");
  EXPECT_STREQ(fromWord<const char>(call(30016)), "msgs");
  EXPECT_EQ(call(30017), 0u);
  EXPECT_EQ(call(30014), 0u);  // not started yet: no host call

  FakeHost host;
  EXPECT_EQ(call(RQ_START, toWord(host.api())), 1u);
  EXPECT_EQ(call(30015), 0u);
  ASSERT_EQ(host.positions(), std::vector<uint32_t>{POS_SET_STATUS});
  EXPECT_EQ(host.calls[0].args, std::vector<uint32_t>{1});
  EXPECT_EQ(call(20020), 2u);
  EXPECT_EQ(call(RQ_STOP), 1u);
}

}  // namespace
