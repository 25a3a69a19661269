/*
 * Turns names and printed lines into display text, writing what the console has no form for as
 * backslash escapes. Shown converts a raw name through the platform and hands the result to
 * ShownLine, which consumes it from the front, one character or control at a time. On a terminal
 * where MaskedBeforeCodePage holds, Shown first cuts the name at its terminal controls and
 * converts only the runs between them. Without a platform, both return their input unchanged.
 */
#include "check/shown_names.h"

#include <algorithm>
#include <cstdio>

#include "app/console.h"
#include "app/utf8_sequence.h"

namespace menuconvert {
namespace {

void AppendByteEscape(unsigned char byte, std::string& out) {
  // Four characters and the terminating null: byte 0x1B becomes \x1B.
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

// The length of the character at the start of `bytes` that a UTF-8 console
// shows as itself, or 0. The C1 controls (U+0080 to U+009F) are control
// characters there, as the bytes below 32 are.
std::size_t ShownUtf8Length(std::string_view bytes) {
  const std::size_t length = Utf8SequenceLength(bytes);
  // U+0085 is C2 85 and gives 0, while U+00A0, C2 A0, gives 2.
  if (length == 2 && static_cast<unsigned char>(bytes[0]) == 0xC2 &&
      static_cast<unsigned char>(bytes[1]) < 0xA0) {
    return 0;
  }
  return length;
}

}  // namespace

NameForm::NameForm(const Platform& platform, bool on_terminal)
    : platform_(&platform),
      characters_(platform.ConsoleCharacterSet()),
      on_terminal_(on_terminal),
      separators_(platform.Syntax().separators) {}

std::string NameForm::Shown(std::string_view name) const {
  if (platform_ == nullptr) return std::string(name);
  if (!on_terminal_ || !MaskedBeforeCodePage(characters_)) {
    return ShownLine(platform_->NameForConsole(name));
  }
  // A code page console: the controls are told in the name's UTF-8, before
  // it is converted; the runs between them are converted whole.
  std::string shown;
  std::size_t run = 0;
  // The extra pass at the end of the name flushes the last run; control is 0 there, so without the
  // break below the loop would never advance.
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t control =
        at == name.size()
            ? 0
            : TerminalControlLength(name.substr(at), ConsoleCharacters::kUtf8);
    if (control == 0 && at < name.size()) {
      at += std::max<std::size_t>(Utf8SequenceLength(name.substr(at)), 1);
      continue;
    }
    shown += ShownLine(platform_->NameForConsole(name.substr(run, at - run)));
    // Appended directly, because ShownLine would double the backslash of each escape.
    for (std::size_t byte = at; byte < at + control; ++byte) {
      AppendByteEscape(static_cast<unsigned char>(name[byte]), shown);
    }
    if (at == name.size()) break;
    at += control;
    run = at;
  }
  return shown;
}

std::string NameForm::ShownLine(std::string_view line) const {
  if (platform_ == nullptr) return std::string(line);
  std::string shown;
  while (!line.empty()) {
    const char character = line[0];
    const auto byte = static_cast<unsigned char>(character);
    std::size_t length = 1;
    // Tested before the backslash case, so that a backslash which is a separator stays single.
    if (separators_.find(character) != std::string::npos) {
      shown += character;
    } else if (character == '"' || character == '\\') {
      shown += '\\';
      shown += character;
    } else if (byte < 32 || byte == 127) {
      AppendByteEscape(byte, shown);
    } else if (const std::size_t control =
                   on_terminal_ ? TerminalControlLength(line, characters_)
                                : 0) {
      for (std::size_t at = 0; at < control; ++at) {
        AppendByteEscape(static_cast<unsigned char>(line[at]), shown);
      }
      length = control;
    } else if (byte < 127 || characters_ == ConsoleCharacters::kCodePage) {
      shown += character;
    } else if (characters_ == ConsoleCharacters::kUtf8 &&
               (length = ShownUtf8Length(line)) != 0) {
      shown.append(line.data(), length);
    } else {
      // The UTF-8 test above may have set this to 0, and removing no bytes would loop forever.
      length = 1;
      AppendByteEscape(byte, shown);
    }
    line.remove_prefix(length);
  }
  return shown;
}

}  // namespace menuconvert
