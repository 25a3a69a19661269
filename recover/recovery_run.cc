#include "recover/recovery_run.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "check/dry_run_platform.h"
#include "check/menu_preview.h"
#include "check/recovery_plan.h"
#include "formats/io_failure.h"

namespace menuconvert {
namespace {

constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211u;
  }
  return hash;
}

// Raised when a file no longer holds what it held when the steps were
// chosen: every step after that would act on a stale plan.
struct ChangedFile {
  std::string name;
};

// Raised when the steps cannot be chosen; the lines that say why are
// printed already.
struct Refused {};

// What each file of the menu directory held when the steps were chosen,
// and what the steps taken since have made of it.
class SeenFiles {
 public:
  SeenFiles(Platform& platform, const std::string& directory)
      : platform_(platform), directory_(directory) {}

  // Reads `name` whole into `*bytes`. An entry that is not there reads as
  // absent, with `*present` false; false where it cannot be read.
  bool Read(const std::string& name, std::string* bytes, bool* present,
            IoError* error) {
    bytes->clear();
    *present = true;
    if (ReadStart(platform_, directory_ + name, kWholeFile, bytes, error)) {
      return true;
    }
    if (*error == kErrorFileNotFound || *error == kErrorPathNotFound) {
      *present = false;
      *error = kNoError;
      return true;
    }
    return false;
  }
  // Reads `name` and notes what it holds; false where it cannot be read.
  bool ReadAndNote(const std::string& name, std::string* bytes,
                   IoError* error) {
    bool present = false;
    if (!Read(name, bytes, &present, error)) return false;
    Note(name, present ? bytes : nullptr);
    return true;
  }
  // `bytes` null: the name bears no file.
  void Note(const std::string& name, const std::string* bytes) {
    Seen& seen = seen_[Key(name)];
    seen.present = bytes != nullptr;
    seen.ours = false;
    seen.size = bytes ? bytes->size() : 0;
    seen.hash = bytes ? HashOf(*bytes) : 0;
  }
  // The file at `name` is now what the steps wrote there.
  void NoteOurs(const std::string& name) { seen_[Key(name)].ours = true; }
  void NoteMoved(const std::string& from, const std::string& to) {
    Seen moved = seen_[Key(from)];
    seen_[Key(to)] = moved;
    seen_[Key(from)] = Seen{};
  }
  // Raises ChangedFile unless `name` holds just what was noted.
  void Check(const std::string& name) {
    const auto found = seen_.find(Key(name));
    if (found != seen_.end() && found->second.ours) return;
    std::string bytes;
    bool present = false;
    IoError error = kNoError;
    // A name never noted bore no file when the steps were chosen.
    const Seen expected = found == seen_.end() ? Seen{} : found->second;
    if (!Read(name, &bytes, &present, &error) ||
        present != expected.present ||
        (present && (bytes.size() != expected.size ||
                     HashOf(bytes) != expected.hash))) {
      throw ChangedFile{name};
    }
  }

 private:
  struct Seen {
    bool present = false;
    bool ours = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
  };
  std::string Key(const std::string& name) const {
    return NameKey(name, platform_.Syntax());
  }

  Platform& platform_;
  const std::string& directory_;
  std::unordered_map<std::string, Seen> seen_;
};

// The steps of one recovery, taken one by one, each announced as taken
// and each after a look at the files it touches.
class Steps {
 public:
  Steps(Platform& platform, Console& console, const std::string& directory,
        SeenFiles& seen, bool quiet)
      : platform_(platform),
        console_(console),
        directory_(directory),
        seen_(seen),
        quiet_(quiet) {}
  ~Steps() {
    if (opened_) platform_.CloseDirectory(handle_);
  }

