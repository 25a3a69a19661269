#include "formats/flag_string.h"

namespace menuconvert {

std::string BuildFlagString(std::initializer_list<std::uint8_t> values) {
  std::string flags;
  for (const std::uint8_t value : values) flags += std::to_string(value);
  flags.resize(kFlagStringLength, '0');
  return flags;
}

}  // namespace menuconvert
