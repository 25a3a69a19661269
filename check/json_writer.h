// The little JSON the preview writes: strings, numbers, null, arrays and
// objects, built as text.
//
// Names and menu texts are bytes in no known character set. Valid UTF-8 is
// written as it stands; every other byte b is written as the escape of the
// lone surrogate U+DC00 + b, the convention by which Python's
// "surrogateescape" gives the bytes back exactly, so the output stays valid
// JSON and loses nothing.
#ifndef MENUCONVERT_CHECK_JSON_WRITER_H_
#define MENUCONVERT_CHECK_JSON_WRITER_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace menuconvert {

// `bytes` as a JSON string, quotes included.
std::string JsonString(std::string_view bytes);

// `json` (UTF-8, as JsonString writes it) for a terminal that shows bytes
// as `characters`: the same JSON value, with every character the terminal
// would act on written as its \u escape. A UTF-8 terminal is shown every
// other character as it is; any other is shown ASCII alone.
std::string JsonForTerminal(std::string_view json,
                            ConsoleCharacters characters);

// An object or array written member by member, with commas between.
class JsonList {
 public:
  explicit JsonList(char open) : text_(1, open) {}
  // Adds `value` (already JSON) under `name` (an object's member).
  JsonList& Member(std::string_view name, const std::string& value);
  // Adds `value` (already JSON) as an array's element.
  JsonList& Element(const std::string& value);
  std::string Close(char close);

 private:
  void Separate();
  std::string text_;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_JSON_WRITER_H_
