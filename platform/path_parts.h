// A path taken apart at its last separator: the one place that decides
// where a directory part ends and a name begins.
#ifndef MENUCONVERT_PLATFORM_PATH_PARTS_H_
#define MENUCONVERT_PLATFORM_PATH_PARTS_H_

#include <string_view>

namespace menuconvert {

struct PathParts {
  // Up to and with the last separator; empty when the path has none.
  std::string_view directory;
  // After the last separator; the whole path when it has none.
  std::string_view name;
  bool has_separator = false;
};

// `separators` is a PathSyntax's (or a system layer's own) set of
// separator characters. What a path without one means is the caller's
// choice: `has_separator` tells the two cases apart.
inline PathParts SplitAtLastSeparator(std::string_view path,
                                      std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) return {std::string_view(), path, false};
  return {path.substr(0, last + 1), path.substr(last + 1), true};
}

// The directory part without its last separator, except where it is the
// separator alone (a root), which keeps it.
inline std::string_view DirectoryWithoutSeparator(const PathParts& parts) {
  if (parts.directory.size() <= 1) return parts.directory;
  return parts.directory.substr(0, parts.directory.size() - 1);
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_PATH_PARTS_H_
