// Every host operation runs inside its scope, which names it and the caller's site: what a
// fault report names, and where the host program holds its lock.
#include "wyciszak/host/messenger/operation_scope.h"

#include <functional>
#include <string>
#include <vector>

#include "wyciszak/host/tests/host_fixture.h"

namespace host_test {
namespace {

std::vector<std::string> gEntered;
std::vector<const void*> gCallers;
int gLeft = 0;

void recordEnter(const char* operation, const void* caller) {
  gEntered.push_back(operation);
  gCallers.push_back(caller);
}

void recordLeave() { ++gLeft; }

class OperationScopeTest : public HostTest {
 protected:
  void SetUp() override {
    gEntered.clear();
    gCallers.clear();
    gLeft = 0;
    gOperationWatch.enter = &recordEnter;
    gOperationWatch.leave = &recordLeave;
  }
  void TearDown() override {
    gOperationWatch = OperationWatch();
    HostTest::TearDown();
  }
};

// Each operation enters and leaves its scope once, under its own name, with a call site; a
// wrong or missing name would misname the operation in a report.
TEST_F(OperationScopeTest, EachOperationNamesItselfAndItsCaller) {
  host.setThreadStarter(&recordingStarter);
  Request record;
  initRequest(record, 999, 0, 0);
  CellValue cell;
  initCellValue(cell, CELL_INT);
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"defaultTarget", [&] { table().defaultTarget(api()); }},
      {"setStatus", [&] { table().setStatus(api(), 1); }},
      {"send", [&] { table().send(api(), &record); }},
      {"sendTo", [&] { table().sendTo(api(), 1, &record); }},
      {"findColumn", [&] { table().findColumn(api(), TABLE_CONFIG, "x"); }},
      {"processPending", [&] { table().processPending(api()); }},
      {"getCell", [&] { table().getCell(api(), TABLE_CONFIG, 0, 1, &cell); }},
      {"setCell", [&] { table().setCell(api(), TABLE_CONFIG, 0, 1, &cell); }},
      {"startThread",
       [&] { table().startThread(api(), nullptr, 0, &noWork, nullptr, 0, nullptr); }},
      {"logLevelEnabled", [&] { table().logLevelEnabled(api(), 256); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gEntered.clear();
    gCallers.clear();
    gLeft = 0;
    c.call();
    ASSERT_EQ(gEntered.size(), 1u);
    EXPECT_EQ(gEntered[0], c.name);
    EXPECT_NE(gCallers[0], nullptr);
    EXPECT_EQ(gLeft, 1);
  }
}

// Without a watch the operations run as they are.
TEST_F(OperationScopeTest, NoWatchNoCalls) {
  gOperationWatch = OperationWatch();
  EXPECT_EQ(table().defaultTarget(api()), HOST_DEFAULT_TARGET);
  EXPECT_TRUE(gEntered.empty());
}

}  // namespace
}  // namespace host_test
