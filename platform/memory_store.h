// Files and the names that lead to them, kept in memory: the one set of
// rules for renaming, deleting, creating, opening, reading, writing and
// listing that both in-memory platforms stand on, the tests' fake and the
// preview's dry run.
//
// A name lies in a directory. Which directory and which name a path spells
// is the platform's to say (StoreHost), so that two spellings meet in one
// name wherever its file system takes them for one, and so is what lies
// underneath the store and what the system would refuse. A name leads to a file
// by the file's identity: a rename moves the name and keeps the file, two
// names may lead to one file, and each file made is a new identity. A name
// deleted or moved away stays, leading nowhere, so that it hides whatever
// lies underneath the store.
#ifndef MENUCONVERT_PLATFORM_MEMORY_STORE_H_
#define MENUCONVERT_PLATFORM_MEMORY_STORE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace menuconvert {

// As many symbolic links as a system follows on one path before it gives
// up.
constexpr int kMostLinksFollowed = 40;

struct StoredFile {
  bool is_directory = false;
  // A symbolic link, which an open follows by the path it holds.
  bool is_link = false;
  std::string link_target;
  std::string bytes;
  // Bytes written earlier and handed over by the platform, which no longer
  // holds them: the file is that much longer than `bytes`. Only a file
  // nothing reads again is handed over.
  std::uint64_t handed_over = 0;
  // Where the bytes lie on the disk, for a file that was there before and
  // has not been written since; empty for a file made in memory.
  std::string disk_path;
  // Another process holds the file, so that no open without sharing gets it.
  bool held_by_other = false;
  // A FIFO, a device or the like: listed as a file, read by no one.
  bool not_regular = false;
};

struct StoredName {
  // False for a name deleted or moved away.
  bool exists = false;
  std::string file;  // the identity of the StoredFile it leads to
  std::uint32_t attributes = 0;
  std::string name;  // bare, as it was spelled when it was made
  // When the name appeared, which orders a listing; 0 for one that lies
  // underneath and is not in the store yet.
  std::uint64_t order = 0;
};

// Where a path leads: its directory's key, and its name's key there.
struct StorePlace {
  std::string directory;
  std::string key;
  std::string name;  // bare, as the path spells it
};

// The platform a store serves: where its paths lead, what lies underneath
// the store, and what the system would refuse.
class StoreHost {
 public:
  virtual StorePlace PlaceOf(const std::string& path) = 0;
  // What `path` names when the store holds nothing for it.
  virtual StoredName NameUnderneath(const std::string& /*path*/,
                                    const StorePlace& /*place*/) {
    return StoredName{};
  }
  // The error the system underneath would refuse a rename of `file` from
  // `source` to `target` with, once the store's own rules allow it.
  virtual IoError RenameRefusal(const std::string& /*source*/,
                                const StoredFile& /*file*/,
                                const std::string& /*target*/) {
    return kNoError;
  }

 protected:
  ~StoreHost() = default;
};

struct OpenStoredFile {
  std::string file;  // identity
  std::string path;  // as it was opened
  std::size_t position = 0;
  bool writing = false;
  // Shared readers keep no one out.
  bool shared = false;
};

enum class OpenMode { kReading, kSharedReading };

class MemoryStore {
 public:
  // The names of one directory, by key.
  using Names = std::map<std::string, StoredName>;

  // Handles are counted from `first_handle` by `step`, so that a platform
  // can keep them apart from the system's.
  MemoryStore(FileHandle first_handle, FileHandle step)
      : next_handle_(first_handle), handle_step_(step) {}

  // Every call that takes a path is given the `host` it serves, which tells
  // where the path leads.

