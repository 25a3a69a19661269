// The platform boundary on POSIX systems (Linux).
//
// Paths use "/" as their only separator; a backslash is an ordinary character
// of a name. Menu files are held with an exclusive, non-blocking flock, which
// keeps other cooperating processes out of them while they are converted;
// the menu directory is held the same way, on a descriptor of the directory
// itself, for the whole run.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "platform/ascii_names.h"
#include "platform/code_addresses.h"
#include "platform/listing_rule.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

extern "C" {
// Start and end of the executable's code, set by the linker.
extern const char __executable_start[];
extern const char etext[];
}

namespace menuconvert {
namespace {

enum class Operation { kRead, kOther };

// Numbers above this one stand for system errors the converter has no
// message for; the report shows them in its "Exception" form.
constexpr IoError kUnknownErrorBase = 300;

// The directory that holds the entry `path`.
std::string ParentDirectory(const std::string& path) {
  const PathParts parts = SplitAtLastSeparator(path, "/");
  if (!parts.has_separator) return ".";
  return std::string(DirectoryWithoutSeparator(parts));
}

bool DirectoryOfPathExists(const std::string& path) {
  if (path.find('/') == std::string::npos) return true;
  struct stat status;
  return stat(ParentDirectory(path).c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// True when the locale's character set is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty decides, as for every program
// of the user, and its character set is what follows the dot, up to an "@"
// ("C.UTF-8", "de_DE.utf8", "sr_RS.UTF-8@latin").
bool LocaleIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return EqualIgnoringAsciiCase(codeset, "UTF-8") ||
           EqualIgnoringAsciiCase(codeset, "utf8");
  }
  return false;
}

// The one table from system error codes to the converter's I/O error
// numbers. `path` tells a missing file from a missing directory.
IoError MapError(int error, Operation operation,
                 const std::string* path = nullptr) {
  switch (error) {
    case 0: return kNoError;
    case ENOENT:
      return (path != nullptr && !DirectoryOfPathExists(*path))
                 ? kErrorPathNotFound
                 : kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    case EWOULDBLOCK:
    case ENXIO:   // a socket, or a named pipe with no reader, opened as a file
    case ENODEV:  // a device without a driver
      return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case EROFS: return kErrorWriteProtected;
    case EIO:
      return operation == Operation::kRead ? kErrorReadFault
                                           : kErrorDeviceFailure;
    default: return kUnknownErrorBase + error;
  }
}

// The attributes of a listed entry. The directory entry's own type says
// whether it is a directory (a symbolic link is not one, whatever it points
// to); only a file system that leaves the type unknown costs a status call.
bool AttributesOf(int directory_fd, const struct dirent& entry,
                  std::uint32_t* attributes) {
  bool is_directory = entry.d_type == DT_DIR;
  if (entry.d_type == DT_UNKNOWN) {
    struct stat status;
    if (fstatat(directory_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return false;  // gone since it was listed
    }
    is_directory = S_ISDIR(status.st_mode);
  }
  *attributes = is_directory ? kAttributeDirectory : kAttributeArchive;
  if (entry.d_name[0] == '.') *attributes |= kAttributeHidden;
  return true;
}

// Keeps `fd` only when it is a regular file: a named pipe, a socket or a
// device would block or never end, and a directory is no file.
IoError RegularFileOrClose(int fd, struct stat* status) {
  if (fstat(fd, status) == 0 && S_ISREG(status->st_mode)) return kNoError;
  close(fd);
  return kErrorAccessDenied;
}

// A path as the *at calls take it: a directory descriptor and a name
// relative to it, or AT_FDCWD and the path itself.
struct AtPath {
  int directory = AT_FDCWD;
  const char* name = nullptr;
};

// Fails with 5 for anything at `at` that is not a regular file once
// symbolic links are followed, without opening it: opening a device can
// have effects of its own. A failed status call fails as the open would.
IoError RegularFileAt(AtPath at, const std::string& path) {
  struct stat status;
  if (fstatat(at.directory, at.name, &status, 0) != 0) {
    return MapError(errno, Operation::kOther, &path);
  }
  return S_ISREG(status.st_mode) ? kNoError : kErrorAccessDenied;
}

// Makes a new regular file of `mode` (less the umask) at `at`, or fails with
// the system's error (EEXIST for any entry of that name): O_EXCL with
// O_CREAT never opens what is there, and O_NOFOLLOW says so for a symbolic
// link too, whether or not it leads anywhere.
int CreateNew(AtPath at, mode_t mode, int* fd) {
  *fd = openat(at.directory, at.name,
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK |
                   O_CLOEXEC | O_NOCTTY,
               mode);
  return *fd < 0 ? errno : 0;
}

// Holds `fd` exclusively, or gives it back and fails.
IoError LockOrClose(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const IoError error = MapError(errno, Operation::kOther);
    close(fd);
    return error;
  }
  return kNoError;
}

// True when the entry at `path` (of status `status`) carries the immutable
// or the append-only mark, either of which refuses its rename, and for a
// directory any change of its entries. Only regular files and directories
// are opened to ask: opening a device or a pipe can have effects of its own.
// O_NONBLOCK: a file under a lease is not waited for. A mark that cannot be
// read counts as none.
bool IsImmutableOrAppendOnly(const std::string& path,
                             const struct stat& status) {
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW |
                                        O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether another process holds a flock on the file of `status`, read from
// the system's table of locks, which names each file by its device and inode
// ("MAJOR:MINOR:INODE", the device numbers in hex). Only a flock keeps out
// the flock the converter takes; a POSIX record lock is apart from it, and a
// line that starts with "->" is a lock still waiting. Takes no lock itself.
IoError FindHeldFlock(const struct stat& status, bool* held) {
  *held = false;
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MapError(errno, Operation::kOther);
  std::string table;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      close(fd);
      if (error != 0) return MapError(error, Operation::kRead);
      break;
    }
    table.append(block, static_cast<std::size_t>(got));
  }
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    fields >> number >> kind >> mode >> access >> pid >> file;
    unsigned device_major = 0;
    unsigned device_minor = 0;
    unsigned long long inode = 0;
    if (kind == "FLOCK" &&
        sscanf(file.c_str(), "%x:%x:%llu", &device_major, &device_minor,
               &inode) == 3 &&
        device_major == major(status.st_dev) &&
        device_minor == minor(status.st_dev) && inode == status.st_ino) {
      *held = true;
      return kNoError;
    }
  }
  return kNoError;
}

