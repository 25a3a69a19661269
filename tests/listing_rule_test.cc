// Which entries the two listings of a run keep, "*.mnu" for the conversion
// and "*.oldmnu" for the clean-up: the rule every platform applies to an
// entry's own long name, shown on the in-memory platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/listing_rule.h"
#include "platform/path_parts.h"

namespace menuconvert {
namespace {

std::vector<std::string> Listed(FakePlatform& platform, const std::string& mask,
                                std::uint32_t attribute_mask) {
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(CollectEntries(platform, mask, attribute_mask, &entries), kNoError);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(ListingRule, KeepsTheLongNamesThatEndInTheMasksSuffix) {
  const struct {
    const char* name;
    bool conversion;  // listed by "*.mnu"
    bool clean_up;    // listed by "*.oldmnu"
  } cases[] = {
      {"a.mnu", true, false},
      {"MAIN.MNU", true, false},
      {"x.Mnu", true, false},
      {".mnu", true, false},
      {"\xC4\x81" "bc.mnu", true, false},
      {"\xE8\x8F\x9C\xE5\x8D\x95.mnu", true, false},
      {"two.dots.mnu", true, false},
      {"a.oldmnu.mnu", true, false},
      {"b.OldMnu", false, true},
      {"a.mnu.oldmnu", false, true},
      // Names whose short form (MENU~1.MNU, KEEP~1.OLD...) would match, or
      // which end in a dot or a space: none is a legacy menu or copy.
      {"menu.mnux", false, false},
      {"b.mnux", false, false},
      {"main.mnu_bak", false, false},
      {"sp ace.mnux", false, false},
      {"keep.oldmnu_bak", false, false},
      {"t.mnu.", false, false},
      {"t.mnu ", false, false},
      {"mnu", false, false},
      {"amnu", false, false},
      {"a.mn", false, false},
  };
  FakePlatform platform;
  std::vector<std::string> conversion;
  std::vector<std::string> clean_up;
  for (const auto& c : cases) {
    platform.AddFile(std::string("/menus/") + c.name, "bytes");
    if (c.conversion) conversion.push_back(c.name);
    if (c.clean_up) clean_up.push_back(c.name);
  }
  EXPECT_EQ(Listed(platform, "/menus/*.mnu", kAttributeAnyEntry), conversion);
  EXPECT_EQ(Listed(platform, "/menus/*.oldmnu", kAttributeAnyEntry),
            clean_up);
}

TEST(ListingRule, HiddenSystemAndDirectoryEntriesOnlyWhenAskedFor) {
  FakePlatform platform;
  platform.AddFile("/menus/plain.mnu", "", kAttributeArchive);
  platform.AddFile("/menus/locked.mnu", "",
                   kAttributeReadOnly | kAttributeArchive);
  platform.AddFile("/menus/hidden.mnu", "", kAttributeHidden);
  platform.AddFile("/menus/system.mnu", "", kAttributeSystem);
  platform.AddDirectory("/menus/folder.mnu");
  EXPECT_EQ(Listed(platform, "/menus/*.mnu", 0),
            (std::vector<std::string>{"plain.mnu", "locked.mnu"}));
  EXPECT_EQ(Listed(platform, "/menus/*.mnu", kAttributeAnyEntry),
            (std::vector<std::string>{"plain.mnu", "locked.mnu", "hidden.mnu",
                                      "system.mnu", "folder.mnu"}));
}

// Every path split in the programs goes through here: the mask's directory
// part, a preview operand's, an entry's name and parent.
TEST(PathParts, SplitAtTheLastSeparatorOnly) {
  const struct {
    const char* path;
    const char* separators;
    const char* directory;
    const char* name;
    bool has_separator;
    const char* parent;  // the directory without its last separator
  } cases[] = {
      {"*.mnu", "/", "", "*.mnu", false, ""},
      {"", "/", "", "", false, ""},
      {"/", "/", "/", "", true, "/"},
      {"/x", "/", "/", "x", true, "/"},
      {"/menus/a/*.mnu", "/", "/menus/a/", "*.mnu", true, "/menus/a"},
      {"/menus/", "/", "/menus/", "", true, "/menus"},
      {"me\\nus\\*.mnu", "/", "", "me\\nus\\*.mnu", false, ""},
      {"C:\\BBS/MENUS\\*.MNU", "\\/", "C:\\BBS/MENUS\\", "*.MNU", true,
       "C:\\BBS/MENUS"},
      {"C:*.MNU", "\\/", "", "C:*.MNU", false, ""},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitAtLastSeparator(c.path, c.separators);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.has_separator, c.has_separator) << c.path;
    EXPECT_EQ(DirectoryWithoutSeparator(parts), c.parent) << c.path;
    const ListingMask mask = SplitListingMask(c.path, c.separators);
    EXPECT_EQ(mask.directory, c.directory) << c.path;
    EXPECT_EQ(mask.pattern, c.name) << c.path;
  }
}

}  // namespace
}  // namespace menuconvert