  // What the store holds at `place`; nullptr when it holds nothing.
  const StoredName* Find(const StorePlace& place) const;
  // The same for `path`; while the store holds no name at all, no place is
  // asked of the platform.
  const StoredName* Find(StoreHost& host, const std::string& path) const;
  // `path` as it stands now: the store's name, else what lies underneath.
  StoredName Lookup(StoreHost& host, const std::string& path);
  void Put(const StorePlace& place, StoredName name);
  std::uint64_t NextOrder() { return next_order_++; }
  bool HoldsNoNames() const { return directories_.empty(); }
  // nullptr when the store holds no name of that directory.
  const Names* NamesIn(const std::string& directory_key) const;
  // Every directory the store holds names of, by key.
  const std::map<std::string, Names>& Directories() const {
    return directories_;
  }

  // A new file, under a new identity.
  std::string NewFile(StoredFile file);
  // Keeps `file` under `identity` unless the store has one by that identity.
  void KeepFile(const std::string& identity, StoredFile file);
  StoredFile& FileOf(const std::string& identity) {
    return files_.at(identity);
  }
  const StoredFile& FileOf(const std::string& identity) const {
    return files_.at(identity);
  }
  // True when a handle holds the file without sharing it.
  bool IsOpen(const std::string& identity) const;
  const OpenStoredFile* OpenRecord(FileHandle file) const;
  int OpenCount() const { return static_cast<int>(open_.size()); }

  // Moves the name `source` to `target`, which no existing name may bear
  // (kErrorTargetExists) and which must fit a name's length. A file held
  // open is not moved (5).
  IoError RenameNoReplace(StoreHost& host, const std::string& source,
                          const std::string& target,
                          std::size_t max_name_length);
  // Moves the name `source` to `target`, replacing any name there but a
  // directory or a file another process holds (5).
  IoError RenameReplacing(StoreHost& host, const std::string& source,
                          const std::string& target);
  // Deletes a name that leads to a file, not a directory, that is not held
  // open (5); `*file` is the identity it led to.
  IoError Remove(StoreHost& host, const std::string& path, std::string* file);
  // Sets the attribute bits of a name; the directory bit stays as it is.
  IoError SetAttributes(StoreHost& host, const std::string& path,
                        std::uint32_t attributes);
  // Makes a new file with ordinary attributes under `path` and opens it for
  // writing. Never opens what the name leads to: a name the store holds
  // that leads to anything at all (a file, a directory, a symbolic link,
  // whether or not it leads on) is refused with kErrorTargetExists.
  IoError CreateForWriting(StoreHost& host, const std::string& path,
                           FileHandle* file);
  // Opens the file `identity`, which `path` led to. Reading without
  // sharing is refused (5) for anything but a regular file and for a file
  // held open or by another process; shared reading for anything but a
  // regular file
  // (kErrorNotRegularFile) and a file another process holds
  // (kErrorLockedByAnotherProcess).
  IoError Open(const std::string& identity, const std::string& path,
               OpenMode mode, FileHandle* file);
  // ReadBlock and WriteBlock on a handle of the store: kErrorInvalidHandle
  // for any other, or one opened the other way.
  IoError Read(FileHandle file, char* buffer, std::size_t capacity,
               std::size_t* count);
  IoError Write(FileHandle file, const char* bytes, std::size_t count);
  void Close(FileHandle file) { open_.erase(file); }

  // The names of `names` a listing of `pattern` for `attribute_mask` keeps,
  // in the order they appeared, appended to `entries`.
  void List(const Names& names, std::string_view pattern,
            std::uint32_t attribute_mask,
            std::vector<DirectoryEntry>* entries) const;

 private:
  // Moves `moved`, the name `source` bore, to `target`, unless the host
  // refuses it.
  IoError Move(StoreHost& host, const std::string& source, StoredName moved,
               const std::string& target);
  FileHandle OpenHandle(OpenStoredFile open);

  std::map<std::string, StoredFile> files_;
  std::map<std::string, Names> directories_;
  std::map<FileHandle, OpenStoredFile> open_;
  FileHandle next_handle_;
  FileHandle handle_step_;
  std::uint64_t next_order_ = 1;
  std::uint64_t next_file_ = 1;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_MEMORY_STORE_H_
