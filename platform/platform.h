// The converter's one boundary to the operating system: every call its run
// makes, and no other.
//
// The preview runs the converter's own walk on a Platform of its own, the
// dry run (check/dry_run_platform.h), which keeps every change in memory:
// whatever a call here promises, the dry run keeps too, or the preview
// foretells a different run. In tests FakePlatform (an in-memory directory
// that can fail any chosen call) stands in for the system. The native
// implementation is chosen by the build: env_posix.cc or env_windows.cc.
// What the preview and the recovery ask beyond the run's own calls is
// PreviewPlatform (platform/preview_platform.h).
//
// Every call that can fail returns an I/O error number, 0 meaning success.
// The numbers are the converter's own (2 file not found, 3 invalid filename,
// 4 too many open files, 5 access denied, 6 invalid file handle, 101 disk
// full, 150..162 device faults, ...); each implementation maps its system's
// error codes to them in one place.
#ifndef MENUCONVERT_PLATFORM_PLATFORM_H_
#define MENUCONVERT_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace menuconvert {

using IoError = int;
constexpr IoError kNoError = 0;
// A name that names nothing: no such file, or no such directory on its path
// (a name too long for the system is reported the same way).
constexpr IoError kErrorFileNotFound = 2;
constexpr IoError kErrorPathNotFound = 3;
constexpr IoError kErrorTooManyOpenFiles = 4;
// Refused: by permissions, by another process holding the entry, or because
// the entry is in the way.
constexpr IoError kErrorAccessDenied = 5;
constexpr IoError kErrorInvalidHandle = 6;
constexpr IoError kErrorReadPastEnd = 100;
constexpr IoError kErrorDiskFull = 101;
constexpr IoError kErrorFileNotAssigned = 102;
// The numbers the converter gives itself when a text file is used in the
// wrong state, and for a word that is no number.
constexpr IoError kErrorFileNotOpen = 103;
constexpr IoError kErrorFileNotOpenForInput = 104;
constexpr IoError kErrorFileNotOpenForOutput = 105;
constexpr IoError kErrorInvalidInput = 106;
// Device faults run from 150 (a write-protected medium) to 162 (a general
// failure of the device).
constexpr IoError kErrorWriteProtected = 150;
constexpr IoError kErrorReadFault = 161;
constexpr IoError kErrorDeviceFailure = 162;
// LockDirectory's answer when another process holds the lock. No system error
// maps to it, so no failure report ever shows it.
constexpr IoError kErrorLockedByAnotherProcess = -1;
// OpenForFirstLook's and PreviewPlatform::OpenForSharedReading's answer for
// a directory, a FIFO, a device or any other entry that is not a regular
// file. No system error maps to it either.
constexpr IoError kErrorNotRegularFile = -2;
// RenameNoReplace's and PreviewPlatform::CreateNewFileIn's answer when an entry
// already bears the target name, so that a caller can tell an entry in the way
// from a call refused for any other reason. Outside those calls the same system
// error maps to kErrorAccessDenied (CreateForWriting's answer to a name
// that is taken).
constexpr IoError kErrorTargetExists = -3;

// The message the failure report gives an error number, or nullptr for a
// number it has none for. The one table of them, for the converter's report
// and for the preview's prediction of it.
inline const char* IoErrorMessage(IoError number) {
  struct Message {
    IoError number;
    const char* text;
  };
  static constexpr Message kMessages[] = {
      {kErrorFileNotFound, "File not found"},
      {kErrorPathNotFound, "Invalid filename"},
      {kErrorTooManyOpenFiles, "Too many open files"},
      {kErrorAccessDenied, "Access denied"},
      {kErrorInvalidHandle, "Invalid file handle"},
      {kErrorReadPastEnd, "Read past end of file"},
      {kErrorDiskFull, "Disk Full"},
      {kErrorFileNotAssigned, "File not assigned"},
      {kErrorFileNotOpen, "File not open"},
      {kErrorFileNotOpenForOutput, "File not open for output"},
      {kErrorInvalidInput, "Invalid input"},
  };
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return nullptr;
}

// Attribute bits of a directory entry, as the legacy listing knows them.
constexpr std::uint32_t kAttributeReadOnly = 1;
constexpr std::uint32_t kAttributeHidden = 2;
constexpr std::uint32_t kAttributeSystem = 4;
constexpr std::uint32_t kAttributeVolumeLabel = 8;
constexpr std::uint32_t kAttributeDirectory = 16;
constexpr std::uint32_t kAttributeArchive = 32;
// Asks a listing for every kind of entry: plain files of any attributes and
// directories alike.
constexpr std::uint32_t kAttributeAnyEntry = 63;

struct DirectoryEntry {
  std::string name;  // bare name, without the directory
  std::uint32_t attributes = 0;
};

