#include "check/directory_preview.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "app/program.h"
#include "check/dry_run_platform.h"

namespace menuconvert {
namespace {

// Takes an unsigned 64-bit value, so that a byte count above the signed range is not printed as
// negative.
std::string Count(std::uint64_t value) { return std::to_string(value); }

// Binds the path syntax once, so that names are compared by the key NameKey gives for the disk in
// use and not by their spelling.
class NameKeys {
 public:
  explicit NameKeys(PathSyntax syntax) : syntax_(syntax) {}
  std::string operator()(std::string name) const {
    return NameKey(std::move(name), syntax_);
  }

 private:
  PathSyntax syntax_;
};

DirectoryFinding Named(const std::string& file, bool error, const char* kind,
                       std::string text) {
  return DirectoryFinding{file, Finding{0, error, kind, std::move(text)}};
}

// The first menu, by its place in `listed`, of each legacy copy name, by
// the copy name's key.
using FirstMenus = std::unordered_map<std::string, std::size_t>;

FirstMenus FirstMenuOfEachCopy(const std::vector<DirectoryEntry>& listed,
                               const NameKeys& key) {
  FirstMenus first;
  first.reserve(listed.size());
  for (std::size_t at = 0; at < listed.size(); ++at) {
    first.emplace(key(LegacyCopyName(listed[at].name)), at);
  }
  return first;
}

void FindSharedLegacyCopies(const std::vector<DirectoryEntry>& listed,
                            const FirstMenus& first, const NameKeys& key,
                            const NameForm& names,
                            std::vector<DirectoryFinding>& found) {
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const std::string& name = listed[at].name;
    const std::string legacy_copy = LegacyCopyName(name);
    const std::size_t first_at = first.at(key(legacy_copy));
    if (first_at == at) continue;
    const std::string& earlier = listed[first_at].name;
    found.push_back(Named(
        name, false, "shared_legacy_copy",
        "shares the legacy copy name " + names.Shown(legacy_copy) +
            " with " + names.Shown(earlier) +
            ": moving it aside deletes the legacy copy of " +
            names.Shown(earlier) + ", so after a later stop only the backup "
            "holds that legacy menu"));
  }
}

std::string TooLongText(const std::string& name,
                        const std::string& legacy_copy, PathSyntax syntax,
                        const NameForm& names) {
  return "its legacy copy name is " + Count(legacy_copy.size()) +
         " characters long, more than the " + Count(syntax.max_name_length) +
         " a name can have: it cannot be moved aside, and the run stops "
         "there with \"" + kRenameFailedLine + names.Shown(name) + "\"";
}

// Files past the one the run ends at: the run never reaches them, but it
// would stop at each of them too.
void FindLongLegacyCopyNames(const std::vector<DirectoryEntry>& listed,
                             PathSyntax syntax, std::size_t ends_at,
                             const NameForm& names,
                             std::vector<DirectoryFinding>& found) {
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const std::string& name = listed[at].name;
    const std::string legacy_copy = LegacyCopyName(name);
    if (legacy_copy.size() <= syntax.max_name_length || at + 1 == ends_at) {
      continue;
    }
    found.push_back(Named(name, true, "legacy_copy_name_too_long",
                          TooLongText(name, legacy_copy, syntax, names)));
  }
}

// Why the run cannot move `file` aside, as the error that stops it there.
Finding RenameStop(const MenuPreview& file, const std::string& report,
                   PathSyntax syntax, const NameForm& names) {
  if (file.legacy_copy.size() > syntax.max_name_length) {
    return Finding{0, true, "legacy_copy_name_too_long",
                   TooLongText(file.name, file.legacy_copy, syntax, names)};
  }
  return Finding{0, true, "cannot_be_moved_aside",
                 "cannot be moved aside to " + names.Shown(file.legacy_copy) +
                     ": the run stops here with \"" + names.ShownLine(report) +
                     "\""};
}

// The run ends at `file`: nothing of it is converted, whatever it holds.
void EndRunAt(MenuPreview& file) {
  // Content gathered before the stop must go, or the output would show items of a file that is not
  // converted. The findings stay, and a status already at or above kWouldStop is not lowered.
  file.items.clear();
  file.assembled = false;
  file.converted.clear();
  if (file.status < kWouldStop) file.status = kWouldStop;
}

