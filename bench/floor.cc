// The floor of the directory benchmark: the file operations the converter
// makes on a menu directory, in the same order, with the same block sizes
// and the same system calls as its POSIX platform layer, and nothing else:
// no field is read, no item assembled, no line formatted, nothing printed.
//
//   floor DIRECTORY SIZES
//
// SIZES lists "NAME SIZE" lines: the size of the converted file the
// converter writes for each legacy menu file. It is read before the first
// file operation.
//
// Lock the directory, list "*.mnu", and make sure no "*.oldmnu" is there.
// For each "*.mnu" entry, in listing order: delete a stale legacy copy,
// rename to the legacy copy without replacing, open it for reading (checked
// and locked), create the converted file (checked, locked, emptied, given
// the legacy file's owner and mode), read the legacy copy in blocks until the
// end, write the converted size in 256-byte blocks, close both. Then put the
// file system on stable storage, list "*.oldmnu" and delete every plain file
// found.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/text_file.h"

namespace {

bool MatchesSuffixIgnoringCase(const char* name, const char* suffix) {
  const std::size_t name_length = std::strlen(name);
  const std::size_t suffix_length = std::strlen(suffix);
  if (name_length < suffix_length) return false;
  return strcasecmp(name + name_length - suffix_length, suffix) == 0;
}

// The listing, as the converter takes it: every entry whose name matches,
// each with its status for the attribute set.
std::vector<std::string> List(const std::string& directory, const char* suffix,
                              bool files_only) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const struct dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!MatchesSuffixIgnoringCase(name, suffix)) continue;
    struct stat status;
    if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (files_only && S_ISDIR(status.st_mode)) continue;
    names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

int Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY SIZES\n", argv[0]);
    return 2;
  }
  const std::string directory = std::string(argv[1]) + "/";
  std::unordered_map<std::string, std::size_t> converted_sizes;
  if (std::FILE* sizes = std::fopen(argv[2], "r")) {
    char name[256];
    unsigned long size = 0;
    while (std::fscanf(sizes, "%255s %lu", name, &size) == 2) converted_sizes[name] = size;
    std::fclose(sizes);
  } else {
    return Fail("cannot read", argv[2]);
  }

  const int lock = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    return Fail("cannot lock", directory);
  }
  const std::vector<std::string> legacy_names = List(directory, ".mnu", false);
  if (!List(directory, ".oldmnu", false).empty()) {
    errno = EEXIST;
    return Fail("legacy copies already in", directory);
  }

  static char read_block[menuconvert::kDefaultReadBlockSize];
  static char write_block[menuconvert::kWriteBlockSize];
  std::memset(write_block, 'x', sizeof write_block);

  for (const std::string& name : legacy_names) {
    const std::string menu_path = directory + name;
    const std::string copy_path = directory + name.substr(0, name.find('.')) + ".oldmnu";
    unlink(copy_path.c_str());
    if (renameat2(AT_FDCWD, menu_path.c_str(), AT_FDCWD, copy_path.c_str(),
                  RENAME_NOREPLACE) != 0) {
      return Fail("cannot rename", menu_path);
    }
    const int legacy =
        open(copy_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status;
    if (legacy < 0 || fstat(legacy, &status) != 0 || flock(legacy, LOCK_EX | LOCK_NB) != 0) {
      return Fail("cannot open", copy_path);
    }
    const int converted = open(menu_path.c_str(),
                               O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    struct stat created;
    if (converted < 0 || fstat(converted, &created) != 0 ||
        flock(converted, LOCK_EX | LOCK_NB) != 0 || ftruncate(converted, 0) != 0) {
      return Fail("cannot create", menu_path);
    }
    struct stat model;
    if (fstat(legacy, &model) != 0 ||
        (fchown(converted, model.st_uid, model.st_gid) != 0 && errno != EPERM) ||
        fchmod(converted, (model.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) {
      return Fail("cannot give owner and mode to", menu_path);
    }
    // The converter reads the whole legacy copy before it writes a byte.
    for (;;) {
      const ssize_t got = read(legacy, read_block, sizeof read_block);
      if (got < 0) return Fail("cannot read", copy_path);
      if (got == 0) break;
    }
    std::size_t left = converted_sizes[name];
    while (left != 0) {
      const std::size_t count = left < sizeof write_block ? left : sizeof write_block;
      if (write(converted, write_block, count) != static_cast<ssize_t>(count)) {
        return Fail("cannot write", menu_path);
      }
      left -= count;
    }
    close(converted);
    close(legacy);
  }

  const int flushed = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (flushed < 0 || syncfs(flushed) != 0) return Fail("cannot flush", directory);
  close(flushed);

  for (const std::string& name : List(directory, ".oldmnu", true)) {
    unlink((directory + name).c_str());
  }
  return 0;
}