// Takes a listing entry by entry, while the listing is still being read, so
// that a caller can act on each entry (delete it, say) without holding the
// whole listing.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // `name` is the bare name, valid during the call only.
  virtual void Take(std::string_view name, std::uint32_t attributes) = 0;
};

// A sink that keeps every entry it takes, appended to `entries`.
class EntryCollector : public EntrySink {
 public:
  explicit EntryCollector(std::vector<DirectoryEntry>* entries)
      : entries_(entries) {}
  void Take(std::string_view name, std::uint32_t attributes) override {
    entries_->push_back(DirectoryEntry{std::string(name), attributes});
  }

 private:
  std::vector<DirectoryEntry>* entries_;
};

// How paths are spelled on this system.
struct PathSyntax {
  // Characters that separate directories in a path ("/" on POSIX, "\\/" on
  // Windows).
  std::string_view separators;
  // The separator that ends a directory path when one is appended.
  char directory_end = '/';
  // True when the file system takes two names that differ only in letter
  // case for one name.
  bool names_ignore_case = false;
  // The longest bare name an entry can bear, in bytes.
  std::size_t max_name_length = 255;
};

// Someone besides root who can change a place a run as root works in: its
// owner, when that is another user, or a group or every user, when they may
// write to it. While root works there, such a user can swap any name of it
// for a link to a file of root's.
struct OtherUsersControl {
  enum class Who { kOwner, kGroup, kEveryUser };
  enum class Over { kMenuDirectory, kProgramFile };
  Who who = Who::kOwner;
  Over over = Over::kMenuDirectory;
  // The owner's user number (kOwner) or the group's number (kGroup).
  std::uint32_t id = 0;
  // The user's or group's name where the system has one for `id`, else "".
  std::string name;
  // The group of the place, so that a run can be started as its owner
  // where the owner has no name.
  std::uint32_t group_id = 0;
};

// How the user's console shows the bytes above 126 of what a program prints.
enum class ConsoleCharacters {
  kAscii,     // as nothing sure: only 32 to 126 show as themselves
  kUtf8,      // as UTF-8: a well-formed sequence shows as its character
  kCodePage,  // in the console's code page, the one NameForConsole writes in
};

// How far FlushFile puts a written file on stable storage.
enum class FileDurability { kStarted, kOnDisk };

// An open file. The value means something only to the Platform that made it.
using FileHandle = std::intptr_t;

class Platform {
 public:
  virtual ~Platform() = default;

  // Full path of the running executable, or "" when the system cannot tell
  // it. Never a guess: no working directory, no root in its place.
  virtual std::string ProgramPath() = 0;

  virtual PathSyntax Syntax() const = 0;

  // True when standard output is a character device (a console), on which
  // every line is handed over as soon as it ends.
  virtual bool IsStandardOutputCharacterDevice() = 0;

  // Writes all `count` bytes to standard output, or fails. A closed pipe is a
  // failure, never a reason for the process to be killed.
  virtual IoError WriteStandardOutput(const char* bytes, std::size_t count) = 0;

  // Lists the entries that match `mask` (a directory path followed by a
  // wildcard pattern of "*" and "?", or a bare pattern for the working
  // directory) and whose attributes fit `attribute_mask`, handing each to
  // `sink` as it is read, in the system's order and without sorting; "." and
  // ".." never match. On failure, `sink` has taken what was listed before it.
  // Finding no match is not a failure. On every system alike
  // (platform/listing_rule.h), the pattern is matched against each entry's
  // own long name, letter case ignored for A to Z only, and never against a
  // short name the system made up for it. The sink may delete the entry it
  // was given; an entry made during the listing may or may not be listed.
  // Where files have no attribute bits (POSIX), an entry carries the
  // directory bit, or the archive bit for anything else, and the hidden bit
  // for a name that starts with a dot.
  virtual IoError ListEntries(const std::string& mask,
                              std::uint32_t attribute_mask,
                              EntrySink& sink) = 0;

  // Renames a file or directory. Never replaces an existing entry: fails with
  // kErrorTargetExists when `target` exists.
  virtual IoError RenameNoReplace(const std::string& source,
                                  const std::string& target) = 0;

  // Sets the attribute bits of a file, where the system has them.
  virtual IoError SetAttributeBits(const std::string& path,
                                   std::uint32_t attributes) = 0;

  // Deletes a file (never a directory).
  virtual IoError RemoveFile(const std::string& path) = 0;

  // Opens an existing file for reading only, with no sharing: while it is
  // held, no other process can open it, and a file held by another process
  // cannot be opened (5). Anything but a regular file, once symbolic links
  // are followed (a directory, a named pipe, a socket, a device), is refused
  // (5): told by its type before anything opens it, so that no device is
  // opened (only one swapped in between that look and the open is, and is
  // then refused; on Windows the type is the attributes the system gives,
  // and Wine gives a device none), and the call never waits for one.
  virtual IoError OpenForReading(const std::string& path,
                                 FileHandle* file) = 0;

