#include "app/walk_refusals.h"

#include <algorithm>

#include "formats/converted_start.h"
#include "formats/io_failure.h"

namespace menuconvert {
namespace {

// Whether the menu file at `path` begins as a converted menu, from its
// first block. An entry that is no regular file (a directory, a FIFO) is
// not, and is left to the walk, which meets it where it always did. Fails
// with the error that kept a regular file from being read.
IoError LookAtMenuFile(Platform& platform, const std::string& path,
                       bool* converted) {
  *converted = false;
  FileHandle file = 0;
  const IoError open_error = platform.OpenForFirstLook(path, &file);
  if (open_error == kErrorNotRegularFile) return kNoError;
  if (open_error != kNoError) return open_error;
  char block[kFirstBlockSize];
  std::size_t filled = 0;
  IoError read_error = kNoError;
  while (filled < kFirstBlockSize) {
    std::size_t count = 0;
    read_error = platform.ReadBlock(file, block + filled,
                                    kFirstBlockSize - filled, &count);
    if (read_error != kNoError || count == 0) break;
    filled += count;
  }
  platform.CloseFile(file);
  if (read_error != kNoError) return read_error;
  *converted = BeginsAsConvertedMenu(std::string_view(block, filled));
  return kNoError;
}

}  // namespace

void RefuseOtherUsersControl(Console& console,
                             const std::vector<OtherUsersControl>& others,
                             std::string_view command,
                             std::string_view nothing_done) {
  using Who = OtherUsersControl::Who;
  const auto shown_id = [&console](const OtherUsersControl& other) {
    return other.name.empty() ? std::to_string(other.id)
                              : console.ShownName(other.name);
  };
  const OtherUsersControl* owner = nullptr;
  for (const OtherUsersControl& other : others) {
    std::string line = "Refusing to run as root: ";
    if (other.who == Who::kOwner) {
      line += "user " + shown_id(other) + " owns ";
      if (owner == nullptr) owner = &other;
    } else if (other.who == Who::kGroup) {
      line += "group " + shown_id(other) + " may write to ";
    } else {
      line += "every user may write to ";
    }
    console.WriteLine(line +
                      (other.over == OtherUsersControl::Over::kMenuDirectory
                           ? "the menu directory"
                           : "this program's file"));
  }
  std::string advice(nothing_done);
  if (owner == nullptr) {
    console.WriteLine(advice +
                      ": take the write access of other users away first "
                      "(chmod go-w), or run it as a user other than root.");
    return;
  }
  const std::string user = shown_id(*owner);
  advice += ": run it as user " + user + " instead: ";
  if (!owner->name.empty()) {
    advice += "runuser -u " + user + " -- ";
  } else {
    advice += "setpriv --reuid=" + user +
              " --regid=" + std::to_string(owner->group_id) +
              " --clear-groups -- ";
  }
  console.WriteLine(advice + std::string(command));
}

// A legacy copy already there may be the only copy of a legacy menu (left
// by a stop), or a file of the operator's own: the renames and the
// clean-up would destroy it. A converted menu read as a legacy one comes
// out as garbage, or stops the run, and the clean-up deletes its only
// copy. A menu that cannot be read now would stop the run at its own open
// later, with the menus before it converted and it moved aside: the look
// at every menu's first block comes before any change, so that such a run
// touches nothing.
std::optional<WalkOutcome> RefuseMenusInTheWay(
    Platform& platform, Console& console, const std::string& menu_directory,
    const NameList& menus) {
  std::vector<DirectoryEntry> copies;
  const IoError copies_error = CollectEntries(
      platform, menu_directory + kLegacyCopyMask, kAttributeAnyEntry, &copies);
  if (copies_error != kNoError) RaiseIoFailure(platform, copies_error);
  std::vector<std::string_view> converted;
  std::vector<std::pair<std::string_view, IoError>> unreadable;
  // Only where they can be equal but for case: the listing may be long.
  std::vector<std::string_view> names;
  std::string path = menu_directory;
  std::string_view name;
  for (std::size_t at = 0; menus.Next(&at, &name);) {
    path.resize(menu_directory.size());
    path.append(name);
    bool begins_converted = false;
    if (const IoError error =
            LookAtMenuFile(platform, path, &begins_converted)) {
      unreadable.emplace_back(name, error);
    } else if (begins_converted) {
      converted.push_back(name);
    }
    if (platform.Syntax().names_ignore_case) names.push_back(name);
  }
  const auto case_pairs = NamesEqualButForCase(platform, names);
  if (copies.empty() && converted.empty() && unreadable.empty() &&
      case_pairs.empty()) {
    return std::nullopt;
  }
  for (const DirectoryEntry& copy : copies) {
    console.WriteLine("Found a legacy copy of an earlier run: " +
                      console.ShownName(copy.name));
  }
  for (const std::string_view menu : converted) {
    console.WriteLine("Already converted: " + console.ShownName(menu));
  }
  for (const auto& [menu, error] : unreadable) {
    console.WriteLine(kCannotReadLine + console.ShownName(menu) + ": " +
                      UnreadableReason(error));
  }
  for (const auto& [first, second] : case_pairs) {
    console.WriteLine(kNamesEqualLine + console.ShownName(names[first]) +
                      " and " + console.ShownName(names[second]));
  }
  console.WriteLine(
      "Nothing was converted: restore or move the files above first.");
  if (!copies.empty()) return WalkOutcome::kLegacyCopiesFound;
  if (!converted.empty()) return WalkOutcome::kConvertedMenusFound;
  return WalkOutcome::kMenusInTheWay;
}

// Where the system ignores letter case in names but the directory tells it
// apart (a share of a case-sensitive disk), two such names are two files to
// the listing and one to every open and create: converting one would empty
// the other, and its rename replace the other's legacy copy.
std::vector<std::pair<std::size_t, std::size_t>> NamesEqualButForCase(
    const Platform& platform, const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  if (!platform.Syntax().names_ignore_case) return pairs;
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(names.size());
  for (std::size_t at = 0; at < names.size(); ++at) {
    keyed.emplace_back(platform.NameCaseKey(names[at]), at);
  }
  // By key, and in listing order within one key.
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t first = 0; first < keyed.size();) {
    std::size_t next = first + 1;
    for (; next < keyed.size() && keyed[next].first == keyed[first].first;
         ++next) {
      pairs.emplace_back(keyed[first].second, keyed[next].second);
    }
    first = next;
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::string UnreadableReason(IoError error) {
  if (error == kErrorLockedByAnotherProcess) {
    return "another program holds it open";
  }
  if (const char* message = IoErrorMessage(error)) return message;
  return "I/O error " + std::to_string(error);
}

}  // namespace menuconvert
