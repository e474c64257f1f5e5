// The umbrella header alone: it brings the whole support library, and carries the kit's
// version as the project's one version (plugin/version.h) gives it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "wyciszak/plugin/version.h"
#include "wyciszak/wyciszak.h"

namespace {

TEST(Umbrella, CarriesTheProjectsVersion) {
  EXPECT_STREQ(WYCISZAK_VERSION, WYC_VERSION_TEXT);
  EXPECT_EQ(WYCISZAK_VERSION_MAJOR, WYC_VERSION_MAJOR);
  EXPECT_EQ(WYCISZAK_VERSION_MINOR, WYC_VERSION_MINOR);
  EXPECT_EQ(WYCISZAK_VERSION_PATCH, WYC_VERSION_PATCH);
  EXPECT_EQ(WYCISZAK_VERSION_BUILD, WYC_VERSION_BUILD);
}

// A name of each support header, reached through the umbrella alone: that this file compiles
// is the check.
using Function = void (*)();
[[maybe_unused]] const Function kReachedNames[] = {
    reinterpret_cast<Function>(&writeLog),      reinterpret_cast<Function>(&sendRecord),
    reinterpret_cast<Function>(&getConfigInt),  reinterpret_cast<Function>(&addGroup),
    reinterpret_cast<Function>(&getItemFields), reinterpret_cast<Function>(&getExtParam),
    reinterpret_cast<Function>(&formatText),    reinterpret_cast<Function>(&notHandled),
};
[[maybe_unused]] constexpr const ChatMessage* kReachedRecord = nullptr;

// Every header of the support library is in the umbrella, but the one the two flavours of the
// extended parameters share, which is no author's: a header added to the library and left out
// of the umbrella fails here.
TEST(Umbrella, IncludesEverySupportHeader) {
  std::ifstream file(WYC_UMBRELLA_SOURCE);
  ASSERT_TRUE(file) << WYC_UMBRELLA_SOURCE;
  std::stringstream umbrella;
  umbrella << file.rdbuf();
  std::istringstream headers(WYC_SUPPORT_HEADERS);
  std::string header;
  int count = 0;
  while (std::getline(headers, header, ' ')) {
    ++count;
    if (header == "ext_param_scan.h") continue;
    EXPECT_NE(umbrella.str().find("#include \"wyciszak/support/" + header + "\""),
              std::string::npos)
        << header;
  }
  EXPECT_GT(count, 1);
}

}  // namespace
