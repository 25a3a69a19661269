// menuconvert-check: a read-only preview of what menuconvert will do in the
// menu directory, or make of the legacy menu files, named on its command
// line.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check_command.h"
#include "check/menu_preview.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"
#include "platform/windows_names.h"

namespace {

// Text for standard output or error: on Windows every line ends with CR LF,
// as the C runtime's text mode wrote the preview's lines there before it
// took the converter's writer.
std::string AsSystemText(std::string_view text) {
#ifdef _WIN32
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (const char character : text) {
    if (character == '\n') crlf += '\r';
    crlf += character;
  }
  return crlf;
#else
  return std::string(text);
#endif
}

// A standard stream written as the preview goes, through the converter's
// own writer, so that a console shows a name as it shows the run's
// "Converting:" line; held in blocks, since files come one by one. A
// listing that cannot be written in full is no preview at all.
class StreamSink final : public menuconvert::TextSink {
 public:
  using Writer = menuconvert::IoError (menuconvert::PreviewPlatform::*)(
      const char*, std::size_t);
  StreamSink(menuconvert::PreviewPlatform& platform, Writer write)
      : platform_(platform), write_(write) {}
  void Put(std::string_view text) override {
    if (failed_) return;
    held_ += AsSystemText(text);
    if (held_.size() >= kBlock) Hand();
  }
  // Hands over what is left; false when anything failed.
  bool Finish() {
    if (!failed_) Hand();
    return !failed_;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  void Hand() {
    failed_ = (platform_.*write_)(held_.data(), held_.size()) !=
              menuconvert::kNoError;
    held_.clear();
  }

  menuconvert::PreviewPlatform& platform_;
  Writer write_;
  std::string held_;
  bool failed_ = false;
};

int RunWithArguments(const std::vector<std::string>& arguments) {
  const auto platform = menuconvert::MakeNativePreviewPlatform();
  StreamSink out(*platform, &menuconvert::Platform::WriteStandardOutput);
  StreamSink err(*platform, &menuconvert::PreviewPlatform::WriteStandardError);
  const int status = menuconvert::RunCheck(*platform, arguments, out, err);
  const bool out_written = out.Finish();
  const bool written = err.Finish() && out_written;
  return written ? status : menuconvert::kCannotRead;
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
