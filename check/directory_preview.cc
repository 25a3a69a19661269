#include "check/directory_preview.h"

#include <map>
#include <utility>

#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "app/program.h"
#include "check/dry_run_platform.h"

namespace menuconvert {
namespace {

// Converted files are kept in blocks of this size on most file systems.
constexpr std::uint64_t kAllocationBlock = 4096;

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
                            const NameKeys& key,
                            std::vector<DirectoryFinding>& found) {
  std::map<std::string, std::string> first_of_copy;
  for (const MenuPreview& file : preview.files) {
    const auto [at, is_first] =
        first_of_copy.emplace(key(file.legacy_copy), file.name);
    if (is_first) continue;
    found.push_back(Named(
        file.name, false, "shared_legacy_copy",
        "shares the legacy copy name " + Escaped(file.legacy_copy) +
            " with " + Escaped(at->second) +
            ": moving it aside deletes the legacy copy of " +
            Escaped(at->second) + ", so after a later stop only the backup "
            "holds that legacy menu"));
  }
}

void FindLongLegacyCopyNames(const DirectoryPreview& preview,
                             PathSyntax syntax,
                             std::vector<DirectoryFinding>& found) {
  for (const MenuPreview& file : preview.files) {
    if (file.legacy_copy.size() <= syntax.max_name_length) continue;
    found.push_back(Named(
        file.name, true, "legacy_copy_name_too_long",
        "its legacy copy name is " + Count(file.legacy_copy.size()) +
            " characters long, more than the " +
            Count(syntax.max_name_length) +
            " a name can have: it cannot be moved aside, and the run stops "
            "there with \"" + kRenameFailedLine + Escaped(file.name) + "\""));
  }
}

// Every entry that already bears a legacy copy name keeps the run from
// starting: it may be the only copy of a legacy menu, left by a stop.
void FindLegacyCopies(Platform& disk, const std::string& menu_directory,
                      const DirectoryPreview& preview, const NameKeys& key,
                      std::vector<DirectoryFinding>& found) {
  std::vector<DirectoryEntry> copies;
  CollectEntries(disk, menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
                 &copies);
  for (const DirectoryEntry& copy : copies) {
    std::string owner;
    for (const MenuPreview& file : preview.files) {
      if (key(file.legacy_copy) == key(copy.name)) {
        owner = " (the legacy copy name of " + Escaped(file.name) + ")";
        break;
      }
    }
    const bool is_directory = (copy.attributes & kAttributeDirectory) != 0;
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

void FindFreeSpace(Platform& disk, const std::string& menu_directory,
                   const DirectoryPreview& preview,
                   std::vector<DirectoryFinding>& found) {
  std::uint64_t needed = 0;
  for (const MenuPreview& file : preview.files) {
    if (file.status > kDropsContent) continue;
    needed += (file.converted.size() + kAllocationBlock - 1) /
              kAllocationBlock * kAllocationBlock;
  }
  std::uint64_t free_bytes = 0;
  if (disk.FreeSpace(menu_directory, &free_bytes) != kNoError ||
      free_bytes >= needed) {
    return;
  }
  found.push_back(Named(
      "", false, "free_space",
      "the file system has " + Count(free_bytes) +
          " bytes free, but the converted files need about " +
          Count(needed) +
          ", since every legacy copy is kept until the end of the run"));
}

}  // namespace

DirectoryPreview PreviewMenuDirectory(Platform& disk,
                                      const std::string& directory,
                                      bool conversion_running) {
  const PathSyntax syntax = disk.Syntax();
  const NameKeys key(syntax);
  const std::string menu_directory = AddTrailingBackslash(directory, syntax);
  DirectoryPreview preview;
  preview.directory = directory;

  DryRunPlatform dry_run(disk, menu_directory + "menuconvert");
  PreviewCollector collector;
  preview.run.exit_status = RunConverter(dry_run, &collector);
  std::vector<MenuPreview>& walked = collector.Previews();
  const std::vector<std::string> printed =
      PrintedLines(dry_run.StandardOutput());
  bool rename_failed = false;
  if (preview.run.exit_status == kFailureStopStatus && collector.Stopped()) {
    preview.run.report = ReportLine(collector.Failure());
    if (!walked.empty()) {
      preview.run.stops_at = walked.back().name;
      const std::string legacy_copy_path =
          menu_directory + walked.back().legacy_copy;
      collector.Stop(collector.Failure(), dry_run.Refusal(legacy_copy_path));
    }
  } else if (preview.run.exit_status != kExitConverted && !printed.empty()) {
    preview.run.report = printed.back();
    rename_failed = collector.Outcome() == WalkOutcome::kRenameFailed &&
                    !walked.empty();
    if (rename_failed) preview.run.stops_at = walked.back().name;
  }
  collector.Finish();

  // The run takes the files in this order; those it does not read, it is
  // previewed apart from.
  std::vector<DirectoryEntry> listed;
  CollectEntries(disk, menu_directory + kLegacyMenuMask, kAttributeAnyEntry,
                 &listed);
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const std::string& name = listed[at].name;
    const bool walked_whole =
        at < walked.size() && !(rename_failed && at + 1 == walked.size());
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
        }
      }
    } else {
      file = PreviewMenuFile(disk, menu_directory + name);
      file.name = name;
      file.legacy_copy = LegacyCopyName(name);
    }
    file.state = told.state;
    if (rename_failed && at + 1 == walked.size() &&
        file.legacy_copy.size() <= syntax.max_name_length) {
      file.findings.push_back(
          Finding{0, true, "cannot_be_moved_aside",
                  "cannot be moved aside to " + Escaped(file.legacy_copy) +
                      ": the run stops here with \"" + preview.run.report +
                      "\""});
      file.converted.clear();
    }
    ConcludePreview(file);
    preview.files.push_back(std::move(file));
  }

  FindSharedLegacyCopies(preview, key, preview.findings);
  FindLongLegacyCopyNames(preview, syntax, preview.findings);
  FindLegacyCopies(disk, menu_directory, preview, key, preview.findings);
  FindFreeSpace(disk, menu_directory, preview, preview.findings);
  preview.recovery = PlanDirectoryRecovery(disk, menu_directory, listed,
                                           conversion_running);
  return preview;
}

}  // namespace menuconvert