  // Opens an existing regular file for a first look at its start, before
  // the run touches anything: reading only, sharing it with every other
  // reader, writer and delete, so that it never keeps another program out;
  // it takes no lock and looks up none, and never waits. Fails with
  // kErrorNotRegularFile for anything that is not a regular file (a symbolic
  // link that leads to none, or to no entry at all, too), and, where
  // files are held with share modes (Windows), with
  // kErrorLockedByAnotherProcess when another program holds the file without
  // letting it be read. Reads with ReadBlock, ends with CloseFile.
  virtual IoError OpenForFirstLook(const std::string& path,
                                   FileHandle* file) = 0;

  // Creates a new, empty regular file with ordinary attributes and opens it
  // for writing only, with no sharing. Never opens what is there already:
  // when any entry bears the name (a file, a directory, a symbolic link,
  // whether or not it leads anywhere) it fails with 5, access denied, and
  // touches nothing, so that the file written is only ever one this call
  // made and nothing is written through a link. The converter creates a
  // menu's name an instant after it moved the menu aside: whatever bears the
  // name by then was put there by someone else.
  virtual IoError CreateForWriting(const std::string& path,
                                   FileHandle* file) = 0;

  // Reads up to `capacity` bytes in one system call; `*count` is 0 at the end
  // of the data (also when the writing end of a pipe has been closed).
  virtual IoError ReadBlock(FileHandle file, char* buffer,
                            std::size_t capacity, std::size_t* count) = 0;

  // Writes `count` bytes in one system call; `*written` tells how many the
  // system took, which may be fewer.
  virtual IoError WriteBlock(FileHandle file, const char* bytes,
                             std::size_t count, std::size_t* written) = 0;

  // Closes a file. The system's answer is not looked at.
  virtual void CloseFile(FileHandle file) = 0;

  // Gives `file`, just made by CreateForWriting, the owner, group and
  // permission bits of `model`, a file of OpenForReading, with the owner's
  // read and write bits added, on a system whose files have them; both are
  // reached by their handles alone, never by a name. An owner or
  // group the process may not give is left as it is; the group is given even
  // where the owner may not be. Systems without them keep the default, which
  // does nothing.
  virtual IoError CopyOwnerAndMode(FileHandle /*model*/, FileHandle /*file*/) {
    return kNoError;
  }

  // Takes an exclusive lock on the directory `directory` (a path ending in
  // the directory separator) for the rest of the process; the system
  // releases it when the process ends, however it ends. Never waits:
  // kErrorLockedByAnotherProcess when another process holds it, any other
  // error when the lock could not be tried. Leaves no file behind. Where the
  // system can, every later call on `directory` or on an entry of it (a path
  // of `directory` followed by a bare name) reaches the directory locked
  // here even after it was moved or renamed; where it cannot (Windows), such
  // a call fails with the error it meets at the old path.
  virtual IoError LockDirectory(const std::string& directory) = 0;

  // Appends to `found` everyone besides root who controls `directory` (a
  // path ending in the directory separator) or the file `program` in it,
  // when this process runs as root; appends nothing for any other user, and
  // nothing for a `program` that is not there. The directory is the one
  // LockDirectory holds where it holds it. Changes nothing, takes no lock.
  // Systems without such owners (Windows) keep the default.
  virtual IoError FindOtherUsersControl(
      const std::string& /*directory*/, const std::string& /*program*/,
      std::vector<OtherUsersControl>* /*found*/) {
    return kNoError;
  }

  // Puts on stable storage what has been written to `file`, a file of
  // CreateForWriting, just before it is closed. kStarted only starts it: a
  // platform whose FlushDirectory makes every written file durable at once
  // may do nothing. kOnDisk returns once the file's bytes and size are on
  // stable storage, for a file that must outlive a power cut before
  // FlushDirectory comes.
  virtual IoError FlushFile(FileHandle file, FileDurability durability) = 0;

  // Returns once every file this process wrote in `directory` (a path ending
  // in the directory separator) and the directory's own entries (the names
  // it created and renamed) are on stable storage.
  virtual IoError FlushDirectory(const std::string& directory) = 0;

  // The bytes that show `name`, a name as ListEntries gives it, on standard
  // output. Control bytes are passed through; the console masks them.
  virtual std::string NameForConsole(std::string_view name) const = 0;

  // How the user's console shows the bytes of NameForConsole. On POSIX as
  // UTF-8 when the locale's character set is UTF-8 (the first of LC_ALL,
  // LC_CTYPE and LANG that is set and not empty names it, as "C.UTF-8" or
  // "de_DE.utf8" do), else as ASCII; on Windows as UTF-8 where the
  // console's output code page is UTF-8, else in its code page. Output
  // that goes to no console never depends on it.
  virtual ConsoleCharacters ConsoleCharacterSet() const = 0;

