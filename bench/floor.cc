// The floor of the directory benchmark: the least a correct run of the
// converter must ask of the system on a menu directory, and nothing more.
// No field is read, no item assembled, no line formatted: the converted
// file is that many bytes of filler.
//
//   floor DIRECTORY SIZES
//
// SIZES lists "NAME SIZE" lines: the size of the converted file the
// converter writes for each legacy menu file. It is read before the first
// file operation, and is no part of what is measured beyond its start-up.
//
// Call by call, and why a correct run needs each:
//
// - open(DIRECTORY, O_DIRECTORY): one descriptor names the directory for
//   every call below, so no call walks the path again; the listings, the
//   renames, opens, creates, the flush and the deletes all go through it.
// - getdents64 to the end, once: the listing of "*.mnu" (names ending in
//   ".mnu", ASCII letters folded), taken whole before the first rename so
//   that the run never takes up its own converted files or legacy copies.
//   The same pass looks for "*.oldmnu": a legacy copy of an earlier run may
//   be the only copy of a legacy menu, which the renames and the clean-up
//   would destroy, so a run that finds one must refuse to start. The entry's
//   own type tells a regular file from anything else; no entry is stat'ed.
// - for each legacy menu file, in listing order, before the first rename:
//   openat(O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), read() of its
//   first 256 bytes, close(): a file that begins as a converted menu would
//   be destroyed by a second conversion, so a run that finds one must
//   refuse to start, and only its first block tells. (The look at the six
//   lines themselves costs no call; the floor makes none.)
// Then for each legacy menu file, in listing order:
// - write(1) of the console buffer when it is full: the operator's record
//   of the run, "Converting: NAME" CR LF, collected in a 256-byte buffer and
//   handed over in whole blocks, as the converter does when its output is
//   no console (the benchmark always runs both with their output in a file).
// - renameat2(RENAME_NOREPLACE) to the legacy copy (the name up to its first
//   dot, then ".oldmnu"): the legacy menu must survive under that name until
//   its converted file is on stable storage, and nothing may be replaced on
//   the way. No delete before it: the look above proved that no legacy copy
//   was there, so the only copy that can be in the way is one this run made
//   for an earlier name that agrees up to the first dot ("main.mnu" and
//   "main.old.mnu"), which the converter replaces; only then is it deleted
//   here, and no benchmark directory holds such names.
// - openat(O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) of the legacy copy
//   and read() in 64 KiB blocks (the converter's read block) until one
//   returns 0: every byte must be read to convert it, and the end is known
//   only from that last read. O_NONBLOCK so that a named pipe can never hang
//   the run. A legacy file that the listing showed as a link is fstat'ed
//   once open, so that only a regular file is read; a plain entry needs no
//   look.
// - openat(O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
//   0666) of the converted file under the legacy menu's name: it must hold
//   the converted bytes and nothing else, also should a file of that name
//   have appeared since the rename, and O_TRUNC empties it in the open
//   itself, so no ftruncate. Made by the menus' owner, as every
//   benchmark run is, it has the legacy file's owner and mode from the
//   create, so no fstat, fchown or fchmod. No flock: with the bulletin-board
//   system stopped and one converter at a time, nothing else holds a menu
//   file.
// - write() in 256-byte blocks (the converter's write block) of the size the
//   converter writes, the last one shorter.
// - close() of both: every descriptor must be given back, or a large
//   directory runs out of them; the converted file's close also reports a
//   failed write.
// After the last file:
// - syncfs() of the directory's file system, once: when a legacy copy is
//   deleted its converted file is the only copy of that menu, so every
//   converted file and every directory entry must be on stable storage
//   first, and a write-back error must be seen before anything is deleted.
// - write(1) of what is left in the console buffer, also before the
//   clean-up: should the console fail, the legacy copies are still there.
// - lseek() back to the start of the directory and getdents64 to the end:
//   the listing of "*.oldmnu", and unlinkat() of each entry that is no
//   directory as it is listed. The clean-up removes every legacy copy the
//   run made; since none was there before, those are all it finds.
//
// The start-up lines are printed as the converter prints them, so that the
// console bytes are the same; they go through the same buffer and cost no
// call of their own.
//
// Nothing else: no directory lock and no file locks (see the flock above),
// no stat of listed entries, no free-space check, no owner or mode copied,
// no flush per file. Each call's result is checked, which costs no call.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/text_file.h"
#include "version.h"

namespace {

// The converter's console buffer and its longest line.
constexpr std::size_t kConsoleBlock = 256;
constexpr std::size_t kMaxConsoleLine = 255;
// What one getdents64 call fills, the size glibc's readdir asks for.
constexpr std::size_t kListingBlock = 32 * 1024;

int Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  return 1;
}

