/*
 * Peels each value's decimal digits into a small buffer, then copies them in reverse into the
 * fixed-size result.
 */
#include "formats/flag_string.h"

namespace menuconvert {

FlagText BuildFlagString(std::initializer_list<std::uint8_t> values) {
  FlagText flags;
  std::size_t filled = 0;
  for (const std::uint8_t value : values) {
    char digits[3];
    std::size_t count = 0;
    unsigned left = value;
    // Runs once even for 0, which so still gives one digit.
    do {
      digits[count++] = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left != 0);
    while (count != 0 && filled < kFlagStringLength) {
      flags.bytes[filled++] = digits[--count];
    }
  }
  while (filled < kFlagStringLength) flags.bytes[filled++] = '0';
  return flags;
}

}  // namespace menuconvert
