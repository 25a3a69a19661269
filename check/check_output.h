// The preview's output for people (a listing) and for scripts (one JSON
// object), written file by file as the preview goes.
#ifndef MENUCONVERT_CHECK_CHECK_OUTPUT_H_
#define MENUCONVERT_CHECK_CHECK_OUTPUT_H_

#include <memory>
#include <string>
#include <string_view>

#include "check/directory_preview.h"

namespace menuconvert {

// Where a stream of the preview's text goes.
class TextSink {
 public:
  virtual void Put(std::string_view text) = 0;

 protected:
  ~TextSink() = default;
};

// Text kept whole, for a caller that reads it afterwards.
class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string* text) : text_(text) {}
  void Put(std::string_view text) override { text_->append(text); }

 private:
  std::string* text_;
};

// For a directory, what `preview.run` predicts is shown too; for legacy menu
// files named one by one, the directory is empty.
struct ListingStyle {
  bool list_items = true;
  bool quiet = false;  // findings, recovery plan, run and summary only
};

// One output, given each file's preview in order and then the rest.
class PreviewOutput {
 public:
  virtual ~PreviewOutput() = default;
  virtual void File(const MenuPreview& file) = 0;
  // After the last file; `preview.files` is not looked at.
  virtual void End(const DirectoryPreview& preview) = 0;
};

// Names and paths are shown in the form `names`; `directory` is the menu
// directory as given, or empty for files named one by one.
std::unique_ptr<PreviewOutput> ListingOutput(TextSink& out,
                                             const std::string& directory,
                                             ListingStyle style,
                                             const NameForm& names);
std::unique_ptr<PreviewOutput> JsonOutput(TextSink& out,
                                          const std::string& directory);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_CHECK_OUTPUT_H_
