#include "app/menu_directory.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/walk_refusals.h"
#include "convert/item_assembly.h"
#include "formats/converted_writer.h"
#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "platform/ascii_names.h"
#include "platform/path_parts.h"

namespace menuconvert {

void ConvertMenuFile(Platform& platform, LineReader& reader,
                     LineWriter& writer, ConversionRecord& record,
                     const std::string& legacy_copy_path,
                     const std::string& menu_file_path,
                     WalkObserver* observer, FileDurability durability) {
  reader.Open(legacy_copy_path);
  writer.Create(menu_file_path);
  const IoError access_error =
      platform.CopyOwnerAndMode(reader.Handle(), writer.Handle());
  if (access_error != kNoError) RaiseIoFailure(platform, access_error);
  ReadLegacyHeader(reader, record.Header, observer);
  ReadLegacyCommands(reader, platform, record.Commands, observer);
  ItemSourceList sources;
  const KeyTest keys =
      platform.KeysFoldAsciiLettersOnly()
          ? KeyTest(AsciiLetterFolding{})
          : KeyTest([&platform](std::string_view a, std::string_view b) {
              return platform.KeysEqualIgnoringCase(a, b);
            });
  const std::optional<OverfullItem> overfull =
      AssembleItems(record, keys, sources, observer);
  if (overfull) {
    IoFailure failure;
    failure.reason = StopReason::kTooManyItemCommands;
    failure.item = overfull->item;
    failure.command = overfull->command;
    RaiseStop(platform, std::move(failure));
  }
  WriteConvertedMenu(writer, record.Header, record.Commands, sources, observer);
  writer.Close(durability);
  reader.Close();
}

std::string ExtractDirectory(std::string_view path, PathSyntax syntax) {
  // A program path without a separator is kept whole, not emptied: the
  // converter's directory step has always worked that way.
  const PathParts parts = SplitAtLastSeparator(path, syntax.separators);
  return std::string(parts.has_separator ? parts.directory : path);
}

std::string AddTrailingSeparator(std::string_view path, PathSyntax syntax) {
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
  return StripFromFirstDot(name).append(kLegacyCopyEnding);
}

namespace {

// Lifts the file's attributes to archive alone, so that a read-only legacy
// copy goes too. True when the file was deleted.
bool ForceDeleteFile(Platform& platform, const std::string& path) {
  platform.SetAttributeBits(path, kAttributeArchive);
  return platform.RemoveFile(path) == kNoError;
}

// Legacy copies of an earlier run refuse the run, so what can bear the
// target name is the legacy copy of an earlier menu of this run whose name
// agrees with this one's up to the first dot: no longer needed, since that
// menu is converted. Deleting only when the rename meets it spares every
// other menu a delete.
bool RenameWithReplace(Platform& platform, const std::string& source,
                       const std::string& target) {
  const IoError error = platform.RenameNoReplace(source, target);
  if (error != kErrorTargetExists) return error == kNoError;
  ForceDeleteFile(platform, target);
  return platform.RenameNoReplace(source, target) == kNoError;
}

class DeletingSink : public EntrySink {
 public:
  DeletingSink(Platform& platform, const std::string& directory)
      : platform_(platform),
        path_(directory),
        directory_length_(directory.size()) {}
  void Take(std::string_view name, std::uint32_t attributes) override {
    if ((attributes & kAttributeDirectory) != 0) return;
    path_.resize(directory_length_);
    path_.append(name);
    ForceDeleteFile(platform_, path_);
  }

 private:
  Platform& platform_;
  std::string path_;
  std::size_t directory_length_;
};

// For each listed menu, in listing order: whether a later menu of the list
// bears the same legacy copy name. Moving that later menu aside deletes
// this one's legacy copy long before the directory is flushed, so this
// one's converted file must be on the disk first, or a power cut could
// leave neither. Names are compared by a hash of their ASCII-folded bytes:
// a collision, or two names that differ in case on a system that tells
// them apart, costs one flush more, never one less.
std::vector<bool> CopiesDeletedByALaterMenu(const NameList& names) {
  std::vector<std::pair<std::size_t, std::size_t>> copies;
  std::string_view name;
  for (std::size_t at = 0; names.Next(&at, &name);) {
    std::string folded(StripFromFirstDot(name));
    for (char& c : folded) c = FoldAscii(c);
    copies.emplace_back(std::hash<std::string>{}(folded), copies.size());
  }
  std::sort(copies.begin(), copies.end());
  std::vector<bool> deleted(copies.size(), false);
  for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
    if (copies[i].first == copies[i + 1].first) {
      deleted[copies[i].second] = true;
    }
  }
  return deleted;
}

}  // namespace