bool EndsWithIgnoringCase(const char* name, const char* suffix) {
  const std::size_t name_length = std::strlen(name);
  const std::size_t suffix_length = std::strlen(suffix);
  if (name_length < suffix_length) return false;
  const char* tail = name + name_length - suffix_length;
  for (std::size_t i = 0; i < suffix_length; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class ConsoleBuffer {
 public:
  bool Line(const std::string& text) {
    return Put(text.data(), text.size() < kMaxConsoleLine ? text.size() : kMaxConsoleLine) &&
           Put("\r\n", 2);
  }
  bool HandOver() {
    const char* bytes = buffer_;
    std::size_t left = filled_;
    filled_ = 0;
    while (left != 0) {
      const ssize_t written = write(STDOUT_FILENO, bytes, left);
      if (written <= 0) {
        if (written < 0 && errno == EINTR) continue;
        return false;
      }
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
    return true;
  }

 private:
  bool Put(const char* bytes, std::size_t count) {
    while (count != 0) {
      if (filled_ == sizeof buffer_ && !HandOver()) return false;
      std::size_t room = sizeof buffer_ - filled_;
      if (room > count) room = count;
      std::memcpy(buffer_ + filled_, bytes, room);
      filled_ += room;
      bytes += room;
      count -= room;
    }
    return true;
  }

  char buffer_[kConsoleBlock];
  std::size_t filled_ = 0;
};

struct LegacyFile {
  std::string name;
  unsigned char type;  // d_type of its entry
};

// Calls `visit` with each entry of the directory, from its start, in
// getdents64 order; stops early when `visit` returns false.
template <typename Visit>
bool ListDirectory(int directory, Visit visit) {
  static char block[kListingBlock];
  for (;;) {
    const ssize_t got = getdents64(directory, block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(block + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      if (!visit(entry->d_name, entry->d_type)) return false;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY SIZES\n", argv[0]);
    return 2;
  }
  std::unordered_map<std::string, std::size_t> converted_sizes;
  if (std::FILE* sizes = std::fopen(argv[2], "r")) {
    char name[256];
    unsigned long size = 0;
    while (std::fscanf(sizes, "%255s %lu", name, &size) == 2) converted_sizes[name] = size;
    std::fclose(sizes);
  } else {
    return Fail("cannot read", argv[2]);
  }

  ConsoleBuffer console;
  console.Line("");
  console.Line("Tallow BBS Menu File Converter for Tallow BBS v" MENUCONVERT_VERSION " A15");
  console.Line("");
  console.Line("THIS SHOULD ONLY BE EXECUTED ONCE IN YOUR MENUS DIRECTORY!");
  console.Line("");

  const int directory = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return Fail("cannot open", argv[1]);

  std::vector<LegacyFile> legacy_files;
  bool legacy_copy_found = false;
  if (!ListDirectory(directory, [&](const char* name, unsigned char type) {
        if (EndsWithIgnoringCase(name, ".mnu")) legacy_files.push_back({name, type});
        if (EndsWithIgnoringCase(name, ".oldmnu")) legacy_copy_found = true;
        return true;
      })) {
    return Fail("cannot list", argv[1]);
  }
  if (legacy_copy_found) {
    errno = EEXIST;
    return Fail("legacy copies of an earlier run in", argv[1]);
  }

  for (const LegacyFile& file : legacy_files) {
    const int menu = openat(directory, file.name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (menu < 0) return Fail("cannot open", file.name);
    char first_block[256];
    std::size_t filled = 0;
    while (filled < sizeof first_block) {
      const ssize_t got = read(menu, first_block + filled, sizeof first_block - filled);
      if (got < 0) return Fail("cannot read", file.name);
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    close(menu);
  }
  static char read_block[menuconvert::kDefaultReadBlockSize];
  static char write_block[menuconvert::kWriteBlockSize];
  std::memset(write_block, 'x', sizeof write_block);
  std::unordered_set<std::string> copies_made;

  for (const LegacyFile& file : legacy_files) {
    const std::string& name = file.name;
    if (file.type != DT_REG && file.type != DT_LNK && file.type != DT_UNKNOWN) {
      errno = EACCES;
      return Fail("not a regular file:", name);
    }
    if (!console.Line("Converting: " + name)) return Fail("cannot print", name);
    const std::string copy_name = name.substr(0, name.find('.')) + ".oldmnu";
    if (!copies_made.insert(copy_name).second) unlinkat(directory, copy_name.c_str(), 0);
    if (renameat2(directory, name.c_str(), directory, copy_name.c_str(),
                  RENAME_NOREPLACE) != 0) {
      return Fail("cannot rename", name);
    }
    const int legacy = openat(directory, copy_name.c_str(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (legacy < 0) return Fail("cannot open", copy_name);
    if (file.type != DT_REG) {
      struct stat status;
      if (fstat(legacy, &status) != 0 || !S_ISREG(status.st_mode)) {
        errno = EACCES;
        return Fail("not a regular file:", copy_name);
      }
    }
    for (;;) {
      const ssize_t got = read(legacy, read_block, sizeof read_block);
      if (got < 0) return Fail("cannot read", copy_name);
      if (got == 0) break;
    }
    const int converted =
        openat(directory, name.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (converted < 0) return Fail("cannot create", name);
    const auto size = converted_sizes.find(name);
    if (size == converted_sizes.end()) {
      errno = ENOENT;
      return Fail("no converted size for", name);
    }
    for (std::size_t left = size->second; left != 0;) {
      const std::size_t count = left < sizeof write_block ? left : sizeof write_block;
      if (write(converted, write_block, count) != static_cast<ssize_t>(count)) {
        return Fail("cannot write", name);
      }
      left -= count;
    }
    if (close(converted) != 0) return Fail("cannot close", name);
    close(legacy);
  }
  legacy_files.clear();
  legacy_files.shrink_to_fit();

  if (syncfs(directory) != 0) return Fail("cannot flush", argv[1]);
  if (!console.HandOver()) return Fail("cannot print", "the last lines");

  if (lseek(directory, 0, SEEK_SET) != 0) return Fail("cannot list", argv[1]);
  int failed_deletes = 0;
  if (!ListDirectory(directory, [&](const char* name, unsigned char type) {
        if (!EndsWithIgnoringCase(name, ".oldmnu")) return true;
        if (type == DT_UNKNOWN) {
          struct stat status;
          if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
          if (S_ISDIR(status.st_mode)) return true;
        } else if (type == DT_DIR) {
          return true;
        }
        if (unlinkat(directory, name, 0) != 0) ++failed_deletes;
        return true;
      })) {
    return Fail("cannot list", argv[1]);
  }
  if (failed_deletes != 0) {
    std::fprintf(stderr, "floor: %d legacy copies not deleted\n", failed_deletes);
    return 1;
  }
  return 0;
}
