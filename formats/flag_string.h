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

// Held in place: the writer makes one per item and needs no allocation for
// it.
struct FlagText {
  char bytes[kFlagStringLength];
  std::string_view View() const {
    return std::string_view(bytes, kFlagStringLength);
  }
};
FlagText BuildFlagString(std::initializer_list<std::uint8_t> values);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_FLAG_STRING_H_
