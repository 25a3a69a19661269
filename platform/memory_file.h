// Reading a file held in memory block by block, as a ReadBlock call does:
// shared by the in-memory platforms (the test double and the preview's dry
// run), so that both end their data the way a real file does.
#ifndef MENUCONVERT_PLATFORM_MEMORY_FILE_H_
#define MENUCONVERT_PLATFORM_MEMORY_FILE_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace menuconvert {

// Copies up to `capacity` bytes of `bytes` from `*position` on into
// `buffer`, moves `*position` past them and returns how many there were: 0
// at the end (also when `*position` lies beyond it).
inline std::size_t ReadMemoryBlock(const std::string& bytes,
                                   std::size_t* position, char* buffer,
                                   std::size_t capacity) {
  const std::size_t start = std::min(*position, bytes.size());
  const std::size_t count = std::min(capacity, bytes.size() - start);
  if (count != 0) std::memcpy(buffer, bytes.data() + start, count);
  *position = start + count;
  return count;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_MEMORY_FILE_H_
