/*
 * Gathers output in one buffer and passes it to the platform when more bytes meet a full buffer,
 * on an explicit flush, or after each line on a character device. A failed write therefore
 * surfaces from whichever call empties the buffer, perhaps long after the line was queued. File
 * names take a path of their own: they are made showable first, and the caller then puts the
 * result in a line. The destructor writes nothing, so the last lines need a Flush.
 */
#include "app/console.h"

#include <algorithm>
#include <cstring>

#include "app/utf8_sequence.h"

namespace menuconvert {

Console::Console(Platform& platform)
    : platform_(platform),
      is_character_device_(platform.IsStandardOutputCharacterDevice()) {}

void Console::HandOver() {
  if (filled_ == 0) return;
  const std::size_t count = filled_;
  // Reset before the write, so that a write that throws leaves nothing queued for a later call to
  // send again.
  filled_ = 0;
  if (platform_.WriteStandardOutput(buffer_, count) != kNoError) {
    throw ConsoleFailure();
  }
}

void Console::Put(const char* bytes, std::size_t count) {
  while (count != 0) {
    // With 250 bytes waiting, a 10-byte text fills the last 6, the 256 go out, and 4 stay behind.
    if (filled_ == sizeof buffer_) HandOver();
    std::size_t room = sizeof buffer_ - filled_;
    if (room > count) room = count;
    std::memcpy(buffer_ + filled_, bytes, room);
    filled_ += room;
    bytes += room;
    count -= room;
  }
}

void Console::WriteLine(std::string_view text) {
  WriteWholeLine(text.substr(0, kMaxConsoleLine));
}

void Console::WriteWholeLine(std::string_view text) {
  Put(text.data(), text.size());
  Put("\r\n", 2);
  if (is_character_device_) HandOver();
}

void Console::Flush() { HandOver(); }

std::size_t TerminalControlLength(std::string_view text,
                                  ConsoleCharacters characters) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 32 || byte == 127) return 1;
  if (characters == ConsoleCharacters::kAscii) {
    return byte >= 0x80 && byte <= 0x9F ? 1 : 0;
  }
  if (characters == ConsoleCharacters::kCodePage) return 0;
  // A byte that begins no character: one a terminal that reads 8-bit
  // controls takes for a C1 control.
  if (byte >= 0x80 && byte <= 0x9F) return 1;
  if (text.size() < 2) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if (byte == 0xC2 && second >= 0x80 && second <= 0x9F) return 2;
  if (byte != 0xE2 || text.size() < 3) return 0;
  const auto third = static_cast<unsigned char>(text[2]);
  // U+202E is E2 80 AE: returning 3 lets the caller drop the whole sequence for one "?".
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 3;
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
  return 0;
}

namespace {

// Each character a terminal acts on, as one "?".
std::string Masked(std::string_view text, ConsoleCharacters characters) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t control = TerminalControlLength(text, characters);
    if (control != 0) {
      shown += '?';
      text.remove_prefix(control);
    } else {
      // A UTF-8 character is passed whole: its later bytes are no controls.
      std::size_t length = 1;
      if (characters == ConsoleCharacters::kUtf8) {
        // An invalid sequence has length 0; raising it to 1 keeps the loop moving.
        length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
      }
      shown.append(text.data(), length);
      text.remove_prefix(length);
    }
  }
  return shown;
}

}  // namespace

std::string Console::ShownName(std::string_view name) const {
  if (!is_character_device_) return platform_.NameForConsole(name);
  const ConsoleCharacters characters = platform_.ConsoleCharacterSet();
  if (MaskedBeforeCodePage(characters)) {
    return platform_.NameForConsole(Masked(name, ConsoleCharacters::kUtf8));
  }
  return Masked(platform_.NameForConsole(name), characters);
}

}  // namespace menuconvert