  // Each step, as the operator is told what is left of it.
  void Plan(std::string step) { planned_.push_back(std::move(step)); }
  std::size_t Done() const { return done_; }
  std::size_t Planned() const { return planned_.size(); }
  std::vector<std::string> Left() const {
    return std::vector<std::string>(
        planned_.begin() + static_cast<std::ptrdiff_t>(
                               done_ < planned_.size() ? done_
                                                       : planned_.size()),
        planned_.end());
  }
  void CountDone() { ++done_; }
  // Whether any step may have changed the directory.
  bool Began() const { return began_; }
  void Begin() { began_ = true; }

  // Renames `copy` over `menu` in one step, replacing what bears it.
  void PutBack(const std::string& copy, const std::string& menu) {
    // Checked once the line is out: printing may wait on a full pipe or a
    // paused console, and a file may change meanwhile.
    Say("Putting back: " + console_.ShownName(menu) + " from " +
        console_.ShownName(copy));
    seen_.Check(copy);
    seen_.Check(menu);
    began_ = true;
    const IoError error =
        platform_.RenameReplacingIn(Handle(), copy, menu);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    seen_.NoteMoved(copy, menu);
    ++done_;
  }
  void Delete(const std::string& copy) {
    Say("Deleting: " + console_.ShownName(copy));
    seen_.Check(copy);
    began_ = true;
    platform_.SetAttributeBits(directory_ + copy, kAttributeArchive);
    const IoError error = platform_.RemoveFile(directory_ + copy);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    seen_.Note(copy, nullptr);
    ++done_;
  }
  // Writes `bytes`, the legacy menu of `source` in the backup, anew under
  // `menu`, with the owner and mode of the backup's file. The file is
  // created afresh, never opened where it is, and on stable storage before
  // the next step.
  void WriteFromBackup(const std::string& source, const std::string& menu,
                       const std::string& bytes) {
    Say("Writing from the backup: " + console_.ShownName(menu));
    seen_.Check(menu);
    began_ = true;
    const std::string path = directory_ + menu;
    bool present = false;
    std::string now;
    IoError error = kNoError;
    seen_.Read(menu, &now, &present, &error);
    if (present) {
      platform_.SetAttributeBits(path, kAttributeArchive);
      error = platform_.RemoveFile(path);
      if (error != kNoError) RaiseIoFailure(platform_, error);
    }
    FileHandle model = 0;
    error = platform_.OpenForReading(source, &model);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    FileHandle file = 0;
    error = platform_.CreateForWriting(path, &file);
    if (error != kNoError) {
      platform_.CloseFile(model);
      RaiseIoFailure(platform_, error);
    }
    error = platform_.CopyOwnerAndMode(model, file);
    platform_.CloseFile(model);
    for (std::size_t at = 0; error == kNoError && at < bytes.size();) {
      std::size_t written = 0;
      error = platform_.WriteBlock(file, bytes.data() + at, bytes.size() - at,
                                   &written);
      if (error == kNoError && written == 0) error = kErrorDiskFull;
      at += written;
    }
    if (error == kNoError) {
      error = platform_.FlushFile(file, FileDurability::kOnDisk);
    }
    platform_.CloseFile(file);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    seen_.Note(menu, &bytes);
    ++done_;
  }
  void Say(const std::string& line) {
    if (!quiet_) console_.WriteWholeLine(line);
  }

 private:
  DirectoryHandle Handle() {
    if (!opened_) {
      const IoError error = platform_.OpenDirectory(directory_, &handle_);
      if (error != kNoError) RaiseIoFailure(platform_, error);
      opened_ = true;
    }
    return handle_;
  }

  Platform& platform_;
  Console& console_;
  const std::string& directory_;
  SeenFiles& seen_;
  bool quiet_;
  std::vector<std::string> planned_;
  std::size_t done_ = 0;
  bool began_ = false;
  DirectoryHandle handle_ = 0;
  bool opened_ = false;
};

constexpr char kNeedsBackupLine[] =
    "Nothing was changed: give the copy of the menu directory taken before "
    "the run with --backup DIR";
constexpr char kNothingChangedLine[] = "Nothing was changed";

