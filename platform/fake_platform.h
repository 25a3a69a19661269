// An in-memory menu directory for tests, which can fail any chosen call of
// the run's and of the preview's alike.
//
// Paths are plain strings with "/" separators (or the Windows syntax, when
// asked). A fault is one line of test data:
//   fake.FailCall(7, 5);                        // the 7th fallible call
//   fake.Fail("CreateForWriting", "/menus/b.mnu", 5);
//   fake.Fail("WriteBlock", "", 101, 3);        // the 3rd block written
// The fallible calls, which are counted and logged, are every call that
// returns an IoError. What is not failed on demand follows the rules of the
// in-memory store (platform/memory_store.h), with every path a name of its
// own, spelled exactly.
#ifndef MENUCONVERT_PLATFORM_FAKE_PLATFORM_H_
#define MENUCONVERT_PLATFORM_FAKE_PLATFORM_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_store.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

class FakePlatform : public PreviewPlatform, private StoreHost {
 public:
  // The two code addresses every failure is located at, so that a report
  // can be compared byte for byte.
  static constexpr std::uint32_t kFailingPlace = 0x00401A2C;
  static constexpr std::uint32_t kCallingPlace = 0x00403E10;

  explicit FakePlatform(std::string program_path = "/menus/menuconvert");

  // Switches to Windows path syntax: "\\" and "/" separate, "\\" ends.
  void UseWindowsPaths();

  void AddFile(const std::string& path, const std::string& bytes,
               std::uint32_t attributes = kAttributeArchive);
  void AddDirectory(const std::string& path);
  // A symbolic link at `path` that holds `target` (a path, or a name taken
  // from the link's own directory). Opens and creates follow it; renames,
  // deletes and listings take the link itself, which lists as a file.
  void AddSymbolicLink(const std::string& path, const std::string& target);
  // Another process holds the file: opening or creating it fails with 5.
  void HoldByOtherProcess(const std::string& path);
  // The entry at `path` is a FIFO, a device or the like: listed as a file,
  // refused by OpenForSharedReading.
  void MakeNotRegular(const std::string& path);
  void SetFreeSpace(std::uint64_t bytes) { space_.free_bytes = bytes; }
  // What FindOtherUsersControl finds: as if the process ran as root over a
  // directory or program file that `others` control.
  void SetOtherUsersControl(std::vector<OtherUsersControl> others) {
    other_users_control_ = std::move(others);
  }
  // What FreeSpace tells of the files that can still be created; the fake
  // itself never refuses a create for it.
  void SetFreeFiles(std::uint64_t files) { space_.free_files = files; }
  void SetStandardOutputIsCharacterDevice(bool is_character_device) {
    is_character_device_ = is_character_device;
  }
  void SetStandardErrorIsCharacterDevice(bool is_character_device) {
    error_is_character_device_ = is_character_device;
  }
  void SetConsoleCharacters(ConsoleCharacters characters) {
    console_characters_ = characters;
  }
  // false: the fake's key comparison, the same either way, is no longer
  // said to fold A to Z alone, so the walk asks it pair by pair as it does
  // on Windows.
  // Names are still stored spelled exactly, as in a directory that tells
  // letter case apart, but the system is said to fold A to Z in names, as
  // Windows does: NameCaseKey folds them.
  void SetNamesIgnoreCase() { syntax_.names_ignore_case = true; }
  void SetKeysFoldAsciiLettersOnly(bool folds) {
    keys_fold_ascii_letters_only_ = folds;
  }

