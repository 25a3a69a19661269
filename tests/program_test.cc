// The converter from start to end on the in-memory platform.
#include "app/program.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

TEST(Program, EmptyMenuDirectoryPrintsOnlyTheStartUpLines) {
  FakePlatform platform;
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.StandardOutput(), kStartUpLines);
}

TEST(Program, DirectoryNamedLikeAMenuStopsWithAccessDenied) {
  FakePlatform platform;
  platform.AddDirectory("/menus/x.mnu");
  EXPECT_EQ(RunConverter(platform), 217);
  EXPECT_EQ(platform.StandardOutput(),
            std::string(kStartUpLines) +
                "Converting: x.mnu\r\n"
                "An unhandled exception occurred at $00401A2C :\r\n"
                "EInOutError : Access denied\r\n"
                "  $00401A2C\r\n"
                "  $00403E10\r\n"
                "\r\n");
  EXPECT_TRUE(platform.IsDirectory("/menus/x.oldmnu"));
}

}  // namespace
}  // namespace menuconvert