void DeleteMatchingFiles(Platform& platform, const std::string& directory,
                         const std::string& pattern) {
  DeletingSink sink(platform, directory);
  // A clean-up that could not list would end as a clean run while every
  // legacy copy it missed is still there.
  const IoError error =
      platform.ListEntries(directory + pattern, kAttributeAnyEntry, sink);
  if (error != kNoError) RaiseIoFailure(platform, error);
}

WalkOutcome ConvertListedMenus(
    Platform& platform, Console& console, const std::string& menu_directory,
    NameList& names, WalkObserver* observer,
    const std::function<void(std::string_view)>& before_each,
    const std::function<void()>& before_cleanup) {
  const std::vector<bool> copy_deleted_later =
      CopiesDeletedByALaterMenu(names);
  auto record = std::make_unique<ConversionRecord>();
  LineReader reader(platform);
  LineWriter writer(platform);
  std::string menu_file_path = menu_directory;
  std::string legacy_copy_path = menu_directory;
  std::string_view name;
  std::size_t index = 0;
  for (std::size_t at = 0; names.Next(&at, &name); ++index) {
    const std::string legacy_copy_name = LegacyCopyName(name);
    if (observer != nullptr) {
      observer->OnMenuFile(std::string(name), legacy_copy_name);
    }
    console.WriteLine("Converting: " + console.ShownName(name));
    if (before_each) before_each(name);
    menu_file_path.resize(menu_directory.size());
    menu_file_path.append(name);
    legacy_copy_path.resize(menu_directory.size());
    legacy_copy_path.append(legacy_copy_name);
    if (!RenameWithReplace(platform, menu_file_path, legacy_copy_path)) {
      console.WriteLine(kRenameFailedLine + console.ShownName(name));
      return WalkOutcome::kRenameFailed;
    }
    ConvertMenuFile(platform, reader, writer, *record, legacy_copy_path,
                    menu_file_path, observer,
                    copy_deleted_later[index] ? FileDurability::kOnDisk
                                              : FileDurability::kStarted);
  }
  names.Release();

  // Once a legacy copy is deleted, the converted file is the only copy of
  // its menu: it must be on stable storage first. And the operator must have
  // every line of the run: after a console failure the legacy copies are
  // still there to be put back.
  const IoError flush_error = platform.FlushDirectory(menu_directory);
  if (flush_error != kNoError) RaiseIoFailure(platform, flush_error);
  console.Flush();

  if (before_cleanup) before_cleanup();
  DeleteMatchingFiles(platform, menu_directory, kLegacyCopyMask);
  return WalkOutcome::kCompleted;
}

WalkOutcome ConvertMenuDirectory(Platform& platform, Console& console,
                                 const std::string& directory,
                                 std::string_view program_name,
                                 WalkObserver* observer) {
  const std::string menu_directory =
      AddTrailingSeparator(directory, platform.Syntax());
  // Held from before the first listing to the end of the process, so that a
  // second run never takes this run's legacy copies or converted files for
  // its own.
  const IoError lock_error = platform.LockDirectory(menu_directory);
  if (lock_error == kErrorLockedByAnotherProcess) {
    console.WriteLine("Another conversion is running in this menu directory");
    return WalkOutcome::kLockedByAnotherRun;
  }
  if (lock_error != kNoError) RaiseIoFailure(platform, lock_error);

  // Whoever else may rename, replace or link the names of the directory
  // could lead every write of root's to a file of their choosing.
  std::vector<OtherUsersControl> others;
  const IoError control_error = platform.FindOtherUsersControl(
      menu_directory, menu_directory + std::string(program_name), &others);
  if (control_error != kNoError) RaiseIoFailure(platform, control_error);
  if (!others.empty()) {
    RefuseOtherUsersControl(console, others,
                            "./" + console.ShownName(program_name),
                            "Nothing was converted");
    return WalkOutcome::kOtherUsersControl;
  }
  // The whole listing is taken before the first rename, so the converted
  // files and legacy copies the walk makes are never taken up by it.
  NameList legacy_files;
  const IoError listing_error = platform.ListEntries(
      menu_directory + kLegacyMenuMask, kAttributeAnyEntry, legacy_files);
  if (listing_error != kNoError) RaiseIoFailure(platform, listing_error);
  if (const std::optional<WalkOutcome> refused = RefuseMenusInTheWay(
          platform, console, menu_directory, legacy_files)) {
    return *refused;
  }
  return ConvertListedMenus(platform, console, menu_directory, legacy_files,
                            observer);
}

}  // namespace menuconvert
