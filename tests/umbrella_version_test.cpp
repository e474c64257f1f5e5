// The umbrella header read with a made-up version.h whose four numbers differ
// (tests/CMakeLists.txt), so that a number taken from another part of the version shows: the
// project's own version has zeros in all but its last.
#include <gtest/gtest.h>

#include "wyciszak/wyciszak.h"

namespace {

TEST(Umbrella, TakesEachNumberFromItsOwnPart) {
  EXPECT_STREQ(WYCISZAK_VERSION, "1.2.3.4");
  EXPECT_EQ(WYCISZAK_VERSION_MAJOR, 1);
  EXPECT_EQ(WYCISZAK_VERSION_MINOR, 2);
  EXPECT_EQ(WYCISZAK_VERSION_PATCH, 3);
  EXPECT_EQ(WYCISZAK_VERSION_BUILD, 4);
}

}  // namespace