OwnerAndMode OwnerAndModeOf(const struct stat& status) {
  OwnerAndMode found;
  found.known = true;
  found.owner = status.st_uid;
  found.group = status.st_gid;
  found.mode = status.st_mode & 07777;
  return found;
}

int RenameWithoutReplacing(AtPath source, AtPath target) {
  if (renameat2(source.directory, source.name, target.directory, target.name,
                RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system refuses the flag. A hard link cannot replace anything,
  // so link-then-unlink moves a file safely; for anything else, look first.
  if (linkat(source.directory, source.name, target.directory, target.name,
             0) == 0) {
    if (unlinkat(source.directory, source.name, 0) == 0) return 0;
    const int error = errno;
    unlinkat(target.directory, target.name, 0);
    return error;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat status;
  if (fstatat(target.directory, target.name, &status, AT_SYMLINK_NOFOLLOW) ==
      0) {
    return EEXIST;
  }
  return renameat(source.directory, source.name, target.directory,
                  target.name) == 0
             ? 0
             : errno;
}

// Device and inode: what every name of one file, its hard links among them,
// shares, and no other file has.
std::string DeviceAndInode(const struct stat& status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The name the system's account file (/etc/passwd or /etc/group) gives the
// number `id`, or "" where it has none. Read here rather than through the C
// library, whose look-up loads shared libraries that a static program does
// not have.
std::string NameOfId(const char* account_file, std::uint32_t id) {
  const int fd = open(account_file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() > (1u << 24)) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  const std::string number = std::to_string(id);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // name:password:number:...
    const std::string_view line(text.data() + start, end - start);
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string_view::npos ? first : line.find(':', first + 1);
    const std::size_t third =
        second == std::string_view::npos ? second : line.find(':', second + 1);
    if (third != std::string_view::npos && first != 0 &&
        line.substr(second + 1, third - second - 1) == number) {
      return std::string(line.substr(0, first));
    }
    start = end + 1;
  }
  return std::string();
}

// Who besides root can change the entry of `status`.
void AddOtherUsers(const struct stat& status, OtherUsersControl::Over over,
                   std::vector<OtherUsersControl>* found) {
  using Who = OtherUsersControl::Who;
  if (status.st_uid != 0) {
    found->push_back(OtherUsersControl{Who::kOwner, over, status.st_uid,
                                       NameOfId("/etc/passwd", status.st_uid),
                                       status.st_gid});
  }
  // Root's own group is root's to trust.
  if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0) {
    found->push_back(OtherUsersControl{Who::kGroup, over, status.st_gid,
                                       NameOfId("/etc/group", status.st_gid),
                                       status.st_gid});
  }
  if ((status.st_mode & S_IWOTH) != 0) {
    found->push_back(
        OtherUsersControl{Who::kEveryUser, over, 0, "", status.st_gid});
  }
}

class PosixPlatform : public PreviewPlatform {
 public:
  // Without /proc (a chroot), or for a path longer than the kernel gives
  // there, the readlink fails and the path is unknown.
  std::string ProgramPath() override {
    std::string path(256, '\0');
    for (;;) {
      const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
      if (length <= 0) return std::string();
      if (static_cast<std::size_t>(length) < path.size()) {
        path.resize(static_cast<std::size_t>(length));
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  PathSyntax Syntax() const override { return PathSyntax{"/", '/'}; }

  bool IsStandardOutputCharacterDevice() override {
    struct stat status;
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
  }
  bool IsStandardErrorCharacterDevice() override {
    struct stat status;
    return fstat(STDERR_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
  }

  IoError WriteStandardOutput(const char* bytes, std::size_t count) override {
    return WriteAll(STDOUT_FILENO, bytes, count);
  }

  IoError WriteStandardError(const char* bytes, std::size_t count) override {
    return WriteAll(STDERR_FILENO, bytes, count);
  }

  static IoError WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count != 0) {
      const ssize_t written = write(fd, bytes, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        return MapError(errno, Operation::kOther);
      }
      if (written == 0) return kErrorDiskFull;
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
    return kNoError;
  }

  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override {
    const ListingMask parts = SplitListingMask(mask, "/");
    DIR* listing = OpenListing(parts.directory);
    if (listing == nullptr) return MapError(errno, Operation::kOther);
    IoError error = kNoError;
    for (;;) {
      errno = 0;
      const struct dirent* entry = readdir(listing);
      if (entry == nullptr) {
        error = MapError(errno, Operation::kOther);
        break;
      }
      const char* name = entry->d_name;
      // By name first, so that no entry the pattern leaves out is looked at.
      if (!ListingKeeps(parts.pattern, kAttributeAnyEntry, name, 0)) continue;
      std::uint32_t attributes = 0;
      if (!AttributesOf(dirfd(listing), *entry, &attributes) ||
          !ListingKeeps(parts.pattern, attribute_mask, name, attributes)) {
        continue;
      }
      sink.Take(name, attributes);
    }
    closedir(listing);
    return error;
  }

  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    const int error = RenameWithoutReplacing(At(source), At(target));
    if (error == EEXIST) return kErrorTargetExists;
    return MapError(error, Operation::kOther, &target);
  }

  // Asks what the kernel asks of a rename within a directory, in its
  // order: a writable mount, write and search access to the directories for
  // the effective user, no immutable or append-only mark on them or on the
  // entry, and the sticky rule (in a sticky directory only the owner of the
  // entry or of the directory, or root, may move the entry).
  IoError ProbeRename(const std::string& source,
                      const std::string& target) override {
    const std::string directories[] = {ParentDirectory(source),
                                       ParentDirectory(target)};
    struct stat source_directory {};
    for (std::size_t at = 0; at < 2; ++at) {
      const std::string& directory = directories[at];
      struct statvfs file_system;
      if (statvfs(directory.c_str(), &file_system) == 0 &&
          (file_system.f_flag & ST_RDONLY) != 0) {
        return MapError(EROFS, Operation::kOther);
      }
      struct stat status;
      if (stat(directory.c_str(), &status) != 0) return kNoError;
      if (at == 0) source_directory = status;
      if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) !=
          0) {
        return MapError(errno, Operation::kOther);
      }
      if (IsImmutableOrAppendOnly(directory, status)) {
        return MapError(EPERM, Operation::kOther);
      }
    }
    struct stat entry;
    if (lstat(source.c_str(), &entry) != 0) return kNoError;
    if (IsImmutableOrAppendOnly(source, entry)) {
      return MapError(EPERM, Operation::kOther);
    }
    const uid_t user = geteuid();
    if ((source_directory.st_mode & S_ISVTX) != 0 && user != 0 &&
        entry.st_uid != user && source_directory.st_uid != user) {
      return MapError(EPERM, Operation::kOther);
    }
    return kNoError;
  }

  // Files have no attribute bits here, and deleting does not depend on a
  // file's mode; changing modes would follow a symbolic link elsewhere.
  IoError SetAttributeBits(const std::string&, std::uint32_t) override {
    return kNoError;
  }

  IoError RemoveFile(const std::string& path) override {
    const AtPath at = At(path);
    if (unlinkat(at.directory, at.name, 0) == 0) return kNoError;
    return MapError(errno, Operation::kOther, &path);
  }

  // A menu's name may be a symbolic link to the menu's file, so the open
  // follows links; what it reaches is told by its type first, and checked
  // again on the descriptor for an entry swapped in between. O_NONBLOCK: a
  // named pipe swapped in opens at once, to be refused, instead of waiting
  // for a writer.
  IoError OpenForReading(const std::string& path, FileHandle* file) override {
    const AtPath at = At(path);
    if (const IoError error = RegularFileAt(at, path)) return error;
    const int fd = openat(at.directory, at.name,
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return MapError(errno, Operation::kOther, &path);
    struct stat status;
    if (const IoError error = RegularFileOrClose(fd, &status)) return error;
    if (const IoError error = LockOrClose(fd)) return error;
    // Kept for CopyOwnerAndMode, which comes next with this file as its
    // model: one status call serves both.
    read_fd_ = fd;
    read_status_ = status;
    *file = fd;
    return kNoError;
  }

  // O_NONBLOCK, so that a FIFO without a writer opens at once and is then
  // refused. A lock held on the file is looked up, never tried: even a
  // shared lock taken for a moment would keep a converter out of the file.
  // Where the table of locks cannot be read, the file counts as not held.
  IoError OpenForSharedReading(const std::string& path,
                               FileHandle* file) override {
    if (const IoError error = RegularFileAt(AtPath{AT_FDCWD, path.c_str()},
                                            path)) {
      return error == kErrorAccessDenied ? kErrorNotRegularFile : error;
    }
    const int fd =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return MapError(errno, Operation::kOther, &path);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return kErrorNotRegularFile;
    }
    bool held = false;
    if (FindHeldFlock(status, &held) == kNoError && held) {
      close(fd);
      return kErrorLockedByAnotherProcess;
    }
    *file = fd;
    return kNoError;
  }

  // One status call, then a plain open: no lock is taken or looked up,
  // since a flock keeps out only another flock. The status comes first, so
  // that a device, a FIFO or a socket is never opened (opening a device can
  // do something of its own); a link that leads nowhere or round in a loop
  // is no regular file either. An entry swapped for another kind between
  // the two calls is opened without waiting (O_NONBLOCK) and read as it is:
  // the walk meets it again where it always did.
  IoError OpenForFirstLook(const std::string& path,
                           FileHandle* file) override {
    const AtPath at = At(path);
    if (RegularFileAt(at, path) != kNoError) return kErrorNotRegularFile;
    const int fd = openat(at.directory, at.name,
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return MapError(errno, Operation::kOther, &path);
    *file = fd;
    return kNoError;
  }

  // The name was moved aside an instant before: anything there now is
  // someone else's, and is neither opened nor followed.
  IoError CreateForWriting(const std::string& path, FileHandle* file) override {
    int fd = -1;
    if (const int error = CreateNew(At(path), 0666, &fd)) {
      return MapError(error, Operation::kOther, &path);
    }
    if (const IoError error = LockOrClose(fd)) return error;
    *file = fd;
    return kNoError;
  }

  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override {
    for (;;) {
      const ssize_t got = read(static_cast<int>(file), buffer, capacity);
      if (got >= 0) {
        *count = static_cast<std::size_t>(got);
        return kNoError;
      }
      if (errno != EINTR) return MapError(errno, Operation::kRead);
    }
  }

  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override {
    for (;;) {
      const ssize_t put = write(static_cast<int>(file), bytes, count);
      if (put >= 0) {
        *written = static_cast<std::size_t>(put);
        return kNoError;
      }
      if (errno != EINTR) return MapError(errno, Operation::kOther);
    }
  }

  void CloseFile(FileHandle file) override {
    if (file == read_fd_) read_fd_ = -1;
    close(static_cast<int>(file));
  }

  // A bulletin-board system running as its own user keeps reading and
  // writing its menus after a conversion made by root.
  // Owner and mode are changed only where they differ: changing them costs
  // an inode update per file, and the usual run (the operator converting
  // their own menus) has nothing to change.
  IoError CopyOwnerAndMode(FileHandle model, FileHandle file) override {
    OwnerAndMode found;
    if (model == read_fd_) {
      found = OwnerAndModeOf(read_status_);
    } else if (const IoError error = ReadOwnerAndMode(model, &found)) {
      return error;
    }
    return GiveOwnerAndMode(file, found, UngivenGroup::kKeepItsBits);
  }

  IoError ReadOwnerAndMode(FileHandle file, OwnerAndMode* found) override {
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0) {
      return MapError(errno, Operation::kOther);
    }
    *found = OwnerAndModeOf(status);
    return kNoError;
  }

  IoError GiveOwnerAndMode(FileHandle file, const OwnerAndMode& model,
                           UngivenGroup ungiven) override {
    if (!model.known) return kNoError;
    const int fd = static_cast<int>(file);
    struct stat current;
    if (fstat(fd, &current) != 0) return MapError(errno, Operation::kOther);
    const auto owner = static_cast<uid_t>(model.owner);
    const auto group = static_cast<gid_t>(model.group);
    bool group_given = current.st_gid == group;
    if ((current.st_uid != owner || !group_given) &&
        fchown(fd, owner, group) != 0) {
      if (errno != EPERM) return MapError(errno, Operation::kOther);
      // Only root gives a file away; an operator who belongs to the menus'
      // group may still give it that group, so that a bulletin-board system
      // running as another member keeps writing its menus.
      if (!group_given) {
        if (fchown(fd, static_cast<uid_t>(-1), group) == 0) {
          group_given = true;
        } else if (errno != EPERM) {
          return MapError(errno, Operation::kOther);
        }
      }
    } else {
      group_given = true;
    }
    mode_t mode = (static_cast<mode_t>(model.mode) & 0777) | S_IRUSR | S_IWUSR;
    if (!group_given && ungiven == UngivenGroup::kClearItsBits) {
      mode &= static_cast<mode_t>(~S_IRWXG);
    }
    if ((current.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
      return MapError(errno, Operation::kOther);
    }
    return kNoError;
  }

  IoError OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override {
    const int fd =
        open(path.empty() ? "." : path.c_str(),
             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return MapError(errno, Operation::kOther, &path);
    *directory = fd;
    return kNoError;
  }

  void CloseDirectory(DirectoryHandle directory) override {
    close(static_cast<int>(directory));
  }

  // Mode 0600, narrowed further by the umask: until GiveOwnerAndMode, only
  // this process's user may open it.
  IoError CreateNewFileIn(DirectoryHandle directory, const std::string& name,
                          FileHandle* file) override {
    int fd = -1;
    if (const int error = CreateNew(
            AtPath{static_cast<int>(directory), name.c_str()}, 0600, &fd)) {
      if (error == EEXIST) return kErrorTargetExists;
      return MapError(error, Operation::kOther);
    }
    *file = fd;
    return kNoError;
  }

  IoError RenameReplacingIn(DirectoryHandle directory,
                            const std::string& source,
                            const std::string& target) override {
    const int fd = static_cast<int>(directory);
    if (renameat(fd, source.c_str(), fd, target.c_str()) == 0) {
      return kNoError;
    }
    return MapError(errno, Operation::kOther);
  }

  IoError RemoveFileIn(DirectoryHandle directory,
                       const std::string& name) override {
    if (unlinkat(static_cast<int>(directory), name.c_str(), 0) == 0) {
      return kNoError;
    }
    return MapError(errno, Operation::kOther);
  }

  // The descriptor stays open, and the lock with it, until the process ends.
  IoError LockDirectory(const std::string& directory) override {
    const int fd =
        open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return MapError(errno, Operation::kOther, &directory);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      return error == EWOULDBLOCK ? kErrorLockedByAnotherProcess
                                  : MapError(error, Operation::kOther);
    }
    locked_directory_ = directory;
    locked_fd_ = fd;
    return kNoError;
  }

  // The directory is looked at through the lock's descriptor, so that the
  // directory judged is the one the run works in, even if its path was
  // given to another directory meanwhile.
  IoError FindOtherUsersControl(
      const std::string& directory, const std::string& program,
      std::vector<OtherUsersControl>* found) override {
    if (geteuid() != 0) return kNoError;
    struct stat status;
    const bool locked = locked_fd_ >= 0 && directory == locked_directory_;
    if ((locked ? fstat(locked_fd_, &status)
                : stat(directory.empty() ? "." : directory.c_str(),
                       &status)) != 0) {
      return MapError(errno, Operation::kOther, &directory);
    }
    AddOtherUsers(status, OtherUsersControl::Over::kMenuDirectory, found);
    const AtPath at = At(program);
    if (fstatat(at.directory, at.name, &status, 0) == 0) {
      AddOtherUsers(status, OtherUsersControl::Over::kProgramFile, found);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return MapError(errno, Operation::kOther, &program);
    }
    return kNoError;
  }

  IoError ProbeDirectoryLock(const std::string& directory) override {
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) {
      return MapError(errno, Operation::kOther, &directory);
    }
    bool held = false;
    if (const IoError error = FindHeldFlock(status, &held)) return error;
    return held ? kErrorLockedByAnotherProcess : kNoError;
  }

  // The one syncfs of FlushDirectory puts every converted file and the
  // directory's entries on stable storage at once, far cheaper than a flush
  // per file, and reports a write-back error of any of them; only a file
  // whose legacy copy a later menu deletes before then is synced on its own.
  IoError FlushFile(FileHandle file, FileDurability durability) override {
    if (durability == FileDurability::kStarted) return kNoError;
    while (fsync(static_cast<int>(file)) != 0) {
      if (errno != EINTR) return MapError(errno, Operation::kOther);
    }
    return kNoError;
  }

  IoError FlushDirectory(const std::string& directory) override {
    if (locked_fd_ >= 0 && directory == locked_directory_) {
      return syncfs(locked_fd_) == 0 ? kNoError
                                     : MapError(errno, Operation::kOther);
    }
    const int fd =
        open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return MapError(errno, Operation::kOther, &directory);
    const int result = syncfs(fd);
    const int error = errno;
    close(fd);
    return result == 0 ? kNoError : MapError(error, Operation::kOther);
  }

  IoError FreeSpace(const std::string& directory,
                    SpaceOnDisk* space) override {
    struct statvfs status;
    if (statvfs(directory.c_str(), &status) != 0) {
      return MapError(errno, Operation::kOther, &directory);
    }
    space->free_bytes =
        static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    space->block_size = status.f_frsize;
    // A file system with no table of inodes (btrfs, for one) counts none.
    if (status.f_files != 0) space->free_files = status.f_favail;
    return kNoError;
  }

  IoError DirectoryIdentity(const std::string& path,
                            std::string* identity) override {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
      return MapError(errno, Operation::kOther, &path);
    }
    if (!S_ISDIR(status.st_mode)) return kErrorPathNotFound;
    *identity = DeviceAndInode(status);
    return kNoError;
  }

  IoError FileIdentity(const std::string& path,
                       std::string* identity) override {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
      return MapError(errno, Operation::kOther, &path);
    }
    *identity = DeviceAndInode(status);
    return kNoError;
  }

  IoError ReadSymbolicLink(const std::string& path, bool* is_link,
                           std::string* target) override {
    target->clear();
    std::string text(256, '\0');
    for (;;) {
      const ssize_t length = readlink(path.c_str(), text.data(), text.size());
      if (length < 0) {
        // EINVAL: the entry is there and is no symbolic link.
        *is_link = false;
        if (errno == EINVAL) return kNoError;
        return MapError(errno, Operation::kOther, &path);
      }
      if (static_cast<std::size_t>(length) < text.size()) {
        text.resize(static_cast<std::size_t>(length));
        *is_link = true;
        if (text.empty() || text[0] != '/') {
          // Relative to the link's own directory; a bare link name lies in
          // the working directory, where the target stands as it is.
          const PathParts parts = SplitAtLastSeparator(path, "/");
          text.insert(0, parts.directory);
        }
        *target = std::move(text);
        return kNoError;
      }
      text.resize(text.size() * 2);
    }
  }

  // realpath follows symbolic links: the path it gives names the same
  // directory wherever the caller stands.
  IoError AbsoluteDirectory(const std::string& path,
                            std::string* absolute) override {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return MapError(errno, Operation::kOther, &path);
    *absolute = resolved;
    free(resolved);
    return kNoError;
  }

  std::string NameForConsole(std::string_view name) const override {
    return std::string(name);
  }

  ConsoleCharacters ConsoleCharacterSet() const override {
    return LocaleIsUtf8() ? ConsoleCharacters::kUtf8
                          : ConsoleCharacters::kAscii;
  }

  bool KeysEqualIgnoringCase(std::string_view a,
                             std::string_view b) const override {
    return EqualIgnoringAsciiCase(a, b);
  }
  bool KeysFoldAsciiLettersOnly() const override { return true; }

  std::vector<std::uint32_t> CodeAddressesFrom(
      const void* return_address) override {
    void* frames[128];
    const int depth = backtrace(frames, 128);
    const auto start = reinterpret_cast<std::uintptr_t>(__executable_start);
    const auto end = reinterpret_cast<std::uintptr_t>(etext);
    return RelativeCodeAddresses(frames, static_cast<std::size_t>(depth),
                                 return_address, start, end);
  }
 private:
  // The locked directory is listed through the lock's own descriptor, as
  // its entries are reached, so that a directory moved or renamed during
  // the run is still the one listed. A listing needs a descriptor of its
  // own: closing it must not drop the lock.
  DIR* OpenListing(const std::string& directory) const {
    if (locked_fd_ < 0 || directory != locked_directory_) {
      return opendir(directory.empty() ? "." : directory.c_str());
    }
    const int fd = openat(locked_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
      const int error = errno;
      close(fd);
      errno = error;
    }
    return listing;
  }

  // A name within the locked directory is reached through the lock's own
  // descriptor, so that no call walks the directory's path again; the walk
  // makes four such calls a menu.
  AtPath At(const std::string& path) const {
    if (locked_fd_ >= 0 && path.size() > locked_directory_.size() &&
        path.compare(0, locked_directory_.size(), locked_directory_) == 0 &&
        path.find('/', locked_directory_.size()) == std::string::npos) {
      return AtPath{locked_fd_, path.c_str() + locked_directory_.size()};
    }
    return AtPath{AT_FDCWD, path.c_str()};
  }

  // The directory LockDirectory holds, ending in "/", and its descriptor.
  std::string locked_directory_;
  int locked_fd_ = -1;
  // The file last opened by OpenForReading, while it is open, and its status.
  FileHandle read_fd_ = -1;
  struct stat read_status_ {};
};

}  // namespace

std::unique_ptr<PreviewPlatform> MakeNativePreviewPlatform() {
  // A closed pipe or a file size limit makes a write fail, which the failure
  // stop reports, instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A standard stream that was closed at the start would hand its number to
  // the next file opened, and the console's lines could go into a menu
  // file. A descriptor that can be neither read nor written takes the number
  // instead, so that standard output still fails as a closed one does.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = open("/", O_PATH | O_DIRECTORY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
  return std::make_unique<PosixPlatform>();
}

std::unique_ptr<Platform> MakeNativePlatform() {
  return MakeNativePreviewPlatform();
}

}  // namespace menuconvert
