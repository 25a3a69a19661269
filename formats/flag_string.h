// The flag string of a converted header or item: decimal groups joined
// without separators, filled on the right with "0" to exactly 20 characters
// (or cut to 20).
#ifndef MENUCONVERT_FORMATS_FLAG_STRING_H_
#define MENUCONVERT_FORMATS_FLAG_STRING_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace menuconvert {

constexpr std::size_t kFlagStringLength = 20;

// Puts the decimal digits of `value` at `out`, without leading zeros, and
// returns the end of them (at most ten).
constexpr char* PutDecimal(char* out, std::uint32_t value) {
  std::size_t count = 1;
  for (std::uint32_t left = value; left >= 10; left /= 10) ++count;
  for (std::size_t at = count; at != 0; value /= 10) {
    out[--at] = static_cast<char>('0' + value % 10);
  }
  return out + count;
}

// Held in place: the writer makes one per item and needs no allocation for
// it.
struct FlagText {
  char bytes[kFlagStringLength];
  std::string_view View() const {
    return std::string_view(bytes, kFlagStringLength);
  }
};
FlagText BuildFlagString(std::initializer_list<std::uint8_t> values);

// An item's flag string: its flags are 1, 0 and 2 for an item with an empty
// text in a menu whose mode is 0 (`empty_text_in_mode_zero`), else 1, 0 and
// 0, so every item's string is one of two.
inline const FlagText& ItemFlagString(bool empty_text_in_mode_zero) {
  static const FlagText flags_of_text = BuildFlagString({1, 0, 0});
  static const FlagText flags_of_empty_text = BuildFlagString({1, 0, 2});
  return empty_text_in_mode_zero ? flags_of_empty_text : flags_of_text;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_FLAG_STRING_H_
