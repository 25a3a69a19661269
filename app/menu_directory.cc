#include "app/menu_directory.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "convert/item_assembly.h"
#include "formats/converted_writer.h"
#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"

namespace menuconvert {

void ConvertMenuFile(Platform& platform, LineReader& reader,
                     LineWriter& writer, ConversionRecord& record,
                     const std::string& legacy_copy_path,
                     const std::string& menu_file_path,
                     WalkObserver* observer) {
  reader.Open(legacy_copy_path);
  writer.Create(menu_file_path);
  const IoError access_error =
      platform.CopyOwnerAndMode(reader.Handle(), writer.Handle());
  if (access_error != kNoError) RaiseIoFailure(platform, access_error);
  ReadLegacyHeader(reader, record.Header, observer);
  ReadLegacyCommands(reader, platform, record.Commands, observer);
  std::optional<OverfullItem> overfull;
  if (platform.KeysFoldAsciiLettersOnly()) {
    overfull = AssembleMenuItems(record, AsciiLetterFolding{}, observer);
  } else {
    const KeyComparison keys_equal_ignoring_case =
        [&platform](std::string_view a, std::string_view b) {
          return platform.KeysEqualIgnoringCase(a, b);
        };
    overfull = AssembleMenuItems(record, keys_equal_ignoring_case, observer);
  }
  if (overfull) {
    IoFailure failure;
    failure.reason = StopReason::kTooManyItemCommands;
    failure.item = overfull->item;
    failure.command = overfull->command;
    RaiseStop(platform, std::move(failure));
  }
  WriteMenuHeader(writer, record.Header);
  WriteMenuItems(writer, record.Header.Mode, record.Items, record.ItemCount);
  writer.Close();
  reader.Close();
}

std::string ExtractDirectory(std::string_view path, PathSyntax syntax) {
  const std::size_t last = path.find_last_of(syntax.separators);
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, last + 1));
}

std::string AddTrailingBackslash(std::string_view path, PathSyntax syntax) {
  std::string result(path);
  if (result.empty() || result.back() != syntax.directory_end) {
    result += syntax.directory_end;
  }
  return result;
}

std::string StripFromFirstDot(std::string_view name) {
  return std::string(name.substr(0, name.find('.')));
}

std::string LegacyCopyName(std::string_view name) {
  return StripFromFirstDot(name) + ".oldmnu";
}

bool ForceDeleteFile(Platform& platform, const std::string& path) {
  platform.SetAttributeBits(path, kAttributeArchive);
  return platform.RemoveFile(path) == kNoError;
}

bool RenameWithReplace(Platform& platform, const std::string& source,
                       const std::string& target) {
  ForceDeleteFile(platform, target);
  return platform.RenameNoReplace(source, target) == kNoError;
}

void DeleteMatchingFiles(Platform& platform, const std::string& directory,
                         const std::string& pattern) {
  std::vector<DirectoryEntry> entries;
  platform.ListEntries(directory + pattern, kAttributeAnyEntry, &entries);
  for (const DirectoryEntry& entry : entries) {
    if ((entry.attributes & kAttributeDirectory) != 0) continue;
    ForceDeleteFile(platform, directory + entry.name);
  }
}

WalkOutcome ConvertMenuDirectory(Platform& platform, Console& console,
                                 const std::string& directory,
                                 WalkObserver* observer) {
  const std::string menu_directory =
      AddTrailingBackslash(directory, platform.Syntax());
  // Held from before the first listing to the end of the process, so that a
  // second run never takes this run's legacy copies or converted files for
  // its own.
  const IoError lock_error = platform.LockDirectory(menu_directory);
  if (lock_error == kErrorLockedByAnotherProcess) {
    console.WriteLine("Another conversion is running in this menu directory");
    return WalkOutcome::kLockedByAnotherRun;
  }
  if (lock_error != kNoError) RaiseIoFailure(platform, lock_error);

  // The whole listing is taken before the first rename, so the converted
  // files and legacy copies the walk makes are never taken up by it.
  std::vector<DirectoryEntry> legacy_files;
  const IoError listing_error = platform.ListEntries(
      menu_directory + kLegacyMenuMask, kAttributeAnyEntry, &legacy_files);
  if (listing_error != kNoError) RaiseIoFailure(platform, listing_error);

  // A legacy copy already there may be the only copy of a legacy menu (left
  // by a stop), or a file of the operator's own: the renames and the
  // clean-up would destroy it.
  {
    std::vector<DirectoryEntry> earlier_copies;
    const IoError copies_error = platform.ListEntries(
        menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
        &earlier_copies);
    if (copies_error != kNoError) RaiseIoFailure(platform, copies_error);
    if (!earlier_copies.empty()) {
      for (const DirectoryEntry& entry : earlier_copies) {
        console.WriteLine("Found a legacy copy of an earlier run: " +
                          console.ShownName(entry.name));
      }
      console.WriteLine(
          "Nothing was converted: restore or move the files above first.");
      return WalkOutcome::kLegacyCopiesFound;
    }
  }

  auto record = std::make_unique<ConversionRecord>();
  LineReader reader(platform);
  LineWriter writer(platform);
  for (const DirectoryEntry& entry : legacy_files) {
    const std::string legacy_copy_name = LegacyCopyName(entry.name);
    if (observer != nullptr) observer->OnMenuFile(entry.name, legacy_copy_name);
    console.WriteLine("Converting: " + console.ShownName(entry.name));
    const std::string menu_file_path = menu_directory + entry.name;
    const std::string legacy_copy_path = menu_directory + legacy_copy_name;
    if (!RenameWithReplace(platform, menu_file_path, legacy_copy_path)) {
      console.WriteLine(kRenameFailedLine + console.ShownName(entry.name));
      return WalkOutcome::kRenameFailed;
    }
    ConvertMenuFile(platform, reader, writer, *record, legacy_copy_path,
                    menu_file_path, observer);
  }
  legacy_files.clear();
  legacy_files.shrink_to_fit();

  // Once a legacy copy is deleted, the converted file is the only copy of
  // its menu: it must be on stable storage first. And the operator must have
  // every line of the run: after a console failure the legacy copies are
  // still there to be put back.
  const IoError flush_error = platform.FlushDirectory(menu_directory);
  if (flush_error != kNoError) RaiseIoFailure(platform, flush_error);
  console.Flush();

  DeleteMatchingFiles(platform, menu_directory, kLegacyCopyMask);
  return WalkOutcome::kCompleted;
}

}  // namespace menuconvert