struct Listing {
  std::vector<DirectoryEntry> menus;   // in the run's order
  std::vector<DirectoryEntry> copies;  // plain files only
};

Listing ListDirectory(Platform& platform, const std::string& directory) {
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

// The menus `names` (each still legacy now) converted as the run converts
// them, in that order, then the clean-up.
void ConvertTheRest(Platform& platform, Console& console,
                    const std::string& directory, SeenFiles& seen,
                    Steps& steps,
                    const std::vector<std::string>& names) {
  NameList order;
  for (const std::string& name : names) order.Take(name, 0);
  std::string previous;
  // The menu before is converted now, its legacy menu in its copy.
  const auto previous_done = [&]() {
    if (previous.empty()) return;
    seen.NoteMoved(previous, LegacyCopyName(previous));
    seen.NoteOurs(previous);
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
  steps.CountDone();
}

// -- without a backup ----------------------------------------------------

int RecoverFromPlan(Platform& platform, Console& console,
                    const RecoveryRequest& request,
                    const std::string& directory, const Listing& listing,
                    SeenFiles& seen, Steps& steps) {
  // What each file holds is noted before the plan reads it, so that a
  // change while it reads is seen at the step.
  const auto shown = [&console](const std::string& name) {
    return console.ShownName(name);
  };
  std::string bytes;
  IoError error = kNoError;
  for (const DirectoryEntry& entry : listing.menus) {
    seen.ReadAndNote(entry.name, &bytes, &error);
  }
  for (const DirectoryEntry& entry : listing.copies) {
    seen.ReadAndNote(entry.name, &bytes, &error);
  }
  const RecoveryPlan plan = PlanDirectoryRecovery(
      platform, directory, listing.menus, false, /*read_every_menu=*/true);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : listing.menus) {
    names.push_back(entry.name);
  }
  const bool abort = request.verb == RecoveryVerb::kAbort;
  const RecoveryCourse course =
      abort ? AbortCourse(plan, names) : ContinueCourse(plan, names);
  if (!course.not_sure.empty() || !course.only_in_backup.empty()) {
    for (const RecoveryUncertain& uncertain : course.not_sure) {
      console.WriteWholeLine("Not sure of " + shown(uncertain.name) + ": " +
                             UncertainText(uncertain, shown));
    }
    for (const std::string& menu : course.only_in_backup) {
      console.WriteWholeLine("Only the backup holds the legacy menu of " +
                             shown(menu));
    }
    console.WriteWholeLine(kNeedsBackupLine);
    return kRecoveryRefused;
  }
  if (course.nothing_to_do) {
    steps.Say(abort ? "Nothing to do: no run has changed this directory"
                    : "Nothing to do: every menu is converted");
    return kRecoveryDone;
  }
  for (const RecoveryStep& step : course.put_back) {
    steps.Plan("put back " + shown(step.menu) + " from " + shown(step.copy));
  }
  if (!abort) PlanTheRest(steps, console, course.convert);
  if (!abort) {
    // The converted files of the stopped run reach the disk before any of
    // their copies is deleted.
    error = platform.FlushDirectory(directory);
    if (error != kNoError) RaiseIoFailure(platform, error);
  }
  for (const RecoveryStep& step : course.put_back) {
    steps.PutBack(step.copy, step.menu);
  }
  if (abort) {
    error = platform.FlushDirectory(directory);
    if (error != kNoError) RaiseIoFailure(platform, error);
    steps.Say("Done: the menu directory is as it was before the run");
    return kRecoveryDone;
  }
  ConvertTheRest(platform, console, directory, seen, steps, course.convert);
  steps.Say("Done: every menu is converted");
  return kRecoveryDone;
}

// -- with a backup ---------------------------------------------------------

struct BackupMenu {
  std::string name;    // bare, as the backup has it
  std::string legacy;  // its bytes
  // What the run writes for it; empty where its conversion stops.
  std::string converted;
  bool stops = false;
  // Where the backup's menu is a symbolic link: where it leads.
  std::string link;
  // What the menu directory holds under its name now.
  bool present = false;
  std::string now;
};

// Where the entry `name` of `directory` is a symbolic link, where it leads:
// a bare name for an entry of that directory; otherwise empty.
std::string LinkTarget(Platform& platform, const std::string& directory,
                       const std::string& name) {
  bool is_link = false;
  std::string target;
  if (platform.ReadSymbolicLink(directory + name, &is_link, &target) !=
          kNoError ||
      !is_link) {
    return std::string();
  }
  if (target.compare(0, directory.size(), directory) == 0) {
    target.erase(0, directory.size());
  }
  return target.empty() ? std::string(1, '.') : target;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0 &&
         start.size() <= text.size();
}

int RecoverWithBackup(Platform& platform, Console& console,
                      const RecoveryRequest& request,
                      const std::string& directory, const Listing& listing,
                      SeenFiles& seen, Steps& steps) {
  const auto shown = [&console](const std::string& name) {
    return console.ShownName(name);
  };
  const PathSyntax syntax = platform.Syntax();
  const auto key = [syntax](const std::string& name) {
    return NameKey(name, syntax);
  };
  const std::string backup = AddTrailingSeparator(request.backup, syntax);
  std::string backup_identity;
  std::string menu_identity;
  if (platform.DirectoryIdentity(backup, &backup_identity) == kNoError &&
      platform.DirectoryIdentity(directory, &menu_identity) == kNoError &&
      backup_identity == menu_identity) {
    console.WriteWholeLine("The backup is the menu directory itself");
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }
  std::vector<DirectoryEntry> entries;
  IoError error = CollectEntries(platform, backup + kLegacyMenuMask,
                                 kAttributeAnyEntry, &entries);
  if (error != kNoError) {
    console.WriteWholeLine("Cannot list the backup: " + UnreadableReason(error));
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }

  std::vector<std::string> misfits;
  std::vector<BackupMenu> menus;
  std::unordered_map<std::string, std::size_t> menu_of;
  for (const DirectoryEntry& entry : entries) {
    if ((entry.attributes & kAttributeDirectory) != 0) continue;
    BackupMenu menu;
    menu.name = entry.name;
    if (!ReadStart(platform, backup + entry.name, kWholeFile, &menu.legacy,
                   &error)) {
      misfits.push_back("Cannot read the backup's " + shown(entry.name) +
                        ": " + UnreadableReason(error));
      continue;
    }
    const MenuPreview preview = PreviewMenuFile(platform, backup + entry.name);
    menu.stops = preview.status >= kWouldStop;
    menu.link = LinkTarget(platform, backup, entry.name);
    if (!menu.stops) menu.converted = preview.converted;
    menu_of[key(menu.name)] = menus.size();
    menus.push_back(std::move(menu));
  }

  std::string bytes;
  for (const DirectoryEntry& entry : listing.menus) {
    if (!seen.ReadAndNote(entry.name, &bytes, &error)) {
      misfits.push_back("Not sure of " + shown(entry.name) +
                        ": it cannot be read (" + UnreadableReason(error) +
                        ")");
      continue;
    }
    const auto found = menu_of.find(key(entry.name));
    if (found == menu_of.end()) {
      misfits.push_back("Does not fit the backup: " + shown(entry.name) +
                        ": the backup has no menu of that name");
      continue;
    }
    BackupMenu& menu = menus[found->second];
    // A run leaves a menu legacy, converted or cut short; a recovery cut
    // short leaves the start of its legacy bytes.
    if (!StartsWith(menu.legacy, bytes) &&
        !StartsWith(menu.converted, bytes)) {
      misfits.push_back("Does not fit the backup: " + shown(entry.name) +
                        ": it holds neither the backup's legacy menu nor "
                        "what the run writes for it");
      continue;
    }
    menu.present = true;
    menu.now = bytes;
  }
  std::vector<std::string> copies;
  std::vector<std::string> copy_bytes;
  // A copy that is a symbolic link is the link a menu of the backup is:
  // the run moved the link aside. What it leads to now is another matter.
  std::vector<std::string> copy_links;
  for (const DirectoryEntry& entry : listing.copies) {
    const std::string link = LinkTarget(platform, directory, entry.name);
    if (!seen.ReadAndNote(entry.name, &bytes, &error) && link.empty()) {
      misfits.push_back("Not sure of " + shown(entry.name) +
                        ": it cannot be read (" + UnreadableReason(error) +
                        ")");
      continue;
    }
    if (!link.empty()) bytes.clear();
    bool fits = false;
    for (const BackupMenu& menu : menus) {
      fits |= key(LegacyCopyName(menu.name)) == key(entry.name) &&
              menu.link == link && (!link.empty() || menu.legacy == bytes);
    }
    if (!fits) {
      misfits.push_back(
          "Does not fit the backup: " + shown(entry.name) +
          (link.empty() ? ": it holds the legacy menu of no menu of the "
                          "backup with that copy name"
                        : ": it is a symbolic link that no menu of the "
                          "backup with that copy name is"));
      continue;
    }
    copies.push_back(entry.name);
    copy_bytes.push_back(bytes);
    copy_links.push_back(link);
  }
  if (!misfits.empty()) {
    for (const std::string& line : misfits) console.WriteWholeLine(line);
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }

  const bool abort = request.verb == RecoveryVerb::kAbort;
  std::vector<const BackupMenu*> restore;
  // The menus the run had not finished: those it took first, in the order
  // of the backup, then the legacy ones in the directory's order.
  std::vector<std::string> convert;
  std::vector<bool> converting(menus.size(), false);
  for (std::size_t at = 0; at < menus.size(); ++at) {
    const BackupMenu& menu = menus[at];
    const bool done = !abort && menu.present && !menu.stops &&
                      menu.now == menu.converted;
    if (done) continue;
    const bool taken = !menu.present || menu.now != menu.legacy;
    if (taken) restore.push_back(&menu);
    if (!abort && taken) convert.push_back(menu.name);
    converting[at] = !abort && !taken;
  }
  for (const DirectoryEntry& entry : listing.menus) {
    const auto found = menu_of.find(key(entry.name));
    if (found != menu_of.end() && converting[found->second]) {
      convert.push_back(menus[found->second].name);
    }
  }
  if (restore.empty() && convert.empty() && copies.empty()) {
    steps.Say(abort ? "Nothing to do: no run has changed this directory"
                    : "Nothing to do: every menu is converted");
    return kRecoveryDone;
  }

  std::vector<bool> used(copies.size(), false);
  std::vector<std::size_t> source(restore.size(), copies.size());
  for (std::size_t at = 0; at < restore.size(); ++at) {
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      const bool holds = restore[at]->link.empty()
                             ? copy_links[copy].empty() &&
                                   copy_bytes[copy] == restore[at]->legacy
                             : copy_links[copy] == restore[at]->link;
      if (!used[copy] && holds &&
          key(LegacyCopyName(restore[at]->name)) == key(copies[copy])) {
        used[copy] = true;
        source[at] = copy;
        break;
      }
    }
  }
  for (std::size_t at = 0; at < restore.size(); ++at) {
    steps.Plan(source[at] < copies.size()
                   ? "put back " + shown(restore[at]->name) + " from " +
                         shown(copies[source[at]])
                   : "write " + shown(restore[at]->name) + " from the backup");
  }
  if (abort) {
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      if (!used[copy]) steps.Plan("delete " + shown(copies[copy]));
    }
  } else {
    PlanTheRest(steps, console, convert);
  }
  if (!abort) {
    // The converted files of the stopped run reach the disk before any of
    // their copies is deleted.
    error = platform.FlushDirectory(directory);
    if (error != kNoError) RaiseIoFailure(platform, error);
  }
  for (std::size_t at = 0; at < restore.size(); ++at) {
    if (source[at] < copies.size()) {
      steps.PutBack(copies[source[at]], restore[at]->name);
    } else {
      steps.WriteFromBackup(backup + restore[at]->name, restore[at]->name,
                            restore[at]->legacy);
    }
  }
  if (!abort) {
    ConvertTheRest(platform, console, directory, seen, steps, convert);
    steps.Say("Done: every menu is converted");
    return kRecoveryDone;
  }
  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    if (!used[copy]) steps.Delete(copies[copy]);
  }
  error = platform.FlushDirectory(directory);
  if (error != kNoError) RaiseIoFailure(platform, error);
  steps.Say("Done: the menu directory is as it was before the run");
  return kRecoveryDone;
}

}  // namespace

