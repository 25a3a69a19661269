// What the converter writes for one legacy menu file, converted alone in a
// menu directory of the in-memory platform: the bytes the tests compare
// whole files against.
#ifndef MENUCONVERT_TESTS_CONVERTED_ALONE_H_
#define MENUCONVERT_TESTS_CONVERTED_ALONE_H_

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "platform/fake_platform.h"

namespace menuconvert {

inline std::string ConvertedAlone(const std::string& legacy) {
  FakePlatform platform;
  platform.AddFile("/menus/one.mnu", legacy);
  EXPECT_EQ(RunConverter(platform), 0);
  return platform.Contents("/menus/one.mnu");
}

}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_CONVERTED_ALONE_H_
