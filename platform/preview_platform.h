// What the preview and the recovery ask of the system beyond the run's own
// calls.
//
// menuconvert-check (its dry run, its read of each menu and its --output)
// and menuconvert-recover take a PreviewPlatform: the converter's Platform
// and, beside it, the calls that tell without changing anything what the
// system would refuse a run, read a file without keeping anyone out, tell
// files and directories by what they are rather than by their names, and
// write a file of their own into a directory held open. The converter
// itself never takes one, so none of these calls is part of its run. The
// native systems (env_posix.cc, env_windows.cc) and FakePlatform are
// PreviewPlatforms; the dry run is a Platform alone, which asks these calls
// of the PreviewPlatform it stands on.
#ifndef MENUCONVERT_PLATFORM_PREVIEW_PLATFORM_H_
#define MENUCONVERT_PLATFORM_PREVIEW_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace menuconvert {

struct SpaceOnDisk {
  std::uint64_t free_bytes = 0;
  // Every file takes a whole number of blocks of this size.
  std::uint64_t block_size = 4096;
  // How many more files this user may create there; the largest number
  // where the file system sets no such limit or does not tell it.
  std::uint64_t free_files = UINT64_MAX;
};

// An open directory, whose entries are reached by their bare names through
// it. The value means something only to the PreviewPlatform that made it.
using DirectoryHandle = std::intptr_t;

// The owner, group and mode bits (as in 07777: the set-ID and sticky bits
// too) of a file, where the system's files have them.
struct OwnerAndMode {
  bool known = false;  // false: the system keeps none, or could not tell
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
};

// What GiveOwnerAndMode does with the group's bits of a file whose group
// it may not give.
enum class UngivenGroup {
  // Kept, on the group the file has.
  kKeepItsBits,
  // Cleared, so that no member of a group the model does not name may read
  // or write the file.
  kClearItsBits,
};

class PreviewPlatform : public Platform {
 public:
  // True when standard error is a character device (a console).
  virtual bool IsStandardErrorCharacterDevice() = 0;

  // Writes all `count` bytes to standard error as WriteStandardOutput writes
  // standard output: the preview and the recovery print through these two
  // calls alone, so that a console shows their bytes alike.
  virtual IoError WriteStandardError(const char* bytes, std::size_t count) = 0;

  // Opens an existing regular file for reading only, sharing it with every
  // other reader and writer: it takes no lock, never keeps another process
  // out of the file and never waits. Fails with kErrorNotRegularFile for
  // anything that is not a regular file (at once, also for a FIFO without a
  // writer), and with kErrorLockedByAnotherProcess when another process
  // holds the file so that OpenForReading would fail with 5. As there, what
  // is not a regular file is told by its type before it is opened. Reads with
  // ReadBlock, ends with CloseFile.
  virtual IoError OpenForSharedReading(const std::string& path,
                                       FileHandle* file) = 0;

  // The error OpenForReading(path) would fail with now because another
  // program holds the file, or kNoError; asked just before
  // OpenForSharedReading opens the file, since an open of the caller's own
  // refuses it as another program's would. Where OpenForSharedReading already
  // tells every such holder (a flock on POSIX), the default, which asks
  // nothing, is enough. On Windows a holder that shares reading and deleting
  // lets a shared open and a rename pass but not the run's open without
  // sharing: there the file is opened for an instant as that open would
  // open it, closed at once, and never read.
  virtual IoError ProbeOpenForReading(const std::string& /*path*/) {
    return kNoError;
  }

  // The error RenameNoReplace(source, target) would fail with now for a
  // reason other than the names themselves, or kNoError: the user may not
  // write the directories, the file system is mounted read-only, the file or
  // a directory is marked immutable or append-only, a sticky directory
  // keeps the user out of a file of someone else's, or another program holds
  // the file open without letting it be deleted. Renames nothing, changes
  // nothing, takes no lock; a missing source or target directory is left to
  // the rename itself.
  virtual IoError ProbeRename(const std::string& source,
                              const std::string& target) = 0;

  // Whether another process holds the lock of LockDirectory on `directory`
  // (a path ending in the directory separator): kErrorLockedByAnotherProcess
  // when one does, kNoError when none does, another error when the system
  // cannot tell. Takes no lock and never keeps a LockDirectory out.
  virtual IoError ProbeDirectoryLock(const std::string& directory) = 0;