  bool Exists(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  std::uint32_t AttributesOf(const std::string& path) const;
  // The whole tree, path by path: a file's bytes, or "<directory>".
  std::map<std::string, std::string> Snapshot() const;
  // A power cut just before the fallible call `number` (from 1): the tree a
  // file system that keeps the least it must would hold then, taken as the
  // call is entered. Names and renames stand in call order; a file the run
  // created holds only what a FlushFile with kOnDisk, or a FlushDirectory,
  // put on the disk before the cut (nothing before either); a file that
  // was there before and never written holds its bytes.
  void CutPowerAt(int number) { power_cut_at_ = number; }
  const std::map<std::string, std::string>& TreeAfterPowerCut() const {
    return tree_after_power_cut_;
  }
  // The whole tree as that call is entered, every write in it: what a kill
  // there leaves.
  const std::map<std::string, std::string>& TreeAtCut() const {
    return tree_at_cut_;
  }
  int OpenFileCount() const { return store_.OpenCount(); }
  int OpenDirectoryCount() const {
    return static_cast<int>(open_directories_.size());
  }

  // What was written to standard output, and the blocks it came in.
  const std::string& StandardOutput() const { return standard_output_; }
  const std::vector<std::size_t>& StandardOutputBlocks() const {
    return standard_output_blocks_;
  }
  // The sizes of the blocks handed to WriteBlock, in order.
  const std::vector<std::size_t>& WrittenBlocks() const {
    return written_blocks_;
  }

  // Fails the `number`th fallible call (counted from 1) with `error`.
  void FailCall(int number, IoError error);
  // Fails the `occurrence`th call of `call` (its name, as in Platform or
  // PreviewPlatform) on `path` ("" for any path) with `error`.
  void Fail(const std::string& call, const std::string& path, IoError error,
            int occurrence = 1);
  int CallCount() const { return call_count_; }
  // One line per fallible call: "Name path".
  const std::vector<std::string>& CallLog() const { return call_log_; }

  std::string ProgramPath() override { return program_path_; }
  PathSyntax Syntax() const override { return syntax_; }
  bool IsStandardOutputCharacterDevice() override {
    return is_character_device_;
  }
  bool IsStandardErrorCharacterDevice() override {
    return error_is_character_device_;
  }
  IoError WriteStandardOutput(const char* bytes, std::size_t count) override;
  IoError WriteStandardError(const char* bytes, std::size_t count) override {
    standard_error_.append(bytes, count);
    return kNoError;
  }
  const std::string& StandardError() const { return standard_error_; }
  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override;
  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override;
  // Refuses nothing unless a fault is set for it.
  IoError ProbeRename(const std::string& source,
                      const std::string& target) override;
  IoError SetAttributeBits(const std::string& path,
                           std::uint32_t attributes) override;
  IoError RemoveFile(const std::string& path) override;
  IoError OpenForReading(const std::string& path, FileHandle* file) override;
  IoError OpenForSharedReading(const std::string& path,
                               FileHandle* file) override;
  // Shares as OpenForSharedReading does; a file held by another process is
  // refused with kErrorLockedByAnotherProcess, as on Windows.
  IoError OpenForFirstLook(const std::string& path, FileHandle* file) override;
  // Refuses nothing unless a fault is set for it.
  IoError ProbeOpenForReading(const std::string& path) override;
  IoError CreateForWriting(const std::string& path, FileHandle* file) override;
  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override;
  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override;
  void CloseFile(FileHandle file) override;
  IoError CopyOwnerAndMode(FileHandle model, FileHandle file) override;
  // Owners and modes are not kept; the call can be made to fail.
  IoError GiveOwnerAndMode(FileHandle file, const OwnerAndMode& model,
                           UngivenGroup ungiven) override;
  // A directory is held by its path: the calls on its entries are those on
  // the path followed by the name.
  IoError OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override;
  void CloseDirectory(DirectoryHandle directory) override;
  IoError CreateNewFileIn(DirectoryHandle directory, const std::string& name,
                          FileHandle* file) override;
  IoError RenameReplacingIn(DirectoryHandle directory,
                            const std::string& source,
                            const std::string& target) override;
  IoError RemoveFileIn(DirectoryHandle directory,
                       const std::string& name) override;
  IoError LockDirectory(const std::string& directory) override;
  // Finds no lock unless a fault is set for it.
  IoError ProbeDirectoryLock(const std::string& directory) override;
  IoError FindOtherUsersControl(
      const std::string& directory, const std::string& program,
      std::vector<OtherUsersControl>* found) override;
  IoError FlushFile(FileHandle file, FileDurability durability) override;
  // The files FlushFile put on the disk with kOnDisk, in call order.
  const std::vector<std::string>& FilesFlushedToDisk() const {
    return files_flushed_to_disk_;
  }
  IoError FlushDirectory(const std::string& directory) override;
  IoError FreeSpace(const std::string& directory,
                    SpaceOnDisk* space) override;
  IoError DirectoryIdentity(const std::string& path,
                            std::string* identity) override;
  IoError FileIdentity(const std::string& path,
                       std::string* identity) override;
  IoError ReadSymbolicLink(const std::string& path, bool* is_link,
                           std::string* target) override;
  // The fake's working directory is its root.
  IoError AbsoluteDirectory(const std::string& path,
                            std::string* absolute) override;
  std::string NameForConsole(std::string_view name) const override {
    return std::string(name);
  }
  ConsoleCharacters ConsoleCharacterSet() const override {
    return console_characters_;
  }
  std::string NameCaseKey(std::string_view name) const override;
  bool KeysEqualIgnoringCase(std::string_view a,
                             std::string_view b) const override;
  bool KeysFoldAsciiLettersOnly() const override {
    return keys_fold_ascii_letters_only_;
  }
  std::vector<std::uint32_t> CodeAddressesFrom(const void*) override {
    return {kFailingPlace, kCallingPlace};
  }

 private:
  struct NamedFault {
    std::string call;
    std::string path;
    IoError error;
    int occurrence;
    int seen = 0;
  };

  // The store's names: each path by itself, in the directory its parent
  // path names.
  StorePlace PlaceOf(const std::string& path) override { return Place(path); }
  StorePlace Place(const std::string& path) const;
  // A rename into a directory the fake does not hold fails as a system's.
  IoError RenameRefusal(const std::string& source, const StoredFile& file,
                        const std::string& target) override;

  // Counts and logs a call; returns the error of a fault that hits it.
  IoError Enter(const char* call, const std::string& path);
  std::string ParentOf(const std::string& path) const;
  std::string NameOf(const std::string& path) const;
  // The name at `path`, when one exists there.
  const StoredName* Existing(const std::string& path) const;
  const StoredName& ExistingOrThrow(const std::string& path) const;
  // The file at `path`, made when none is there: an existing file is kept,
  // with what it is and holds, as AddFile and AddDirectory change it.
  StoredFile& FileAt(const std::string& path, std::uint32_t attributes);
  // Where `path` leads once symbolic links are followed.
  std::string Followed(const std::string& path) const;
  std::string LinkTargetPath(const std::string& link,
                             const std::string& target) const;
  // The error for a path that names nothing: kErrorFileNotFound in a
  // directory the fake holds, else kErrorPathNotFound.
  IoError Missing(const std::string& path) const;
  // Opens the file `named` leads to, as the call `call`.
  IoError OpenExisting(const char* call, const std::string& named,
                       OpenMode mode, FileHandle* file);
  // Creates a new file at `path`, as the call `call`: kErrorTargetExists
  // when any entry bears the name.
  IoError CreateNewForWriting(const char* call, const std::string& path,
                              FileHandle* file);

  std::string program_path_;
  PathSyntax syntax_{"/", '/'};
  bool is_character_device_ = false;
  bool error_is_character_device_ = false;
  ConsoleCharacters console_characters_ = ConsoleCharacters::kAscii;
  bool keys_fold_ascii_letters_only_ = true;
  MemoryStore store_{3, 1};
  SpaceOnDisk space_{std::uint64_t{1} << 40, 4096};
  std::vector<OtherUsersControl> other_users_control_;
  std::string standard_error_;
  std::string standard_output_;
  std::vector<std::size_t> standard_output_blocks_;
  std::vector<std::size_t> written_blocks_;
  int call_count_ = 0;
  int fail_call_number_ = 0;
  IoError fail_call_error_ = kNoError;
  std::vector<NamedFault> faults_;
  std::vector<std::string> call_log_;
  std::vector<std::string> files_flushed_to_disk_;
  int power_cut_at_ = 0;
  std::map<std::string, std::string> tree_after_power_cut_;
  std::map<std::string, std::string> tree_at_cut_;
  // Of the files the run created (by identity): what is on the disk of
  // each, as far as a flush put it there.
  std::map<std::string, std::string> on_disk_of_created_;
  // The directories of OpenDirectory, by handle, each ending in its
  // separator.
  std::map<DirectoryHandle, std::string> open_directories_;
  DirectoryHandle next_directory_ = 1;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_FAKE_PLATFORM_H_
