// The native platform with every change kept in memory, so that the
// converter's own walk can run on a menu directory without writing to it.
//
// Listing and reading go to the disk, reading with a shared open that never
// keeps another process out; every rename, create, write, attribute change
// and delete happens to an in-memory picture of the names the run touched
// and of the files they name, each known by its identity on the disk, so
// that a read through a hard link or a symbolic link meets what the run
// would meet at that moment. The picture is an in-memory store
// (platform/memory_store.h) with the disk underneath it, so that a rename,
// a delete or an open follows the same rules as on the tests' fake. What
// the run prints is kept too. Whatever the real system would refuse the run
// (a rename, a lock another process holds, the space left) is asked of its
// PreviewPlatform without changing anything; the lock of the run is not
// taken. The dry run is the run's Platform alone: what the preview asks
// beyond the run's calls it asks of the real system itself.
#ifndef MENUCONVERT_CHECK_DRY_RUN_PLATFORM_H_
#define MENUCONVERT_CHECK_DRY_RUN_PLATFORM_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_store.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

// `name` (or a path) in the form two names take when the file system holds
// them for the same entry: letters folded where names ignore case.
std::string NameKey(std::string name, PathSyntax syntax);

// The bytes a file of `size` bytes takes on a file system that keeps files
// in whole blocks of `block_size` bytes.
std::uint64_t AllocatedSize(std::uint64_t size, std::uint64_t block_size);

class DryRunPlatform : public PlatformWrapper, private StoreHost {
 public:
  // `program_path`: where a converter would lie; its directory is the menu
  // directory of a run.
  DryRunPlatform(PreviewPlatform& disk, std::string program_path);

  // The last whole line the run wrote to standard output, without its CR
  // LF; false when it wrote none. The lines before it are not kept.
  bool LastLine(std::string* line) const;
  // The bytes written to `path` in memory; nullptr when it holds none.
  const std::string* WrittenFile(const std::string& path) const;
  // The owner, group and mode of the file the run read to write `path` in
  // memory, which the run gives the file it writes there; unknown when the
  // run wrote none, or the disk could not tell.
  OwnerAndMode OwnerAndModeFor(const std::string& path) const;
  // Hands over the bytes written to `path` in memory (empty when it holds
  // none). Unless KeepWrittenBytes asked for them, only their count stays,
  // which the free space goes on counting: no later step of a run reads a
  // file it wrote, unless a link or a second spelling leads to it.
  std::string TakeWrittenFile(const std::string& path);
  // The written files keep their bytes after TakeWrittenFile: a later read
  // may meet them.
  void KeepWrittenBytes() { keeps_written_bytes_ = true; }
  // Why the disk refused to open `path` for reading: kErrorNotRegularFile,
  // kErrorLockedByAnotherProcess, another I/O error, or kNoError.
  IoError Refusal(const std::string& path) const;

  // From now on, a write fails as the disk's would (101) once the files
  // written in memory, each taking whole blocks, no longer fit in the space
  // the disk has free for this user: the legacy files are all still there.
  // So does a create once the files made in memory, less the disk's files
  // deleted, reach the number of files the disk lets this user create.
  void CountFreeSpace() { counts_free_space_ = true; }
  // The disk's free space and block size, as the first write found them;
  // nullptr when the disk cannot tell.
  const SpaceOnDisk* Space();
  // Why the disk could not tell whether another process holds the lock of
  // the directory, or kNoError.
  IoError LockProbeError() const { return lock_probe_error_; }
  // True when the run's Disk Full came from a create that found no file
  // left to make, not from a write.
  bool RanOutOfFiles() const { return ran_out_of_files_; }

