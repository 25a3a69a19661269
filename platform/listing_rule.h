// Which entries a directory listing keeps, the same on every system.
//
// An entry is matched by its own long name, byte for byte with only the
// ASCII letters folded, and never by a short name the system made up for it:
// "*.mnu" keeps exactly the names that end in ".mnu", "*.oldmnu" those that
// end in ".oldmnu", whatever comes before. So "menu.mnux" (short name
// MENU~1.MNU) or "a.mnu." never pass for a legacy menu. Every platform lists
// the whole directory and keeps what this rule keeps.
#ifndef MENUCONVERT_PLATFORM_LISTING_RULE_H_
#define MENUCONVERT_PLATFORM_LISTING_RULE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii_names.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace menuconvert {

struct ListingMask {
  std::string directory;  // up to and with the last separator; "" for none
  std::string pattern;    // the wildcard pattern after it
};

inline ListingMask SplitListingMask(std::string_view mask,
                                    std::string_view separators) {
  const PathParts parts = SplitAtLastSeparator(mask, separators);
  return {std::string(parts.directory), std::string(parts.name)};
}

// True when a listing of `pattern` that asks for `attribute_mask` keeps the
// entry `name` with `attributes`. "." and ".." are never kept; hidden,
// system and directory entries only when the mask asks for them.
inline bool ListingKeeps(std::string_view pattern, std::uint32_t attribute_mask,
                         std::string_view name, std::uint32_t attributes) {
  if (name == "." || name == "..") return false;
  constexpr std::uint32_t kOnlyWhenAsked =
      kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  if ((attributes & kOnlyWhenAsked & ~attribute_mask) != 0) return false;
  return MatchesWildcard(pattern, name);
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_LISTING_RULE_H_
