// Turning a stack walk into the failure stop's location lines, the same way
// on every system.
#ifndef MENUCONVERT_PLATFORM_CODE_ADDRESSES_H_
#define MENUCONVERT_PLATFORM_CODE_ADDRESSES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace menuconvert {

// The return addresses of a stack walk (`frames`, innermost first) from
// `return_address` on, keeping those inside the program's code [start, end)
// and each relative to `start`. When the walk did not see `return_address`,
// it alone is the answer.
inline std::vector<std::uint32_t> RelativeCodeAddresses(
    void* const* frames, std::size_t depth, const void* return_address,
    std::uintptr_t start, std::uintptr_t end) {
  std::size_t first = 0;
  while (first < depth && frames[first] != return_address) ++first;
  std::vector<std::uintptr_t> walked;
  if (first == depth) {
    walked.push_back(reinterpret_cast<std::uintptr_t>(return_address));
  } else {
    for (std::size_t i = first; i < depth; ++i) {
      walked.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    }
  }
  std::vector<std::uint32_t> addresses;
  for (const std::uintptr_t address : walked) {
    if (address < start || address >= end) continue;  // not our code
    addresses.push_back(static_cast<std::uint32_t>(address - start));
  }
  return addresses;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_CODE_ADDRESSES_H_
