// How the preview writes names and paths for people: as the console shows
// the converter's own lines, so that "run: stops at NAME" reads exactly as
// the run's "Converting: NAME" will, and a path can be pasted as it stands.
// Numbers it writes in plain decimal.
#ifndef MENUCONVERT_CHECK_SHOWN_NAMES_H_
#define MENUCONVERT_CHECK_SHOWN_NAMES_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace menuconvert {

// A count or a line number in plain decimal.
inline std::string Number(long long value) { return std::to_string(value); }

class NameForm {
 public:
  // The form of `platform`'s console: a name as the converter prints it
  // (Platform::NameForConsole), in which every path separator and every
  // character the console shows stay as they are, while a quote, a
  // backslash that separates nothing, a control character and each byte
  // the console has no form for are written as \" \\ \xNN. For a terminal
  // (`on_terminal`), so is each byte of every other character a terminal
  // acts on (TerminalControlLength): a bidirectional control, say.
  // `platform` must outlive the form.
  explicit NameForm(const Platform& platform, bool on_terminal = false);
  // Names as they are, for a writer that escapes what needs it (JSON).
  static NameForm Verbatim() { return NameForm(); }

  // `name`, a name or path as the system or the command line gives it.
  std::string Shown(std::string_view name) const;
  // `line`, a line the converter printed, which is in the console's form
  // already.
  std::string ShownLine(std::string_view line) const;

 private:
  NameForm() = default;

  const Platform* platform_ = nullptr;  // none: verbatim
  ConsoleCharacters characters_ = ConsoleCharacters::kAscii;
  bool on_terminal_ = false;
  std::string separators_;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_SHOWN_NAMES_H_