// Every entry that already bears a legacy copy name keeps the run from
// starting: it may be the only copy of a legacy menu, left by a stop.
// While another conversion runs, the legacy copies are its own: restoring
// or moving one would undo a menu in the middle of that run.
void FindLegacyCopies(PreviewPlatform& disk, const std::string& menu_directory,
                      const std::vector<DirectoryEntry>& listed,
                      const FirstMenus& first, const NameKeys& key,
                      const NameForm& names, bool conversion_running,
                      std::vector<DirectoryFinding>& found) {
  std::vector<DirectoryEntry> copies;
  CollectEntries(disk, menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
                 &copies);
  for (const DirectoryEntry& copy : copies) {
    std::string owner;
    if (const auto menu = first.find(key(copy.name)); menu != first.end()) {
      owner = " (the legacy copy name of " +
              names.Shown(listed[menu->second].name) + ")";
    }
    const bool is_directory = (copy.attributes & kAttributeDirectory) != 0;
    if (conversion_running && !is_directory) {
      found.push_back(Named(
          copy.name, true, "legacy_copy_present",
          "bears a legacy copy name" + owner +
              ", maybe of the conversion running now: leave it as it is "
              "while that conversion runs"));
      continue;
    }
    found.push_back(Named(
        copy.name, true,
        is_directory ? "legacy_copy_is_a_directory" : "legacy_copy_present",
        std::string(is_directory ? "a directory bears a legacy copy name"
                                 : "bears a legacy copy name, as left by an "
                                   "earlier run") +
            owner +
            ": the run converts nothing while it is there; restore it or "
            "move it elsewhere first"));
  }
}

// The dry run fails a write once the converted files, each in whole blocks,
// pass the space free; this says so, or warns when the files would not fit
// although the run stops earlier for another reason.
void FindFreeSpace(DryRunPlatform& dry_run, const DirectoryPreview& preview,
                   const NameForm& names, bool disk_full,
                   std::uint64_t needed,
                   std::vector<DirectoryFinding>& found) {
  const SpaceOnDisk* space = dry_run.Space();
  if (space == nullptr) return;
  const std::string assumption =
      "; this assumes that the file system keeps each file in whole blocks "
      "of " + Count(space->block_size) + " bytes and nothing else";
  if (disk_full && dry_run.RanOutOfFiles()) {
    found.push_back(Named(
        "", true, "free_files",
        "the file system lets this user create " +
            Count(space->free_files) +
            " more files, and every legacy copy is kept until the end of the "
            "run: the converted file of " + names.Shown(preview.run.stops_at) +
            " is one too many, and the run stops there with \"" +
            names.ShownLine(preview.run.report) + "\""));
    return;
  }
  if (disk_full) {
    found.push_back(Named(
        "", true, "free_space",
        "the file system has " + Count(space->free_bytes) +
            " bytes free for this user, and every legacy copy is kept until "
            "the end of the run: the converted files up to " +
            names.Shown(preview.run.stops_at) + " need more, and the run "
            "stops there with \"" + names.ShownLine(preview.run.report) +
            "\"" + assumption));
    return;
  }
  if (space->free_bytes >= needed) return;
  found.push_back(Named(
      "", false, "free_space",
      "the file system has " + Count(space->free_bytes) +
          " bytes free, but the converted files need about " + Count(needed) +
          ", since every legacy copy is kept until the end of the run" +
          assumption));
}

// A written file a later step of the run may read again: a menu reached
// through a link, or one that two listed names lead to.
bool WrittenFilesMayBeRead(PreviewPlatform& disk,
                           const std::string& menu_directory,
                           const std::vector<DirectoryEntry>& listed,
                           const NameKeys& key) {
  std::unordered_set<std::string> seen;
  seen.reserve(listed.size());
  for (const DirectoryEntry& entry : listed) {
    if (!seen.insert(key(entry.name)).second) return true;
    bool is_link = false;
    std::string target;
    if (disk.ReadSymbolicLink(menu_directory + entry.name, &is_link,
                              &target) == kNoError &&
        is_link) {
      return true;
    }
  }
  return false;
}

}  // namespace

