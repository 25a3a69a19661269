// menuconvert-check: a read-only preview of what menuconvert will do in the
// menu directory, or make of the legacy menu files, named on its command
// line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_command.h"
#include "check/menu_preview.h"
#include "platform/platform.h"
#include "platform/windows_names.h"

namespace {

// A standard stream written as the preview goes; a listing that cannot be
// written in full is no preview at all.
class StreamSink final : public menuconvert::TextSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  void Put(std::string_view text) override {
    if (failed_) return;
    failed_ = std::fwrite(text.data(), 1, text.size(), stream_) != text.size();
  }
  // Flushes what is left; false when anything failed.
  bool Finish() {
    if (!failed_) failed_ = std::fflush(stream_) != 0;
    return !failed_;
  }

 private:
  std::FILE* stream_;
  bool failed_ = false;
};

int RunWithArguments(const std::vector<std::string>& arguments) {
  const auto platform = menuconvert::MakeNativePlatform();
  // The listing of --dot goes to standard error, file by file: buffered
  // there as on standard output.
  std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
  StreamSink out(stdout);
  StreamSink err(stderr);
  const int status = menuconvert::RunCheck(*platform, arguments, out, err);
  const bool out_written = out.Finish();
  const bool written = err.Finish() && out_written;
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
