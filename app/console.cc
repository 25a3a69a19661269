/*
 * Put gathers bytes in one fixed buffer and HandOver alone writes them out: when the buffer is
 * full, after each line on a console, or on Flush. Destruction writes nothing, so the last call
 * must be Flush.
 */
#include "app/console.h"

#include <cstring>

namespace menuconvert {

Console::Console(Platform& platform)
    : platform_(platform),
      is_character_device_(platform.IsStandardOutputCharacterDevice()) {}

void Console::HandOver() {
  if (filled_ == 0) return;
  const std::size_t count = filled_;
  // Emptied before the write, so a later Flush does not send the failed bytes again.
  filled_ = 0;
  if (platform_.WriteStandardOutput(buffer_, count) != kNoError) {
    throw ConsoleFailure();
  }
}

void Console::Put(const char* bytes, std::size_t count) {
  while (count != 0) {
    // With 250 bytes waiting, 10 more go in as 6, then 4 after a hand-over.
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
  Put(text.data(), text.size() < kMaxConsoleLine ? text.size() : kMaxConsoleLine);
  Put("\r\n", 2);
  if (is_character_device_) HandOver();
}

void Console::Flush() { HandOver(); }

std::string Console::ShownName(std::string_view name) const {
  std::string shown = platform_.NameForConsole(name);
  if (!is_character_device_) return shown;
  for (char& byte : shown) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = '?';
  }
  return shown;
}

}  // namespace menuconvert