DirectoryPreview PreviewMenuDirectory(PreviewPlatform& disk,
                                      const std::string& directory,
                                      const NameForm& names,
                                      const FilePreviewSink& each_file) {
  const PathSyntax syntax = disk.Syntax();
  const NameKeys key(syntax);
  const std::string menu_directory = AddTrailingSeparator(directory, syntax);
  DirectoryPreview preview;
  preview.directory = directory;

  // The run takes the files in this order; those it does not read, it is
  // previewed apart from.
  std::vector<DirectoryEntry> listed;
  CollectEntries(disk, menu_directory + kLegacyMenuMask, kAttributeAnyEntry,
                 &listed);
  // Told from the disk alone, so that each file can be shown complete as
  // soon as the run is past it; while another conversion runs there is no
  // plan, which the run itself tells.
  preview.recovery = PlanDirectoryRecovery(disk, menu_directory, listed,
                                           /*running=*/false);
  {
    std::vector<std::string> menus;
    for (const DirectoryEntry& entry : listed) menus.push_back(entry.name);
    preview.abort_course = AbortCourse(preview.recovery, menus);
    preview.continue_course = ContinueCourse(preview.recovery, menus);
  }

  DryRunPlatform dry_run(disk, menu_directory + "menuconvert");
  dry_run.CountFreeSpace();
  if (WrittenFilesMayBeRead(disk, menu_directory, listed, key)) {
    dry_run.KeepWrittenBytes();
  }
  // What the converted files take, each in whole blocks.
  std::uint64_t needed = 0;
  // Known once the walk has ended; no file is shown before then where the
  // run refuses every file, or where it ends at one.
  bool menus_in_the_way = false;
  bool files_ran_out = false;
  // The file at `at` of the listing, shown from what the run made of it
  // (`walked`), or previewed apart where the run did not read it whole.
  const auto show = [&](std::size_t at, MenuPreview* walked,
                        bool run_ends_here, bool rename_failed) {
    if (at >= listed.size()) return;
    const std::string& name = listed[at].name;
    const std::string path = menu_directory + name;
    MenuPreview file;
    MenuPreview told;
    if (PreviewMenuFileState(disk, path, told)) {
      file = std::move(told);
      file.name = name;
      file.legacy_copy = LegacyCopyName(name);
    } else if (walked != nullptr) {
      file = std::move(*walked);
      if (file.status <= kDropsContent) {
        file.converted = dry_run.TakeWrittenFile(path);
        file.converted_access = dry_run.OwnerAndModeFor(path);
      }
    } else {
      file = PreviewMenuFile(disk, path);
      file.name = name;
      file.legacy_copy = LegacyCopyName(name);
    }
    file.state = told.state;
    // The run's first look could not read this regular file: the run
    // refuses before its first rename, and what the file holds is unknown.
    if (const IoError refusal = dry_run.Refusal(path);
        menus_in_the_way && refusal != kNoError &&
        refusal != kErrorNotRegularFile) {
      file.items.clear();
      file.assembled = false;
      file.converted.clear();
      file.findings.clear();
      file.state = MenuFileState::kUnknown;
      file.status = kCannotRead;
      file.findings.push_back(Finding{
          0, true, "cannot_be_looked_at",
          "cannot be read (" + UnreadableReason(refusal) +
              "); the run converts nothing while it is so (\"" +
              kCannotReadLine + names.Shown(name) + ": " +
              UnreadableReason(refusal) + "\")"});
    }
    if (rename_failed) {
      file.findings.push_back(
          RenameStop(file, preview.run.report, syntax, names));
    }
    if (run_ends_here && files_ran_out) {
      for (Finding& finding : file.findings) {
        if (finding.kind == "does_not_fit") {
          finding.text = "its converted file cannot be created: no more "
                         "files fit on the file system: the conversion would "
                         "stop here with \"" +
                         names.ShownLine(preview.run.report) + "\"";
        }
      }
    }
    if (run_ends_here) EndRunAt(file);
    ConcludePreview(file);
    if (file.reads_whole && SettledConverted(preview.recovery, file.name)) {
      SettleAsConverted(file);
    }
    if (file.status <= kDropsContent) {
      if (const SpaceOnDisk* space = dry_run.Space()) {
        needed += AllocatedSize(file.converted.size(), space->block_size);
      }
    }
    each_file(file);
  };

  PreviewCollector collector;
  // A file the run has moved past is done: the run converted it whole.
  std::size_t shown = 0;
  collector.HandOverFinished([&](MenuPreview& walked) {
    show(shown++, &walked, false, false);
  });
  preview.run.exit_status = RunConverter(dry_run, &collector);
  const std::size_t walked_count = collector.Started();
  std::string last_line;
  const bool printed = dry_run.LastLine(&last_line);
  bool rename_failed = false;
  // The file the run ends at, counted from 1; 0 when it ends at none.
  std::size_t ends_at = 0;
  const bool disk_full = collector.Stopped() &&
                         collector.Failure().reason == StopReason::kIoError &&
                         collector.Failure().number == kErrorDiskFull;
  const bool conversion_running =
      collector.Outcome() == WalkOutcome::kLockedByAnotherRun;
  // Each refusal before the first rename comes after the look at every
  // menu, which tells the files it could not read.
  menus_in_the_way = collector.Outcome() == WalkOutcome::kMenusInTheWay ||
                     collector.Outcome() == WalkOutcome::kLegacyCopiesFound ||
                     collector.Outcome() == WalkOutcome::kConvertedMenusFound;
  files_ran_out = disk_full && dry_run.RanOutOfFiles();
  if (conversion_running) {
    // Locked out, the run took no file: none has been shown yet.
    RecoveryInput running;
    running.running = true;
    preview.recovery = PlanRecovery(running);
  }
  if (preview.run.exit_status == kFailureStopStatus && collector.Stopped()) {
    preview.run.report = ReportLine(collector.Failure());
    if (walked_count != 0) {
      ends_at = walked_count;
      const std::string legacy_copy_path =
          menu_directory + collector.Previews().back().legacy_copy;
      collector.Stop(collector.Failure(), dry_run.Refusal(legacy_copy_path));
    }
  } else if (preview.run.exit_status != kExitConverted && printed) {
    preview.run.report = last_line;
    rename_failed = collector.Outcome() == WalkOutcome::kRenameFailed &&
                    walked_count != 0;
    if (rename_failed) ends_at = walked_count;
  }
  if (ends_at != 0) preview.run.stops_at = collector.Previews().back().name;
  collector.Finish();
  if (collector.Stopped() && walked_count == 0) {
    preview.unreadable = true;
    preview.findings.push_back(Named(
        "", true, "directory_cannot_be_read",
        "the menu directory cannot be read: the run stops before it touches "
        "any file, with \"" + preview.run.report + "\""));
  }
  if (walked_count != 0) {
    const bool run_ends_here = ends_at == walked_count;
    // A file the run could not move aside was never read by it.
    show(shown++,
         rename_failed && run_ends_here ? nullptr
                                        : &collector.Previews().back(),
         run_ends_here, rename_failed && run_ends_here);
  }
  for (; shown < listed.size(); ++shown) show(shown, nullptr, false, false);

  {
    std::vector<std::string_view> listed_names;
    for (const DirectoryEntry& entry : listed) {
      listed_names.push_back(entry.name);
    }
    for (const auto& [first, second] :
         NamesEqualButForCase(disk, listed_names)) {
      const std::string& a = listed[first].name;
      const std::string& b = listed[second].name;
      preview.findings.push_back(
          Named(b, true, "names_equal_but_for_case",
                "names one file with " + names.Shown(a) +
                    " for the system, which ignores letter case in names: "
                    "converting either would empty the other; the run converts "
                    "nothing while both are here (\"" +
                    kNamesEqualLine + names.Shown(a) + " and " +
                    names.Shown(b) + "\")"));
    }
  }
  const FirstMenus first = FirstMenuOfEachCopy(listed, key);
  FindSharedLegacyCopies(listed, first, key, names, preview.findings);
  FindLongLegacyCopyNames(listed, syntax, ends_at, names, preview.findings);
  if (conversion_running) {
    preview.findings.push_back(Named(
        "", true, "conversion_running",
        "another conversion is running in this directory now: the run "
        "would stop at once with \"" + names.ShownLine(preview.run.report) +
        "\"; restore, "
        "move or delete nothing here while it runs"));
  } else if (dry_run.LockProbeError() != kNoError) {
    preview.findings.push_back(Named(
        "", false, "lock_unknown",
        "the system cannot tell which locks other programs hold (I/O error " +
            std::to_string(dry_run.LockProbeError()) +
            "): the prediction assumes that no other conversion is running "
            "here and that no other program holds a menu file"));
  }
  if (collector.Outcome() == WalkOutcome::kOtherUsersControl) {
    preview.findings.push_back(Named(
        "", true, "other_users_control",
        "a user other than root controls the menu directory or the "
        "converter's file in it, and a run as root could be led by a name "
        "they plant to write any file: the run stops at once with \"" +
            names.ShownLine(preview.run.report) + "\""));
    preview.recovery.others_control_directory = true;
  }
  FindLegacyCopies(disk, menu_directory, listed, first, key, names,
                   conversion_running, preview.findings);
  FindFreeSpace(dry_run, preview, names, disk_full, needed, preview.findings);
  return preview;
}

DirectoryPreview PreviewMenuDirectory(PreviewPlatform& disk,
                                      const std::string& directory,
                                      const NameForm& names) {
  std::vector<MenuPreview> files;
  DirectoryPreview preview = PreviewMenuDirectory(
      disk, directory, names,
      [&files](MenuPreview& file) { files.push_back(std::move(file)); });
  preview.files = std::move(files);
  return preview;
}

}  // namespace menuconvert
