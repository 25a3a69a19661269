// The walk over the menu directory: every legacy menu file present at the
// start is moved aside to its legacy copy, read whole, and written anew under
// its own name in the converted layout.
#ifndef MENUCONVERT_APP_MENU_DIRECTORY_H_
#define MENUCONVERT_APP_MENU_DIRECTORY_H_

#include <functional>
#include <string>
#include <string_view>

#include "app/console.h"
#include "convert/assembly_observer.h"
#include "formats/io_failure.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "formats/read_observer.h"
#include "formats/write_observer.h"
#include "platform/platform.h"

namespace menuconvert {

enum class WalkOutcome {
  kCompleted,
  // A legacy menu file could not be moved aside; nothing after it was
  // touched, and the legacy copies were not cleaned up.
  kRenameFailed,
  // Another run holds the menu directory; nothing was touched.
  kLockedByAnotherRun,
  // Entries named like legacy copies were there before the run; nothing was
  // touched.
  kLegacyCopiesFound,
  // Menu files that begin as converted menus were there, and no legacy
  // copies; nothing was touched.
  kConvertedMenusFound,
  // The run is root's, and another user controls the menu directory or the
  // program's own file; nothing was touched.
  kOtherUsersControl,
  // A menu file could not be looked at, or two names of the listing name
  // one file for the system, and no legacy copies nor converted menus were
  // there; nothing was touched.
  kMenusInTheWay,
};

// Follows a walk for a reader that wants more than the converted files: the
// read, assembly and write reports of each file, and where the walk is. The
// converter passes none.
class WalkObserver : public ReadObserver,
                     public AssemblyObserver,
                     public WriteObserver {
 public:
  // Before `name` is announced; `legacy_copy_name` is bare too.
  virtual void OnMenuFile(const std::string& name,
                          const std::string& legacy_copy_name) = 0;
  // The walk has ended without the failure stop.
  virtual void OnWalkEnd(WalkOutcome outcome) = 0;
  // The failure stop, before its report is printed.
  virtual void OnStop(const IoFailure& failure) = 0;
};

// What the walk lists: its legacy menu files, and legacy copies; each mask
// is "*" and then the names' ending.
constexpr char kLegacyMenuMask[] = "*.mnu";
constexpr char kLegacyCopyMask[] = "*.oldmnu";
constexpr std::string_view kLegacyMenuEnding = kLegacyMenuMask + 1;
constexpr std::string_view kLegacyCopyEnding = kLegacyCopyMask + 1;

// The line that names a legacy menu file the walk cannot move aside.
constexpr char kRenameFailedLine[] = "Unable to rename menu file: ";

// The name a legacy menu file is moved aside to: its name up to the first
// dot, then ".oldmnu".
std::string LegacyCopyName(std::string_view name);

// The names of a listing, held in one block, each ended by a NUL (which no
// file name holds): a few bytes a name instead of a string object each.
class NameList : public EntrySink {
 public:
  void Take(std::string_view name, std::uint32_t) override {
    bytes_.append(name);
    bytes_.push_back('\0');
  }
  // The name at `*at`, moving `*at` to the next; false past the last.
  bool Next(std::size_t* at, std::string_view* name) const {
    if (*at >= bytes_.size()) return false;
    const std::size_t end = bytes_.find('\0', *at);
    *name = std::string_view(bytes_).substr(*at, end - *at);
    *at = end + 1;
    return true;
  }
  void Release() { std::string().swap(bytes_); }

 private:
  std::string bytes_;
};

// Converts the menus `names` of `menu_directory` (ending in its separator)
// in their order, as the walk does once nothing refuses it: announces
// each, moves it aside to its legacy copy (replacing a legacy copy of an
// earlier menu there) and writes it anew; then puts the converted files on
// stable storage, hands the console over and deletes every legacy copy
// ("*.oldmnu") of the directory. `before_each`, where given, is called with
// each name once it is announced, before its rename, and `before_cleanup`
// before the first delete; either may throw to end the walk there. `names`
// is released once the last menu is converted.
WalkOutcome ConvertListedMenus(
    Platform& platform, Console& console, const std::string& menu_directory,
    NameList& names, WalkObserver* observer = nullptr,
    const std::function<void(std::string_view)>& before_each = {},
    const std::function<void()>& before_cleanup = {});

// Locks `directory` and lists its "*.mnu" entries; unless root runs the
// walk where other users control the directory or the program
// `program_name` in it, or menus are in the way (RefuseMenusInTheWay),
// converts every entry in listing order (ConvertListedMenus). A failed file
// or listing operation raises IoFailure and ends the walk where it stands.
WalkOutcome ConvertMenuDirectory(Platform& platform, Console& console,
                                 const std::string& directory,
                                 std::string_view program_name,
                                 WalkObserver* observer = nullptr);

// One legacy menu file, from its legacy copy to its converted file; both
// `reader` and `writer` start closed and end closed. All reading comes
// before any writing, so a failed read or a bad number leaves the converted
// file empty. The converted file is flushed as far as `durability` says
// before it is closed.
void ConvertMenuFile(Platform& platform, LineReader& reader,
                     LineWriter& writer, ConversionRecord& record,
                     const std::string& legacy_copy_path,
                     const std::string& menu_file_path,
                     WalkObserver* observer = nullptr,
                     FileDurability durability = FileDurability::kStarted);

// The path up to and including its last separator; a path without one is
// returned whole.
std::string ExtractDirectory(std::string_view path, PathSyntax syntax);

// The path ending in the system's directory separator.
std::string AddTrailingSeparator(std::string_view path, PathSyntax syntax);

// The name up to its first dot.
std::string StripFromFirstDot(std::string_view name);

// Deletes every plain file of `directory` whose name matches `pattern`, as
// the listing finds it; directories are passed over, and a file that cannot
// be deleted is left. A failed listing raises IoFailure, after the deletes
// of what it listed before it failed.
void DeleteMatchingFiles(Platform& platform, const std::string& directory,
                         const std::string& pattern);

}  // namespace menuconvert

#endif  // MENUCONVERT_APP_MENU_DIRECTORY_H_