  std::string ProgramPath() override { return program_path_; }
  bool IsStandardOutputCharacterDevice() override { return false; }
  IoError WriteStandardOutput(const char* bytes, std::size_t count) override;
  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override;
  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override;
  IoError SetAttributeBits(const std::string& path,
                           std::uint32_t attributes) override;
  IoError RemoveFile(const std::string& path) override;
  IoError OpenForReading(const std::string& path, FileHandle* file) override;
  // The run's first look, before it has changed any name, goes to the disk
  // as the run's does, and fails as it fails.
  IoError OpenForFirstLook(const std::string& path, FileHandle* file) override;
  IoError CreateForWriting(const std::string& path, FileHandle* file) override;
  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override;
  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override;
  void CloseFile(FileHandle file) override;
  // Fails as the run's own lock would when another process holds it; takes
  // no lock and keeps no run out.
  IoError LockDirectory(const std::string& directory) override;
  IoError FlushFile(FileHandle, FileDurability) override { return kNoError; }
  IoError FlushDirectory(const std::string&) override { return kNoError; }
  // The converted files exist only in memory: nothing is given to them.
  // What the run would give each is kept instead (OwnerAndModeFor): the
  // owner, group and mode of the file it reads, asked of that open file.
  IoError CopyOwnerAndMode(FileHandle model, FileHandle file) override;
  // Only the report's second line is ever shown; no location is.
  std::vector<std::uint32_t> CodeAddressesFrom(const void*) override {
    return {};
  }

 private:
  struct DiskListing {
    std::string directory;  // as it was spelled when it was listed
    std::map<std::string, DirectoryEntry> entries;  // by key
  };

  // A name of the store lies in a directory known by its identity on the
  // disk, under its key there.
  StorePlace PlaceOf(const std::string& path) override;
  // A name met for the first time is given the identity of what it names on
  // the disk; the whole directory is listed then.
  StoredName NameUnderneath(const std::string& path,
                            const StorePlace& place) override;
  // Asks the disk, which renames nothing.
  IoError RenameRefusal(const std::string& source, const StoredFile& file,
                        const std::string& target) override;

  // The identity of the file a name of the store leads to, when the name
  // is there.
  const std::string* IdentityAt(const std::string& path) const;
  // The identity of the file written to `path` in memory; nullptr when it
  // holds none.
  const std::string* WrittenIdentity(const std::string& path) const;
  std::string DirectoryOf(const std::string& path) const;
  std::string NameOf(const std::string& path) const;
  // The name under which the file system keeps `path`.
  std::string Key(const std::string& path) const;
  // The same for every spelling of the directory `directory` (a path that
  // ends in a separator, or "" for the working directory).
  const std::string& DirectoryKey(const std::string& directory);
  // Handles of the store count down from here, below every handle the
  // system gives.
  static constexpr FileHandle kFirstMemoryHandle = -16;
  bool IsMemoryHandle(FileHandle file) const { return file < 0; }
  enum class DiskOpen {
    kRunsOwn,  // as the run's open without sharing would meet the file
    kFirstLook,
  };
  IoError OpenOnDisk(const std::string& path, const std::string& disk_path,
                     DiskOpen how, FileHandle* file);
  IoError OpenFollowing(const std::string& path, DiskOpen how,
                        FileHandle* file);

  // Asked what the real system would refuse the run, and read with a
  // shared open; never changed.
  PreviewPlatform& disk_;
  std::string program_path_;
  PathSyntax syntax_;
  std::string last_line_;
  bool printed_line_ = false;
  std::string unfinished_line_;
  bool keeps_written_bytes_ = false;
  // Names the run has changed, and the files they lead to; the disk knows
  // all others.
  MemoryStore store_{kFirstMemoryHandle, -1};
  std::map<std::string, std::string> directory_keys_;
  // The disk's entries of each directory looked at, by directory key.
  std::map<std::string, DiskListing> disk_listing_;
  std::map<std::string, IoError> refusals_;
  bool counts_free_space_ = false;
  bool space_asked_ = false;
  IoError space_error_ = kNoError;
  SpaceOnDisk space_;
  std::uint64_t allocated_ = 0;
  // Files made in memory, less the disk's files the run deleted.
  std::int64_t files_made_ = 0;
  bool ran_out_of_files_ = false;
  IoError lock_probe_error_ = kNoError;
  // By the identity of a file written in memory: what the run gives it.
  std::map<std::string, OwnerAndMode> models_;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_DRY_RUN_PLATFORM_H_
