#include "check/dry_run_platform.h"

#include <algorithm>
#include <utility>

#include "formats/io_failure.h"
#include "platform/ascii_names.h"
#include "platform/path_parts.h"

namespace menuconvert {

DryRunPlatform::DryRunPlatform(PreviewPlatform& disk, std::string program_path)
    : PlatformWrapper(disk),
      disk_(disk),
      program_path_(std::move(program_path)),
      syntax_(disk.Syntax()) {}

std::string DryRunPlatform::DirectoryOf(const std::string& path) const {
  // A bare name lies in the working directory: no directory part.
  return std::string(SplitAtLastSeparator(path, syntax_.separators).directory);
}

std::string DryRunPlatform::NameOf(const std::string& path) const {
  return std::string(SplitAtLastSeparator(path, syntax_.separators).name);
}

std::string NameKey(std::string name, PathSyntax syntax) {
  if (syntax.names_ignore_case) {
    for (char& character : name) character = FoldAscii(character);
  }
  return name;
}

std::string DryRunPlatform::Key(const std::string& path) const {
  return NameKey(path, syntax_);
}

std::uint64_t AllocatedSize(std::uint64_t size, std::uint64_t block_size) {
  if (block_size == 0) return size;
  return (size + block_size - 1) / block_size * block_size;
}

const std::string& DryRunPlatform::DirectoryKey(const std::string& directory) {
  const auto known = directory_keys_.find(directory);
  if (known != directory_keys_.end()) return known->second;
  std::string identity;
  // A directory the disk cannot tell is kept by its spelling.
  std::string key =
      disk_.DirectoryIdentity(directory.empty() ? std::string(".") : directory,
                              &identity) == kNoError
          ? "directory " + identity
          : "spelled " + Key(directory);
  return directory_keys_.emplace(directory, std::move(key)).first->second;
}

StorePlace DryRunPlatform::PlaceOf(const std::string& path) {
  return StorePlace{DirectoryKey(DirectoryOf(path)), Key(NameOf(path)),
                    NameOf(path)};
}

IoError DryRunPlatform::RenameRefusal(const std::string& source,
                                      const StoredFile& file,
                                      const std::string& target) {
  return disk_.ProbeRename(file.disk_path.empty() ? source : file.disk_path,
                           target);
}

const std::string* DryRunPlatform::IdentityAt(const std::string& path) const {
  const auto directory = directory_keys_.find(DirectoryOf(path));
  if (directory == directory_keys_.end()) return nullptr;
  const MemoryStore::Names* names = store_.NamesIn(directory->second);
  if (names == nullptr) return nullptr;
  const auto name = names->find(Key(NameOf(path)));
  if (name == names->end() || !name->second.exists) return nullptr;
  return &name->second.file;
}

const std::string* DryRunPlatform::WrittenIdentity(
    const std::string& path) const {
  const std::string* identity = IdentityAt(path);
  if (identity == nullptr) return nullptr;
  const StoredFile& file = store_.FileOf(*identity);
  if (!file.disk_path.empty() || file.is_directory || file.is_link) {
    return nullptr;
  }
  return identity;
}

const std::string* DryRunPlatform::WrittenFile(const std::string& path) const {
  const std::string* identity = WrittenIdentity(path);
  return identity == nullptr ? nullptr : &store_.FileOf(*identity).bytes;
}

std::string DryRunPlatform::TakeWrittenFile(const std::string& path) {
  const std::string* identity = WrittenIdentity(path);
  if (identity == nullptr) return std::string();
  StoredFile& file = store_.FileOf(*identity);
  if (keeps_written_bytes_) return file.bytes;
  std::string bytes;
  bytes.swap(file.bytes);
  file.handed_over += bytes.size();
  return bytes;
}

bool DryRunPlatform::LastLine(std::string* line) const {
  if (printed_line_) *line = last_line_;
  return printed_line_;
}

OwnerAndMode DryRunPlatform::OwnerAndModeFor(const std::string& path) const {
  const std::string* identity = IdentityAt(path);
  if (identity == nullptr) return OwnerAndMode{};
  const auto model = models_.find(*identity);
  return model == models_.end() ? OwnerAndMode{} : model->second;
}

// A model read from the disk is asked for its owner and mode through the
// descriptor the run reads, so a name changed since cannot lead elsewhere;
// a model in memory (a menu the run converted earlier, reached through a
// link) passes on what it was given.
IoError DryRunPlatform::CopyOwnerAndMode(FileHandle model, FileHandle file) {
  // The run's own call cannot fail here, whatever is kept for it.
  const OpenStoredFile* written = store_.OpenRecord(file);
  if (written == nullptr || !written->writing) return kNoError;
  OwnerAndMode found;
  if (!IsMemoryHandle(model)) {
    if (disk_.ReadOwnerAndMode(model, &found) != kNoError) {
      found = OwnerAndMode{};
    }
  } else if (const OpenStoredFile* read = store_.OpenRecord(model)) {
    const auto known = models_.find(read->file);
    if (known != models_.end()) found = known->second;
  }
  models_[written->file] = found;
  return kNoError;
}

IoError DryRunPlatform::Refusal(const std::string& path) const {
  const auto found = refusals_.find(Key(path));
  return found == refusals_.end() ? kNoError : found->second;
}

StoredName DryRunPlatform::NameUnderneath(const std::string& path,
                                          const StorePlace& place) {
  // The whole directory is listed once, the first time one of its names is
  // looked at.
  const std::string directory = DirectoryOf(path);
  const std::string& directory_key = place.directory;
  auto listed = disk_listing_.find(directory_key);
  if (listed == disk_listing_.end()) {
    std::vector<DirectoryEntry> entries;
    EntryCollector collector(&entries);
    PlatformWrapper::ListEntries(directory + "*", kAttributeAnyEntry,
                                 collector);
    DiskListing listing{directory, {}};
    for (DirectoryEntry& entry : entries) {
      listing.entries[Key(entry.name)] = std::move(entry);
    }
    listed = disk_listing_.emplace(directory_key, std::move(listing)).first;
  }
  StoredName name;
  const auto entry = listed->second.entries.find(place.key);
  if (entry == listed->second.entries.end()) return name;
  name.exists = true;
  name.attributes = entry->second.attributes;
  name.name = entry->second.name;
  StoredFile file;
  file.is_directory = (entry->second.attributes & kAttributeDirectory) != 0;
  file.disk_path = listed->second.directory + entry->second.name;
  // A symbolic link is known by its own entry; anything else by what the
  // disk says it is, so that hard links share one file. Where the disk
  // cannot tell, the entry stands for a file of its own.
  std::string identity;
  disk_.ReadSymbolicLink(file.disk_path, &file.is_link, &file.link_target);
  if (file.is_link) {
    name.file = "link " + directory_key + "/" + Key(name.name);
  } else if (disk_.FileIdentity(file.disk_path, &identity) == kNoError) {
    name.file = "disk " + identity;
  } else {
    name.file = "entry " + directory_key + "/" + Key(name.name);
  }
  store_.KeepFile(name.file, std::move(file));
  return name;
}

IoError DryRunPlatform::WriteStandardOutput(const char* bytes,
                                            std::size_t count) {
  // Only the last whole line is kept: what the run ends with.
  unfinished_line_.append(bytes, count);
  std::size_t start = 0;
  for (std::size_t end;
       (end = unfinished_line_.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    last_line_.assign(unfinished_line_, start, end - start);
    printed_line_ = true;
  }
  unfinished_line_.erase(0, start);
  return kNoError;
}

IoError DryRunPlatform::ListEntries(const std::string& mask,
                                    std::uint32_t attribute_mask,
                                    EntrySink& sink) {
  const MemoryStore::Names* names =
      store_.HoldsNoNames() ? nullptr
                            : store_.NamesIn(DirectoryKey(DirectoryOf(mask)));
  // Untouched, the directory lists exactly as the disk lists it.
  if (names == nullptr) {
    return PlatformWrapper::ListEntries(mask, attribute_mask, sink);
  }
  // Taken whole before the sink sees an entry, since the sink may delete
  // one, which changes the names of the run.
  std::vector<DirectoryEntry> listed;
  EntryCollector collector(&listed);
  const IoError error =
      PlatformWrapper::ListEntries(mask, attribute_mask, collector);
  listed.erase(std::remove_if(listed.begin(), listed.end(),
                              [&](const DirectoryEntry& entry) {
                                return names->count(Key(entry.name)) != 0;
                              }),
               listed.end());
  // Names the run made or changed come last, in the order it made them.
  store_.List(*names, NameOf(mask), attribute_mask, &listed);
  for (const DirectoryEntry& entry : listed) {
    sink.Take(entry.name, entry.attributes);
  }
  return error;
}

IoError DryRunPlatform::RenameNoReplace(const std::string& source,
                                        const std::string& target) {
  return store_.RenameNoReplace(*this, source, target, syntax_.max_name_length);
}

IoError DryRunPlatform::LockDirectory(const std::string& directory) {
  const IoError found = disk_.ProbeDirectoryLock(directory);
  if (found == kErrorLockedByAnotherProcess) return found;
  lock_probe_error_ = found;
  return kNoError;
}

IoError DryRunPlatform::SetAttributeBits(const std::string& path,
                                         std::uint32_t attributes) {
  return store_.SetAttributes(*this, path, attributes);
}

IoError DryRunPlatform::RemoveFile(const std::string& path) {
  std::string removed;
  const IoError error = store_.Remove(*this, path, &removed);
  // A legacy copy's file, made free when its one name goes.
  if (error == kNoError && removed.rfind("disk ", 0) == 0) --files_made_;
  return error;
}

IoError DryRunPlatform::OpenOnDisk(const std::string& path,
                                   const std::string& disk_path, DiskOpen how,
                                   FileHandle* file) {
  // The probe comes first: the shared open, while it lasts, would refuse
  // it as another program's open would.
  IoError error;
  if (how == DiskOpen::kFirstLook) {
    error = PlatformWrapper::OpenForFirstLook(disk_path, file);
  } else {
    error = disk_.ProbeOpenForReading(disk_path);
    if (error == kNoError) error = disk_.OpenForSharedReading(disk_path, file);
  }
  if (error == kNoError) return kNoError;
  refusals_[Key(path)] = error;
  // What the converter's exclusive open would meet.
  if (how != DiskOpen::kFirstLook && (error == kErrorNotRegularFile ||
                                      error == kErrorLockedByAnotherProcess)) {
    return kErrorAccessDenied;
  }
  return error;
}

// A symbolic link leads on by the path it holds, so the name it holds is
// looked up again, among the names as the run has left them: a link to a
// menu converted earlier in the run reads the converted menu.
IoError DryRunPlatform::OpenForReading(const std::string& path,
                                       FileHandle* file) {
  return OpenFollowing(path, DiskOpen::kRunsOwn, file);
}

IoError DryRunPlatform::OpenFollowing(const std::string& path, DiskOpen how,
                                      FileHandle* file) {
  // Past the most links a system follows, the disk itself answers.
  std::string at = path;
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    const StoredName* changed = store_.Find(*this, at);
    if (changed == nullptr) {
      // Nothing the run changed lies on this path: the disk opens it as it
      // stands, which tells a missing file and anything but a regular file
      // itself. Only a link that leads on is followed here.
      bool is_link = false;
      std::string target;
      if (store_.HoldsNoNames() ||
          disk_.ReadSymbolicLink(at, &is_link, &target) != kNoError ||
          !is_link) {
        return OpenOnDisk(path, at, how, file);
      }
      at = std::move(target);
      continue;
    }
    if (!changed->exists) return kErrorFileNotFound;
    const std::string identity = changed->file;
    const StoredFile& found = store_.FileOf(identity);
    if (found.is_directory) {
      refusals_[Key(path)] = kErrorNotRegularFile;
      return how == DiskOpen::kFirstLook ? kErrorNotRegularFile
                                         : kErrorAccessDenied;
    }
    if (found.is_link) {
      at = found.link_target;
      continue;
    }
    if (!found.disk_path.empty()) {
      return OpenOnDisk(path, found.disk_path, how, file);
    }
    return store_.Open(identity, path, OpenMode::kReading, file);
  }
  return OpenOnDisk(path, path, how, file);
}

IoError DryRunPlatform::OpenForFirstLook(const std::string& path,
                                         FileHandle* file) {
  return OpenFollowing(path, DiskOpen::kFirstLook, file);
}

IoError DryRunPlatform::CreateForWriting(const std::string& path,
                                         FileHandle* file) {
  // The run only ever creates a name it has just moved aside, and a preview
  // of one file creates it over the file it reads: a name the run has not
  // touched is a plain file, or none, and the disk need not be asked. A name
  // the run has touched refuses the create as the disk's would, if anything
  // bears it; a free one takes one of the files the file system may still
  // make.
  const StoredName* held = store_.Find(*this, path);
  if ((held == nullptr || !held->exists) && counts_free_space_ &&
      Space() != nullptr && files_made_ >= 0 &&
      static_cast<std::uint64_t>(files_made_) >= space_.free_files) {
    ran_out_of_files_ = true;
    return kErrorDiskFull;
  }
  const IoError error = store_.CreateForWriting(*this, path, file);
  if (error == kErrorTargetExists) return kErrorAccessDenied;
  if (error != kNoError) return error;
  if (counts_free_space_) ++files_made_;
  return kNoError;
}

IoError DryRunPlatform::ReadBlock(FileHandle file, char* buffer,
                                  std::size_t capacity, std::size_t* count) {
  if (!IsMemoryHandle(file)) {
    return PlatformWrapper::ReadBlock(file, buffer, capacity, count);
  }
  return store_.Read(file, buffer, capacity, count);
}

const SpaceOnDisk* DryRunPlatform::Space() {
  if (!space_asked_) {
    space_asked_ = true;
    space_error_ = disk_.FreeSpace(DirectoryOf(program_path_), &space_);
  }
  return space_error_ == kNoError ? &space_ : nullptr;
}

IoError DryRunPlatform::WriteBlock(FileHandle file, const char* bytes,
                                   std::size_t count, std::size_t* written) {
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (open == nullptr || !open->writing) return kErrorInvalidHandle;
  const std::string& written_bytes = store_.FileOf(open->file).bytes;
  if (counts_free_space_) {
    Space();
    const std::uint64_t before =
        AllocatedSize(written_bytes.size(), space_.block_size);
    const std::uint64_t after =
        AllocatedSize(written_bytes.size() + count, space_.block_size);
    if (space_error_ == kNoError &&
        allocated_ + (after - before) > space_.free_bytes) {
      return kErrorDiskFull;
    }
    allocated_ += after - before;
  }
  if (const IoError error = store_.Write(file, bytes, count)) return error;
  *written = count;
  return kNoError;
}

void DryRunPlatform::CloseFile(FileHandle file) {
  if (IsMemoryHandle(file)) {
    store_.Close(file);
  } else {
    PlatformWrapper::CloseFile(file);
  }
}

}  // namespace menuconvert
