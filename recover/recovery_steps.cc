/*
 * Lists the menus and legacy copies of a directory, and runs the converter's walk so that each
 * menu counts as one step of the recovery. The walk calls back before each menu and before its
 * clean-up; each call books the previous menu, checks the files about to be touched, then begins
 * the step. PlanTheRest has to be given the same names first, or the count told at a stop is
 * wrong.
 */
#include "recover/recovery_steps.h"

#include "app/menu_directory.h"

namespace menuconvert {

std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char byte : bytes) {
    // The cast keeps byte 0xFF at 255 where char is signed; sign extension would alter the upper
    // bits too.
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211u;
  }
  return hash;
}

Listing ListDirectory(PreviewPlatform& platform, const std::string& directory) {
  Listing listing;
  IoError error = CollectEntries(platform, directory + kLegacyMenuMask,
                                 kAttributeAnyEntry, &listing.menus);
  if (error != kNoError) RaiseIoFailure(platform, error);
  std::vector<DirectoryEntry> copies;
  error = CollectEntries(platform, directory + kLegacyCopyMask,
                         kAttributeAnyEntry, &copies);
  if (error != kNoError) RaiseIoFailure(platform, error);
  for (DirectoryEntry& copy : copies) {
    if ((copy.attributes & kAttributeDirectory) == 0) {
      listing.copies.push_back(std::move(copy));
    }
  }
  return listing;
}

void PlanTheRest(Steps& steps, const Console& console,
                 const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    steps.Plan("convert " + console.ShownName(name));
  }
  steps.Plan("delete the legacy copies");
}

void ConvertTheRest(PreviewPlatform& platform, Console& console,
                    const std::string& directory, SeenFiles& seen, Steps& steps,
                    const std::vector<std::string>& names) {
  NameList order;
  for (const std::string& name : names) order.Take(name, 0);
  std::string previous;
  // The menu before is converted now, its legacy menu in its copy.
  const auto previous_done = [&]() {
    // For menus A and B: the call before A books nothing, the one before B books A, the one before
    // the clean-up books B.
    if (previous.empty()) return;
    // NoteMoved overwrites both entries, so it must precede NoteOurs or the menu would lose its
    // mark.
    seen.NoteMoved(previous, LegacyCopyName(previous));
    seen.NoteOurs(previous);
    seen.NoteOurs(LegacyCopyName(previous));
    steps.CountDone();
  };
  const auto before_each = [&](std::string_view name) {
    previous_done();
    previous = std::string(name);
    seen.Check(previous);
    seen.Check(LegacyCopyName(previous));
    steps.Begin();
  };
  const auto before_cleanup = [&]() {
    previous_done();
    // Only copies the steps know of are deleted: one that came since is
    // someone else's.
    std::vector<DirectoryEntry> copies;
    const IoError listing_error =
        CollectEntries(platform, directory + kLegacyCopyMask,
                       kAttributeAnyEntry, &copies);
    if (listing_error != kNoError) RaiseIoFailure(platform, listing_error);
    for (const DirectoryEntry& copy : copies) {
      if ((copy.attributes & kAttributeDirectory) == 0) seen.Check(copy.name);
    }
    steps.Begin();
  };
  ConvertListedMenus(platform, console, directory, order, nullptr,
                     before_each, before_cleanup);
  // Reached only when the walk returns, so a failed clean-up stays among the steps left.
  steps.CountDone();
}

}  // namespace menuconvert
