// The converter's standard output: lines ended by CR LF, collected in a
// 256-byte buffer that is handed over in whole blocks, or after every line
// when standard output is a console.
#ifndef MENUCONVERT_APP_CONSOLE_H_
#define MENUCONVERT_APP_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace menuconvert {

// Thrown when standard output cannot be written. Nothing can report it, so
// the program ends with status 217 and no report.
struct ConsoleFailure {};

constexpr std::size_t kMaxConsoleLine = 255;

// The length of the character at the start of `text` (not empty) that a
// terminal showing bytes as `characters` acts on instead of showing, or 0.
// Everywhere: the control bytes below 32, and 127. On a terminal of one
// byte per character (kAscii): the C1 controls 0x80 to 0x9F, of which 0x9B
// begins a control sequence as ESC [ does. In UTF-8: the C1 controls
// U+0080 to U+009F, a byte 0x80 to 0x9F that begins no character (`text`
// starts where a character starts), and the bidirectional controls U+202A
// to U+202E and U+2066 to U+2069, which show the rest of a line in another
// order. A console of a code page reads every byte above 127 as a
// character of that page; its names are judged before they are converted
// to it (MaskedBeforeCodePage).
std::size_t TerminalControlLength(std::string_view text,
                                  ConsoleCharacters characters);

// Whether names for a console showing `characters` are judged as the UTF-8
// they are before their conversion to its code page, which leaves no sure
// way to tell a control from a character.
inline bool MaskedBeforeCodePage(ConsoleCharacters characters) {
  return characters == ConsoleCharacters::kCodePage;
}

class Console {
 public:
  explicit Console(Platform& platform);

  // Writes at most the first 255 bytes of `text`, then CR LF.
  void WriteLine(std::string_view text);
  // Writes all of `text`, then CR LF: for the lines of the other programs,
  // which the converter's limit would cut off mid-name.
  void WriteWholeLine(std::string_view text);
  // How a file name is printed. On a console every character a terminal
  // acts on (TerminalControlLength) shows as one "?", so that no name can
  // move the cursor, clear the screen, start a line of its own or turn the
  // rest of the line around; elsewhere the bytes stay as they are.
  std::string ShownName(std::string_view name) const;
  // Hands over whatever waits in the buffer.
  void Flush();

 private:
  void Put(const char* bytes, std::size_t count);
  void HandOver();

  Platform& platform_;
  bool is_character_device_;
  char buffer_[256];
  std::size_t filled_ = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_APP_CONSOLE_H_
