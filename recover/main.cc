// menuconvert-recover: puts a menu directory back, or finishes its
// conversion, after a run of menuconvert that ended before its clean-up.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/preview_platform.h"
#include "platform/windows_names.h"
#include "recover/recover_command.h"

namespace {

int RunWithArguments(const std::vector<std::string>& arguments) {
  const auto platform = menuconvert::MakeNativePreviewPlatform();
  std::string err;
  const int status = menuconvert::RunRecover(*platform, arguments, &err);
  if (!err.empty()) {
#ifdef _WIN32
    std::string crlf;
    for (const char character : err) {
      if (character == '\n') crlf += '\r';
      crlf += character;
    }
    err.swap(crlf);
#endif
    platform->WriteStandardError(err.data(), err.size());
  }
  return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return RunWithArguments(menuconvert::Utf8Arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
  return RunWithArguments(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
