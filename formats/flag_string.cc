/*
 * Packs byte values digit by digit into a fixed-size text without a terminator.
 */
#include "formats/flag_string.h"

namespace menuconvert {

FlagText BuildFlagString(std::initializer_list<std::uint8_t> values) {
  FlagText flags;
  std::size_t filled = 0;
  for (const std::uint8_t value : values) {
    // Three places are enough for the widest value, 255.
    char digits[3];
    const char* const end = PutDecimal(digits, value);
    for (const char* digit = digits; digit != end && filled < kFlagStringLength;
         ++digit) {
      // The cut can split a value: seven values of 100 lose their last 0.
      flags.bytes[filled++] = *digit;
    }
  }
  while (filled < kFlagStringLength) flags.bytes[filled++] = '0';
  return flags;
}

}  // namespace menuconvert
