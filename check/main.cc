// menuconvert-check: a read-only preview of what menuconvert will do in the
// menu directory, or make of the legacy menu files, named on its command
// line.
#include <cstdio>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "check/menu_preview.h"
#include "platform/platform.h"

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto platform = menuconvert::MakeNativePlatform();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string out;
  std::string err;
  const int status = menuconvert::RunCheck(*platform, arguments, &out, &err);
  // A listing that cannot be written is no preview at all.
  const bool written = WriteAll(stdout, out) && WriteAll(stderr, err);
  return written ? status : menuconvert::kCannotRead;
}
