#include "check/directory_preview.h"

#include <map>
#include <utility>

#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "app/program.h"
#include "check/dry_run_platform.h"

namespace menuconvert {
namespace {

std::string Count(std::uint64_t value) { return std::to_string(value); }

// The lines the run printed, without their CR LF.
std::vector<std::string> PrintedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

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

void FindSharedLegacyCopies(const DirectoryPreview& preview,
                            const NameKeys& key, const NameForm& names,
                            std::vector<DirectoryFinding>& found) {
  std::map<std::string, std::string> first_of_copy;
  for (const MenuPreview& file : preview.files) {
    const auto [at, is_first] =
        first_of_copy.emplace(key(file.legacy_copy), file.name);
    if (is_first) continue;
    found.push_back(Named(
        file.name, false, "shared_legacy_copy",
        "shares the legacy copy name " + names.Shown(file.legacy_copy) +
            " with " + names.Shown(at->second) +
            ": moving it aside deletes the legacy copy of " +
            names.Shown(at->second) + ", so after a later stop only the backup "
            "holds that legacy menu"));
  }
}

std::string TooLongText(const MenuPreview& file, PathSyntax syntax,
                        const NameForm& names) {
  return "its legacy copy name is " + Count(file.legacy_copy.size()) +
         " characters long, more than the " + Count(syntax.max_name_length) +
         " a name can have: it cannot be moved aside, and the run stops "
         "there with \"" + kRenameFailedLine + names.Shown(file.name) + "\"";
}

// Files past the one the run ends at: the run never reaches them, but it
// would stop at each of them too.
void FindLongLegacyCopyNames(const DirectoryPreview& preview,
                             PathSyntax syntax, std::size_t ends_at,
                             const NameForm& names,
                             std::vector<DirectoryFinding>& found) {
  for (std::size_t at = 0; at < preview.files.size(); ++at) {
    const MenuPreview& file = preview.files[at];
    if (file.legacy_copy.size() <= syntax.max_name_length ||
        at + 1 == ends_at) {
      continue;
    }
    found.push_back(Named(file.name, true, "legacy_copy_name_too_long",
                          TooLongText(file, syntax, names)));
  }
}

// Why the run cannot move `file` aside, as the error that stops it there.
Finding RenameStop(const MenuPreview& file, const std::string& report,
                   PathSyntax syntax, const NameForm& names) {
  if (file.legacy_copy.size() > syntax.max_name_length) {
    return Finding{0, true, "legacy_copy_name_too_long",
                   TooLongText(file, syntax, names)};
  }
  return Finding{0, true, "cannot_be_moved_aside",
                 "cannot be moved aside to " + names.Shown(file.legacy_copy) +
                     ": the run stops here with \"" + names.ShownLine(report) +
                     "\""};
}

// The run ends at `file`: nothing of it is converted, whatever it holds.
void EndRunAt(MenuPreview& file) {
  file.items.clear();
  file.assembled = false;
  file.converted.clear();
  if (file.status < kWouldStop) file.status = kWouldStop;
}

// Every entry that already bears a legacy copy name keeps the run from
// starting: it may be the only copy of a legacy menu, left by a stop.
// While another conversion runs, the legacy copies are its own: restoring
// or moving one would undo a menu in the middle of that run.
void FindLegacyCopies(Platform& disk, const std::string& menu_directory,
                      const DirectoryPreview& preview, const NameKeys& key,
                      const NameForm& names, bool conversion_running,
                      std::vector<DirectoryFinding>& found) {
  std::vector<DirectoryEntry> copies;
  CollectEntries(disk, menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
                 &copies);
  for (const DirectoryEntry& copy : copies) {
    std::string owner;
    for (const MenuPreview& file : preview.files) {
      if (key(file.legacy_copy) == key(copy.name)) {
        owner = " (the legacy copy name of " + names.Shown(file.name) + ")";
        break;
      }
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
void FindFreeSpace(DryRunPlatform& dry_run,
                   const DirectoryPreview& preview, const NameForm& names,
                   bool disk_full,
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
  std::uint64_t needed = 0;
  for (const MenuPreview& file : preview.files) {
    if (file.status > kDropsContent) continue;
    needed += AllocatedSize(file.converted.size(), space->block_size);
  }
  if (space->free_bytes >= needed) return;
  found.push_back(Named(
      "", false, "free_space",
      "the file system has " + Count(space->free_bytes) +
          " bytes free, but the converted files need about " + Count(needed) +
          ", since every legacy copy is kept until the end of the run" +
          assumption));
}

}  // namespace

DirectoryPreview PreviewMenuDirectory(Platform& disk,
                                      const std::string& directory,
                                      const NameForm& names) {
  const PathSyntax syntax = disk.Syntax();
  const NameKeys key(syntax);
  const std::string menu_directory = AddTrailingSeparator(directory, syntax);
  DirectoryPreview preview;
  preview.directory = directory;

  DryRunPlatform dry_run(disk, menu_directory + "menuconvert");
  dry_run.CountFreeSpace();
  PreviewCollector collector;
  preview.run.exit_status = RunConverter(dry_run, &collector);
  std::vector<MenuPreview>& walked = collector.Previews();
  const std::vector<std::string> printed =
      PrintedLines(dry_run.StandardOutput());
  bool rename_failed = false;
  // The file the run ends at, counted from 1; 0 when it ends at none.
  std::size_t ends_at = 0;
  const bool disk_full = collector.Stopped() &&
                         collector.Failure().reason == StopReason::kIoError &&
                         collector.Failure().number == kErrorDiskFull;
  const bool conversion_running =
      collector.Outcome() == WalkOutcome::kLockedByAnotherRun;
  if (preview.run.exit_status == kFailureStopStatus && collector.Stopped()) {
    preview.run.report = ReportLine(collector.Failure());
    if (!walked.empty()) {
      ends_at = walked.size();
      const std::string legacy_copy_path =
          menu_directory + walked.back().legacy_copy;
      collector.Stop(collector.Failure(), dry_run.Refusal(legacy_copy_path));
    }
  } else if (preview.run.exit_status != kExitConverted && !printed.empty()) {
    preview.run.report = printed.back();
    rename_failed = collector.Outcome() == WalkOutcome::kRenameFailed &&
                    !walked.empty();
    if (rename_failed) ends_at = walked.size();
  }
  if (ends_at != 0) preview.run.stops_at = walked.back().name;
  collector.Finish();
  if (collector.Stopped() && walked.empty()) {
    preview.unreadable = true;
    preview.findings.push_back(Named(
        "", true, "directory_cannot_be_read",
        "the menu directory cannot be read: the run stops before it touches "
        "any file, with \"" + preview.run.report + "\""));
  }

  // The run takes the files in this order; those it does not read, it is
  // previewed apart from.
  std::vector<DirectoryEntry> listed;
  CollectEntries(disk, menu_directory + kLegacyMenuMask, kAttributeAnyEntry,
                 &listed);
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const std::string& name = listed[at].name;
    const bool run_ends_here = at + 1 == ends_at;
    // A file the run could not move aside was never read by it.
    const bool walked_whole =
        at < walked.size() && !(rename_failed && run_ends_here);
    MenuPreview file;
    MenuPreview told;
    if (PreviewMenuFileState(disk, menu_directory + name, told)) {
      file = std::move(told);
      file.name = name;
      file.legacy_copy = LegacyCopyName(name);
    } else if (walked_whole) {
      file = std::move(walked[at]);
      if (file.status <= kDropsContent) {
        if (const std::string* bytes =
                dry_run.WrittenFile(menu_directory + name)) {
          file.converted = *bytes;
          file.converted_access =
              dry_run.OwnerAndModeFor(menu_directory + name);
        }
      }
    } else {
      file = PreviewMenuFile(disk, menu_directory + name);
      file.name = name;
      file.legacy_copy = LegacyCopyName(name);
    }
    file.state = told.state;
    // The run's first look could not read this regular file: the run
    // refuses before its first rename, and what the file holds is unknown.
    if (const IoError refusal = dry_run.Refusal(menu_directory + name);
        refusal != kNoError && refusal != kErrorNotRegularFile &&
        collector.Outcome() == WalkOutcome::kMenusInTheWay) {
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
    if (rename_failed && run_ends_here) {
      file.findings.push_back(
          RenameStop(file, preview.run.report, syntax, names));
    }
    if (run_ends_here && disk_full && dry_run.RanOutOfFiles()) {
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
    preview.files.push_back(std::move(file));
  }

  {
    std::vector<std::string_view> listed_names;
    for (const DirectoryEntry& entry : listed) listed_names.push_back(entry.name);
    for (const auto& [first, second] : NamesEqualButForCase(disk, listed_names)) {
      const std::string& a = listed[first].name;
      const std::string& b = listed[second].name;
      preview.findings.push_back(Named(
          b, true, "names_equal_but_for_case",
          "names one file with " + names.Shown(a) +
              " for the system, which ignores letter case in names: "
              "converting either would empty the other; the run converts "
              "nothing while both are here (\"" + kNamesEqualLine +
              names.Shown(a) + " and " + names.Shown(b) + "\")"));
    }
  }
  FindSharedLegacyCopies(preview, key, names, preview.findings);
  FindLongLegacyCopyNames(preview, syntax, ends_at, names, preview.findings);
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
  }
  FindLegacyCopies(disk, menu_directory, preview, key, names,
                   conversion_running, preview.findings);
  FindFreeSpace(dry_run, preview, names, disk_full, preview.findings);
  preview.recovery = PlanDirectoryRecovery(disk, menu_directory, listed,
                                           conversion_running);
  preview.recovery.others_control_directory =
      collector.Outcome() == WalkOutcome::kOtherUsersControl;
  for (MenuPreview& file : preview.files) {
    if (file.reads_whole && SettledConverted(preview.recovery, file.name)) {
      SettleAsConverted(file);
    }
  }
  return preview;
}

}  // namespace menuconvert
