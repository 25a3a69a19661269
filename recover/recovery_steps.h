// The parts of a recovery: what each file held when its steps were
// chosen, and the steps themselves, each announced, each after a look at
// the files it touches; both ways of choosing them.
#ifndef MENUCONVERT_RECOVER_RECOVERY_STEPS_H_
#define MENUCONVERT_RECOVER_RECOVERY_STEPS_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/console.h"
#include "check/dry_run_platform.h"
#include "check/menu_preview.h"
#include "formats/io_failure.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"
#include "recover/recovery_run.h"

namespace menuconvert {

inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// The new file a menu is written into before it is renamed over the menu;
// named like no menu and no legacy copy, so that neither the run nor the
// preview takes it for one.
inline constexpr char kTemporaryName[] = "menuconvert-recover.tmp";

std::uint64_t HashOf(std::string_view bytes);

// Raised when a file no longer holds what it held when the steps were
// chosen: every step after that would act on a stale plan.
struct ChangedFile {
  std::string name;
};

// What each file of the menu directory held when the steps were chosen,
// and what the steps taken since have made of it.
class SeenFiles {
 public:
  SeenFiles(PreviewPlatform& platform, const std::string& directory)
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
    const bool read = Read(name, bytes, &present, error);
    if (read) Note(name, present ? bytes : nullptr);
    else Note(name, nullptr);
    return read;
  }
  // `bytes` null: the name bears no file. A symbolic link is noted as the
  // link, not as what it leads to, which the steps themselves may change.
  void Note(const std::string& name, const std::string* bytes) {
    Seen& seen = seen_[Key(name)];
    seen = Seen{};
    seen.present = bytes != nullptr;
    std::string target;
    // A link that leads nowhere is still there.
    if (LinkOf(name, &target)) {
      seen.present = true;
      seen.link = true;
      seen.hash = HashOf(target);
    } else if (seen.present) {
      seen.size = bytes->size();
      seen.hash = HashOf(*bytes);
    }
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
    // A name never noted bore no file when the steps were chosen.
    const Seen expected = found == seen_.end() ? Seen{} : found->second;
    std::string target;
    const bool link = LinkOf(name, &target);
    if (link != expected.link) throw ChangedFile{name};
    if (link) {
      if (HashOf(target) != expected.hash) throw ChangedFile{name};
      return;
    }
    std::string bytes;
    bool present = false;
    IoError error = kNoError;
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
    bool link = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
  };
  bool LinkOf(const std::string& name, std::string* target) {
    bool is_link = false;
    return platform_.ReadSymbolicLink(directory_ + name, &is_link, target) ==
               kNoError &&
           is_link;
  }
  std::string Key(const std::string& name) const {
    return NameKey(name, platform_.Syntax());
  }

  PreviewPlatform& platform_;
  const std::string& directory_;
  std::unordered_map<std::string, Seen> seen_;
};

// The steps of one recovery, taken one by one, each announced as taken
// and each after a look at the files it touches.
class Steps {
 public:
  Steps(PreviewPlatform& platform, Console& console,
        const std::string& directory, SeenFiles& seen, bool quiet)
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
  // Before the first step: the new file of a menu that a recovery cut
  // short left behind goes.
  void Begin() {
    if (!began_) platform_.RemoveFileIn(Handle(), kTemporaryName);
    began_ = true;
  }

  // Renames `copy` over `menu` in one step, replacing what bears it.
  void PutBack(const std::string& copy, const std::string& menu) {
    // Checked once the line is out: printing may wait on a full pipe or a
    // paused console, and a file may change meanwhile.
    Say("Putting back: " + console_.ShownName(menu) + " from " +
        console_.ShownName(copy));
    seen_.Check(copy);
    seen_.Check(menu);
    Begin();
    const IoError error =
        platform_.RenameReplacingIn(Handle(), copy, menu);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    seen_.NoteMoved(copy, menu);
    ++done_;
  }
  void Delete(const std::string& copy) {
    Say("Deleting: " + console_.ShownName(copy));
    seen_.Check(copy);
    Begin();
    platform_.SetAttributeBits(directory_ + copy, kAttributeArchive);
    const IoError error = platform_.RemoveFile(directory_ + copy);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    seen_.Note(copy, nullptr);
    ++done_;
  }
  // Writes `bytes` anew under `menu`, with the owner and mode of the file
  // at `model` (the backup's): into a new file of its own name first, put on
  // stable storage and then renamed over the menu in one step, so that a
  // stop anywhere leaves the menu as it was or as it is meant to be. What
  // bore the name is replaced, never written through.
  void WriteFromBackup(const std::string& line, const std::string& model_path,
                       const std::string& menu, const std::string& bytes) {
    Say(line);
    seen_.Check(menu);
    Begin();
    const DirectoryHandle directory = Handle();
    FileHandle model = 0;
    IoError error = platform_.OpenForReading(model_path, &model);
    if (error != kNoError) RaiseIoFailure(platform_, error);
    FileHandle file = 0;
    error = platform_.CreateNewFileIn(directory, kTemporaryName, &file);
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
    if (error == kNoError) {
      error = platform_.RenameReplacingIn(directory, kTemporaryName, menu);
    }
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

  PreviewPlatform& platform_;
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

inline constexpr char kNeedsBackupLine[] =
    "Nothing was changed: give the copy of the menu directory taken before "
    "the run with --backup DIR";
inline constexpr char kNothingChangedLine[] = "Nothing was changed";

struct Listing {
  std::vector<DirectoryEntry> menus;   // in the run's order
  std::vector<DirectoryEntry> copies;  // plain files only
};

// The "*.mnu" entries of `directory` in the run's order, and its legacy
// copies that are plain files.
Listing ListDirectory(PreviewPlatform& platform, const std::string& directory);

// The steps left of converting `names`: each, then the clean-up.
void PlanTheRest(Steps& steps, const Console& console,
                 const std::vector<std::string>& names);

// The menus `names` (each still legacy now) converted as the run converts
// them, in that order, then the clean-up.
void ConvertTheRest(PreviewPlatform& platform, Console& console,
                    const std::string& directory, SeenFiles& seen, Steps& steps,
                    const std::vector<std::string>& names);

// The recovery by the plan of menuconvert-check, where it is sure.
int RecoverFromPlan(PreviewPlatform& platform, Console& console,
                    const RecoveryRequest& request,
                    const std::string& directory, const Listing& listing,
                    SeenFiles& seen, Steps& steps);

// The recovery by the backup, once it is found to fit.
int RecoverWithBackup(PreviewPlatform& platform, Console& console,
                      const RecoveryRequest& request,
                      const std::string& directory, const Listing& listing,
                      SeenFiles& seen, Steps& steps);

}  // namespace menuconvert

#endif  // MENUCONVERT_RECOVER_RECOVERY_STEPS_H_
