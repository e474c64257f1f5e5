// The umbrella header alone: it brings the whole support library, and carries the kit's
// version as the project's one version (plugin/version.h) gives it.
#include <gtest/gtest.h>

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

// A name of each support header, reached through the umbrella alone.
TEST(Umbrella, BringsEverySupportHeader) {
  using Function = void (*)();
  const Function names[] = {
      reinterpret_cast<Function>(&writeLog),      reinterpret_cast<Function>(&sendRecord),
      reinterpret_cast<Function>(&getConfigInt),  reinterpret_cast<Function>(&addGroup),
      reinterpret_cast<Function>(&getItemFields), reinterpret_cast<Function>(&getExtParam),
      reinterpret_cast<Function>(&formatText),    reinterpret_cast<Function>(&notHandled),
  };
  for (Function name : names) EXPECT_NE(name, nullptr);
  EXPECT_EQ(sizeof(ChatMessage), 58u);
}

}  // namespace