  // How many bytes this user may still write on the file system that holds
  // `directory`, the size of the blocks it keeps files in, and how many more
  // files the user may create there (POSIX: its free inodes; Windows tells
  // no such number, since its file systems make room for a new file's
  // record as long as there is space).
  virtual IoError FreeSpace(const std::string& directory,
                            SpaceOnDisk* space) = 0;

  // A text that is the same for two paths of one existing directory and
  // differs for two different directories. Fails (2 or 3) when `path`
  // names no directory.
  virtual IoError DirectoryIdentity(const std::string& path,
                                    std::string* identity) = 0;

  // A text that is the same for every path that leads to one existing file
  // and differs for two different files: every hard link of a file gives
  // the same, and a symbolic link, wherever it stands in the path, is
  // followed as OpenForReading follows it. Fails (2, 3) when `path` leads to
  // nothing. Never opens the file for reading or writing, so it never keeps
  // another process out of it.
  virtual IoError FileIdentity(const std::string& path,
                               std::string* identity) = 0;

  // Looks at the entry `path` names itself, a symbolic link at its end not
  // followed: `*is_link` tells whether it is a symbolic link, and then
  // `*target` is where it leads, as an open follows it one step: the path it
  // holds, joined to the link's own directory when it is relative. Anything
  // else (a file, a directory, a hard link) gives false and leaves `*target`
  // empty. Fails (2, 3) when no entry bears the name.
  virtual IoError ReadSymbolicLink(const std::string& path, bool* is_link,
                                   std::string* target) = 0;

  // A path of the existing directory `path` that names it from any working
  // directory: absolute, beginning at a root or a drive.
  virtual IoError AbsoluteDirectory(const std::string& path,
                                    std::string* absolute) = 0;

  // The owner, group and permission bits of the open file `file`, asked of
  // the file itself and never by a name. Systems without them answer
  // `known` false, which the default does.
  virtual IoError ReadOwnerAndMode(FileHandle /*file*/, OwnerAndMode* found) {
    *found = OwnerAndMode{};
    return kNoError;
  }

  // Gives `file`, a file this process has just created and holds open for
  // writing, what CopyOwnerAndMode gives a file whose model has `model`:
  // its owner and group where the process may give them (the group even
  // where the owner may not be), then its permission bits with the owner's
  // read and write bits added, the group's bits treated as `ungiven` says
  // where the group could not be given. The owner is set before the mode,
  // so a file created readable by its owner alone is never readable by
  // anyone else on the way. An unknown `model` changes nothing, as does
  // the default on systems without owners.
  virtual IoError GiveOwnerAndMode(FileHandle /*file*/,
                                   const OwnerAndMode& /*model*/,
                                   UngivenGroup /*ungiven*/) {
    return kNoError;
  }

  // Opens the existing directory `path` (a link on the way followed) for
  // the calls below, which reach its entries through it: on POSIX they
  // reach this directory wherever it is moved or renamed later; on Windows,
  // where the calls go by path, the directory is held so that it cannot be
  // moved, renamed or deleted while it is open. Fails (2, 3) when `path`
  // names no directory. Ends with CloseDirectory.
  virtual IoError OpenDirectory(const std::string& path,
                                DirectoryHandle* directory) = 0;
  virtual void CloseDirectory(DirectoryHandle directory) = 0;

  // Creates the new, empty regular file `name` (a bare name) in
  // `directory`, readable and writable by its owner alone where files have
  // owners, and opens it for writing only. Never opens what is there
  // already: fails with kErrorTargetExists when any entry bears the name,
  // a symbolic link or a reparse point too, so nothing is ever written
  // through a link.
  virtual IoError CreateNewFileIn(DirectoryHandle directory,
                                  const std::string& name,
                                  FileHandle* file) = 0;

  // Renames the entry `source` of `directory` to `target` there in one
  // step, replacing the entry that bears `target`: a file, a hard link or a
  // symbolic link is itself replaced, and what it leads to is left as it
  // was. A directory at `target` is not replaced (5).
  virtual IoError RenameReplacingIn(DirectoryHandle directory,
                                    const std::string& source,
                                    const std::string& target) = 0;

  // Deletes the entry `name` of `directory` (never a directory).
  virtual IoError RemoveFileIn(DirectoryHandle directory,
                               const std::string& name) = 0;
};

// The implementation for the system the program was built for, the same
// as MakeNativePlatform's.
std::unique_ptr<PreviewPlatform> MakeNativePreviewPlatform();

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_PREVIEW_PLATFORM_H_
