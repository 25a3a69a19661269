/*
 * Keeps a tree of names and files in maps and applies the rules for renaming, deleting, opening
 * and listing them. A path goes through the host to a directory key and a name key, the name found
 * there gives a file identity, and the identity gives the bytes. Handles also hold the identity,
 * so an open file stays reachable while its name moves or goes. Rename, delete and attribute calls
 * look the name up, check it, and put a changed copy back, so a refused call leaves the tree as it
 * was.
 */
#include "platform/memory_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/listing_rule.h"

namespace menuconvert {

namespace {

// Copies up to `capacity` bytes of `bytes` from `*position` on into
// `buffer`, moves `*position` past them and returns how many there were: 0
// at the end (also when `*position` lies beyond it), as a real file ends.
std::size_t ReadMemoryBlock(const std::string& bytes, std::size_t* position,
                            char* buffer, std::size_t capacity) {
  // Clamping first keeps the subtraction below from wrapping around: with position 10 and 4 bytes,
  // start is 4, count is 0 and the position is set back to 4.
  const std::size_t start = std::min(*position, bytes.size());
  const std::size_t count = std::min(capacity, bytes.size() - start);
  // memcpy must not be given a null pointer even for zero bytes, and an empty read may come with
  // one.
  if (count != 0) std::memcpy(buffer, bytes.data() + start, count);
  *position = start + count;
  return count;
}

}  // namespace

const StoredName* MemoryStore::Find(StoreHost& host,
                                    const std::string& path) const {
  if (directories_.empty()) return nullptr;
  return Find(host.PlaceOf(path));
}

const StoredName* MemoryStore::Find(const StorePlace& place) const {
  const auto directory = directories_.find(place.directory);
  if (directory == directories_.end()) return nullptr;
  const auto name = directory->second.find(place.key);
  // A name deleted or moved away is still returned, with exists false, so a caller must test both
  // the pointer and that flag.
  return name == directory->second.end() ? nullptr : &name->second;
}

StoredName MemoryStore::Lookup(StoreHost& host, const std::string& path) {
  // A deleted name counts as found here, which is what stops the host from bringing back the entry
  // underneath. The result is a copy, and changes to it count once Put stores it.
  if (const StoredName* found = Find(host, path)) return *found;
  return host.NameUnderneath(path, host.PlaceOf(path));
}

void MemoryStore::Put(const StorePlace& place, StoredName name) {
  directories_[place.directory][place.key] = std::move(name);
}

const MemoryStore::Names* MemoryStore::NamesIn(
    const std::string& directory_key) const {
  const auto found = directories_.find(directory_key);
  return found == directories_.end() ? nullptr : &found->second;
}

std::string MemoryStore::NewFile(StoredFile file) {
  // The counter never steps back and deleting a name leaves its file in the map, so an identity is
  // not given out twice.
  std::string identity = "made " + std::to_string(next_file_++);
  files_[identity] = std::move(file);
  return identity;
}

void MemoryStore::KeepFile(const std::string& identity, StoredFile file) {
  files_.emplace(identity, std::move(file));
}

bool MemoryStore::IsOpen(const std::string& identity) const {
  // The comparison is by identity, so a file opened through one name is also busy under another.
  // Handles made for writing are not shared and count too.
  return std::any_of(open_.begin(), open_.end(), [&](const auto& open) {
    return open.second.file == identity && !open.second.shared;
  });
}

const OpenStoredFile* MemoryStore::OpenRecord(FileHandle file) const {
  const auto found = open_.find(file);
  return found == open_.end() ? nullptr : &found->second;
}

IoError MemoryStore::Move(StoreHost& host, const std::string& source,
                          StoredName moved, const std::string& target) {
  // The host is asked before either name changes. FileOf throws on an unknown identity, so a name
  // from underneath must lead to a file already kept in the store.
  if (const IoError refused =
          host.RenameRefusal(source, FileOf(moved.file), target)) {
    return refused;
  }
  moved.name = host.PlaceOf(target).name;
  // A fresh order puts the renamed entry last in a listing: of orders 1, 2 and 3, renaming the
  // first gives 2, 3, 4.
  moved.order = NextOrder();
  StoredName gone;
  gone.name = host.PlaceOf(source).name;
  gone.order = NextOrder();
  // The source goes first, so that a file renamed to its own name keeps it.
  Put(host.PlaceOf(source), std::move(gone));
  Put(host.PlaceOf(target), std::move(moved));
  return kNoError;
}

IoError MemoryStore::RenameNoReplace(StoreHost& host, const std::string& source,
                                     const std::string& target,
                                     std::size_t max_name_length) {
  StoredName moved = Lookup(host, source);
  if (!moved.exists) return kErrorFileNotFound;
  // The bare name is measured in bytes, and one of exactly the maximum length passes.
  if (host.PlaceOf(target).name.size() > max_name_length) {
    return kErrorPathNotFound;
  }
  // Renaming a name to itself ends here too, since the source is still in place.
  if (Lookup(host, target).exists) return kErrorTargetExists;
  if (IsOpen(moved.file)) return kErrorAccessDenied;
  return Move(host, source, std::move(moved), target);
}

IoError MemoryStore::RenameReplacing(StoreHost& host, const std::string& source,
                                     const std::string& target) {
  StoredName moved = Lookup(host, source);
  if (!moved.exists) return kErrorFileNotFound;
  if (const StoredName in_the_way = Lookup(host, target); in_the_way.exists) {
    // Open handles are not checked: a reader of the replaced file keeps its bytes, because just
    // the name is overwritten.
    const StoredFile& replaced = FileOf(in_the_way.file);
    if (replaced.is_directory || replaced.held_by_other) {
      return kErrorAccessDenied;
    }
  }
  return Move(host, source, std::move(moved), target);
}

IoError MemoryStore::Remove(StoreHost& host, const std::string& path,
                            std::string* file) {
  const StoredName name = Lookup(host, path);
  if (!name.exists) return kErrorFileNotFound;
  if (FileOf(name.file).is_directory || IsOpen(name.file)) {
    return kErrorAccessDenied;
  }
  *file = name.file;
  // An exists-false record is stored instead of erasing the entry, or the next Lookup would ask
  // the host again.
  StoredName gone;
  gone.name = host.PlaceOf(path).name;
  gone.order = NextOrder();
  Put(host.PlaceOf(path), std::move(gone));
  return kNoError;
}

IoError MemoryStore::SetAttributes(StoreHost& host, const std::string& path,
                                   std::uint32_t attributes) {
  StoredName name = Lookup(host, path);
  if (!name.exists) return kErrorFileNotFound;
  name.attributes = (name.attributes & kAttributeDirectory) | attributes;
  // Order 0 marks a name that came from underneath; it takes its listing place now, while a name
  // already ordered keeps its own.
  if (name.order == 0) name.order = NextOrder();
  Put(host.PlaceOf(path), std::move(name));
  return kNoError;
}

IoError MemoryStore::CreateForWriting(StoreHost& host, const std::string& path,
                                      FileHandle* file) {
  // Find asks the store alone, so an entry that lies just underneath does not refuse the create,
  // nor does a deleted name.
  if (const StoredName* existing = Find(host, path);
      existing != nullptr && existing->exists) {
    return kErrorTargetExists;
  }
  StoredName name;
  name.exists = true;
  // A new identity keeps old bytes from returning when a deleted name is created again.
  name.file = NewFile(StoredFile{});
  name.attributes = kAttributeArchive;
  name.name = host.PlaceOf(path).name;
  name.order = NextOrder();
  *file = OpenHandle(OpenStoredFile{name.file, path, 0, true});
  Put(host.PlaceOf(path), std::move(name));
  return kNoError;
}

IoError MemoryStore::Open(const std::string& identity, const std::string& path,
                          OpenMode mode, FileHandle* file) {
  const StoredFile& found = FileOf(identity);
  const bool shared = mode == OpenMode::kSharedReading;
  // Shared reading skips the IsOpen test, so it can open a file that is still being written.
  if (shared) {
    if (found.is_directory || found.not_regular) return kErrorNotRegularFile;
    if (found.held_by_other) return kErrorLockedByAnotherProcess;
  } else if (found.is_directory || found.not_regular || found.held_by_other ||
             IsOpen(identity)) {
    return kErrorAccessDenied;
  }
  *file = OpenHandle(OpenStoredFile{identity, path, 0, false, shared});
  return kNoError;
}

FileHandle MemoryStore::OpenHandle(OpenStoredFile open) {
  // Closed handles are not reused: a store built with 3 and 1 gives 3, 4, 5.
  const FileHandle handle = next_handle_;
  next_handle_ += handle_step_;
  open_[handle] = std::move(open);
  return handle;
}

IoError MemoryStore::Read(FileHandle file, char* buffer, std::size_t capacity,
                          std::size_t* count) {
  const auto open = open_.find(file);
  // The bytes are looked up afresh on each read, so a shared reader that got 0 at the end gets 3
  // more once a writer appends 3.
  if (open == open_.end() || open->second.writing) return kErrorInvalidHandle;
  *count = ReadMemoryBlock(FileOf(open->second.file).bytes,
                           &open->second.position, buffer, capacity);
  return kNoError;
}

IoError MemoryStore::Write(FileHandle file, const char* bytes,
                           std::size_t count) {
  const auto open = open_.find(file);
  if (open == open_.end() || !open->second.writing) return kErrorInvalidHandle;
  FileOf(open->second.file).bytes.append(bytes, count);
  return kNoError;
}

void MemoryStore::List(const Names& names, std::string_view pattern,
                       std::uint32_t attribute_mask,
                       std::vector<DirectoryEntry>* entries) const {
  std::vector<const StoredName*> kept;
  for (const auto& [key, name] : names) {
    if (name.exists &&
        ListingKeeps(pattern, attribute_mask, name.name, name.attributes)) {
      kept.push_back(&name);
    }
  }
  // The map runs in key order, so the kept names are sorted by when they appeared.
  std::sort(kept.begin(), kept.end(),
            [](const StoredName* a, const StoredName* b) {
              return a->order < b->order;
            });
  for (const StoredName* name : kept) {
    entries->push_back(DirectoryEntry{name->name, name->attributes});
  }
}

}  // namespace menuconvert
