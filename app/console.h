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

class Console {
 public:
  explicit Console(Platform& platform);

  // Writes at most the first 255 bytes of `text`, then CR LF.
  void WriteLine(std::string_view text);
  // How a file name is printed. On a console every control byte (below 32,
  // and 127) shows as "?", so that no name can move the cursor, clear the
  // screen or start a line of its own; elsewhere the bytes stay as they are.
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
