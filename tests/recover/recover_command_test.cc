#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "recover/recover_command.h"

namespace menuconvert {
namespace {

TEST(RecoverCommand, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace menuconvert