int RecoverMenuDirectory(Platform& platform, Console& console,
                         const RecoveryRequest& request) {
  const std::string directory =
      AddTrailingSeparator(request.menu_directory, platform.Syntax());
  SeenFiles seen(platform, directory);
  Steps steps(platform, console, directory, seen, request.quiet);
  const auto stopped = [&]() {
    if (!steps.Began()) {
      console.WriteWholeLine(kNothingChangedLine);
      return kRecoveryRefused;
    }
    console.WriteWholeLine("Stopped after " + std::to_string(steps.Done()) +
                      " of " + std::to_string(steps.Planned()) +
                      " steps: mend what the lines above name, then run "
                      "menuconvert-recover again");
    for (const std::string& step : steps.Left()) {
      console.WriteWholeLine("Left to do: " + step);
    }
    return kFailureStopStatus;
  };
  try {
    const IoError lock_error = platform.LockDirectory(directory);
    if (lock_error == kErrorLockedByAnotherProcess) {
      console.WriteWholeLine("A conversion is running in this menu directory");
      return kRecoveryLocked;
    }
    if (lock_error != kNoError) RaiseIoFailure(platform, lock_error);
    std::vector<OtherUsersControl> others;
    const IoError control_error = platform.FindOtherUsersControl(
        directory, platform.ProgramPath(), &others);
    if (control_error != kNoError) RaiseIoFailure(platform, control_error);
    if (!others.empty()) {
      std::string command = "menuconvert-recover ";
      command += request.verb == RecoveryVerb::kAbort ? "--abort" : "--continue";
      if (!request.backup.empty()) {
        command += " --backup " + console.ShownName(request.backup);
      }
      command += " " + console.ShownName(request.menu_directory);
      RefuseOtherUsersControl(console, others, command, kNothingChangedLine);
      return kRecoveryRefused;
    }
    const Listing listing = ListDirectory(platform, directory);
    // As for the run: one of two such names would empty the other.
    {
      std::vector<std::string_view> names;
      for (const DirectoryEntry& entry : listing.menus) {
        names.push_back(entry.name);
      }
      const auto pairs = NamesEqualButForCase(platform, names);
      if (!pairs.empty()) {
        for (const auto& [first, second] : pairs) {
          console.WriteWholeLine(kNamesEqualLine +
                                 console.ShownName(names[first]) + " and " +
                                 console.ShownName(names[second]));
        }
        console.WriteWholeLine(kNothingChangedLine);
        return kRecoveryRefused;
      }
    }
    return request.backup.empty()
               ? RecoverFromPlan(platform, console, request, directory,
                                 listing, seen, steps)
               : RecoverWithBackup(platform, console, request, directory,
                                   listing, seen, steps);
  } catch (const ChangedFile& changed) {
    console.WriteWholeLine("Changed since it was read: " +
                      console.ShownName(changed.name));
    return stopped();
  } catch (const IoFailure& failure) {
    WriteFailureReport(console, failure);
    return stopped();
  }
}

}  // namespace menuconvert
