// menuconvert-check: a read-only preview of what menuconvert will do in the
// menu directory, or make of the legacy menu files, named on its command
// line.
#include <cstdio>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "check/menu_preview.h"
#include "platform/platform.h"
#include "platform/windows_names.h"

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

int RunWithArguments(const std::vector<std::string>& arguments) {
  const auto platform = menuconvert::MakeNativePlatform();
  std::string out;
  std::string err;
  const int status = menuconvert::RunCheck(*platform, arguments, &out, &err);
  // A listing that cannot be written is no preview at all.
  const bool written = WriteAll(stdout, out) && WriteAll(stderr, err);
  return written ? status : menuconvert::kCannotRead;
}

}  // namespace

#ifdef _WIN32
// Windows hands a narrow main its arguments in the ANSI code page, with a
// look-alike for every character the code page has no form for: "\u0101bc.mnu"
// would arrive as "abc.mnu", another file. The wide arguments are the names
// as typed, and travel on as UTF-8 like every name of the Windows layer.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int at = 1; at < argc; ++at) {
    std::u16string wide;
    for (const wchar_t* unit = argv[at]; *unit != L'\0'; ++unit) {
      wide.push_back(static_cast<char16_t>(*unit));
    }
    arguments.push_back(menuconvert::Utf8FromUtf16(wide));
  }
  return RunWithArguments(arguments);
}
#else
int main(int argc, char** argv) {
  return RunWithArguments(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