  // The form under which the file system finds an entry by `name`, a name
  // as ListEntries gives it: two names of one form name one entry where the
  // system ignores letter case in names (Windows, which folds them by its
  // own table of upper case letters). Asked only when Syntax() says names
  // ignore case; the default is the name itself.
  virtual std::string NameCaseKey(std::string_view name) const {
    return std::string(name);
  }

  // The key-list test: true when the two keys are equal with letter case
  // ignored, by the system's text comparison for the user's locale.
  virtual bool KeysEqualIgnoringCase(std::string_view a,
                                     std::string_view b) const = 0;
  // True when KeysEqualIgnoringCase is exactly: equal lengths, and equal
  // bytes once A to Z are folded to a to z. Then a caller may look keys up
  // by their folded bytes instead of asking for every pair.
  virtual bool KeysFoldAsciiLettersOnly() const { return false; }

  // Where a failure happened: `return_address` (a return address into the
  // failing place) and the return addresses of every calling level above it,
  // innermost first, each relative to the program's load address so that the
  // same build always gives the same numbers.
  virtual std::vector<std::uint32_t> CodeAddressesFrom(
      const void* return_address) = 0;
};

// Forwards every call to another Platform, so that a stand-in (the dry run,
// a test double) overrides just the calls it changes.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  std::string ProgramPath() override { return target_.ProgramPath(); }
  PathSyntax Syntax() const override { return target_.Syntax(); }
  bool IsStandardOutputCharacterDevice() override {
    return target_.IsStandardOutputCharacterDevice();
  }
  IoError WriteStandardOutput(const char* bytes, std::size_t count) override {
    return target_.WriteStandardOutput(bytes, count);
  }
  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override {
    return target_.ListEntries(mask, attribute_mask, sink);
  }
  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    return target_.RenameNoReplace(source, target);
  }
  IoError SetAttributeBits(const std::string& path,
                           std::uint32_t attributes) override {
    return target_.SetAttributeBits(path, attributes);
  }
  IoError RemoveFile(const std::string& path) override {
    return target_.RemoveFile(path);
  }
  IoError OpenForReading(const std::string& path, FileHandle* file) override {
    return target_.OpenForReading(path, file);
  }
  IoError OpenForFirstLook(const std::string& path,
                           FileHandle* file) override {
    return target_.OpenForFirstLook(path, file);
  }
  IoError CreateForWriting(const std::string& path,
                           FileHandle* file) override {
    return target_.CreateForWriting(path, file);
  }
  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override {
    return target_.ReadBlock(file, buffer, capacity, count);
  }
  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override {
    return target_.WriteBlock(file, bytes, count, written);
  }
  void CloseFile(FileHandle file) override { target_.CloseFile(file); }
  IoError CopyOwnerAndMode(FileHandle model, FileHandle file) override {
    return target_.CopyOwnerAndMode(model, file);
  }
  IoError LockDirectory(const std::string& directory) override {
    return target_.LockDirectory(directory);
  }
  IoError FindOtherUsersControl(
      const std::string& directory, const std::string& program,
      std::vector<OtherUsersControl>* found) override {
    return target_.FindOtherUsersControl(directory, program, found);
  }
  IoError FlushFile(FileHandle file, FileDurability durability) override {
    return target_.FlushFile(file, durability);
  }
  IoError FlushDirectory(const std::string& directory) override {
    return target_.FlushDirectory(directory);
  }
  std::string NameForConsole(std::string_view name) const override {
    return target_.NameForConsole(name);
  }
  ConsoleCharacters ConsoleCharacterSet() const override {
    return target_.ConsoleCharacterSet();
  }
  std::string NameCaseKey(std::string_view name) const override {
    return target_.NameCaseKey(name);
  }
  bool KeysEqualIgnoringCase(std::string_view a,
                             std::string_view b) const override {
    return target_.KeysEqualIgnoringCase(a, b);
  }
  bool KeysFoldAsciiLettersOnly() const override {
    return target_.KeysFoldAsciiLettersOnly();
  }
  std::vector<std::uint32_t> CodeAddressesFrom(
      const void* return_address) override {
    return target_.CodeAddressesFrom(return_address);
  }

 private:
  Platform& target_;
};

// The whole listing of `mask` at once, appended to `entries`; on failure they
// hold what was listed before it.
IoError CollectEntries(Platform& platform, const std::string& mask,
                       std::uint32_t attribute_mask,
                       std::vector<DirectoryEntry>* entries);

// The implementation for the system the program was built for.
std::unique_ptr<Platform> MakeNativePlatform();

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_PLATFORM_H_
