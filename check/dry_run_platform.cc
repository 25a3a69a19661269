#include "check/dry_run_platform.h"

#include <algorithm>
#include <utility>

#include "formats/io_failure.h"
#include "platform/ascii_names.h"
#include "platform/listing_rule.h"
#include "platform/memory_file.h"
#include "platform/path_parts.h"

namespace menuconvert {

DryRunPlatform::DryRunPlatform(Platform& disk, std::string program_path)
    : PlatformWrapper(disk),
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
      PlatformWrapper::DirectoryIdentity(
          directory.empty() ? std::string(".") : directory, &identity) ==
              kNoError
          ? "directory " + identity
          : "spelled " + Key(directory);
  return directory_keys_.emplace(directory, std::move(key)).first->second;
}

DryRunPlatform::Names* DryRunPlatform::ChangedNames(const std::string& path,
                                                    bool create) {
  if (changed_.empty() && !create) return nullptr;
  const std::string& directory = DirectoryKey(DirectoryOf(path));
  if (create) return &changed_[directory];
  const auto found = changed_.find(directory);
  return found == changed_.end() ? nullptr : &found->second;
}

const DryRunPlatform::Name* DryRunPlatform::ChangedName(
    const std::string& path) {
  const Names* names = ChangedNames(path, false);
  if (names == nullptr) return nullptr;
  const auto found = names->find(Key(NameOf(path)));
  return found == names->end() ? nullptr : &found->second;
}

void DryRunPlatform::Change(const std::string& path, Name name) {
  (*ChangedNames(path, true))[Key(NameOf(path))] = std::move(name);
}

std::string DryRunPlatform::NewFile(File file) {
  std::string identity = "made " + std::to_string(next_file_++);
  files_[identity] = std::move(file);
  return identity;
}

const std::string* DryRunPlatform::WrittenFile(const std::string& path) const {
  const auto directory = directory_keys_.find(DirectoryOf(path));
  if (directory == directory_keys_.end()) return nullptr;
  const auto names = changed_.find(directory->second);
  if (names == changed_.end()) return nullptr;
  const auto name = names->second.find(Key(NameOf(path)));
  if (name == names->second.end() || !name->second.exists) return nullptr;
  const File& file = files_.at(name->second.file);
  if (!file.disk_path.empty() || file.is_directory || file.is_link) {
    return nullptr;
  }
  return &file.bytes;
}

IoError DryRunPlatform::Refusal(const std::string& path) const {
  const auto found = refusals_.find(Key(path));
  return found == refusals_.end() ? kNoError : found->second;
}

DryRunPlatform::Name DryRunPlatform::Lookup(const std::string& path) {
  if (const Name* changed = ChangedName(path)) return *changed;
  // The whole directory is listed once, the first time one of its names is
  // looked at.
  const std::string directory = DirectoryOf(path);
  const std::string& directory_key = DirectoryKey(directory);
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
  Name name;
  const auto entry = listed->second.entries.find(Key(NameOf(path)));
  if (entry == listed->second.entries.end()) return name;
  name.exists = true;
  name.attributes = entry->second.attributes;
  name.name = entry->second.name;
  File file;
  file.is_directory = (entry->second.attributes & kAttributeDirectory) != 0;
  file.disk_path = listed->second.directory + entry->second.name;
  // A symbolic link is known by its own entry; anything else by what the
  // disk says it is, so that hard links share one File. Where the disk
  // cannot tell, the entry stands for a file of its own.
  std::string identity;
  PlatformWrapper::ReadSymbolicLink(file.disk_path, &file.is_link,
                                    &file.link_target);
  if (file.is_link) {
    name.file = "link " + directory_key + "/" + Key(name.name);
  } else if (PlatformWrapper::FileIdentity(file.disk_path, &identity) ==
             kNoError) {
    name.file = "disk " + identity;
  } else {
    name.file = "entry " + directory_key + "/" + Key(name.name);
  }
  files_.emplace(name.file, std::move(file));
  return name;
}

bool DryRunPlatform::IsOpenInMemory(const std::string& file) const {
  return std::any_of(memory_files_.begin(), memory_files_.end(),
                     [&](const auto& open) { return open.second.file == file; });
}

IoError DryRunPlatform::WriteStandardOutput(const char* bytes,
                                            std::size_t count) {
  standard_output_.append(bytes, count);
  return kNoError;
}

IoError DryRunPlatform::ListEntries(const std::string& mask,
                                    std::uint32_t attribute_mask,
                                    EntrySink& sink) {
  const Names* names = ChangedNames(mask, false);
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
  std::vector<const Name*> changed_here;
  for (const auto& [key, name] : *names) changed_here.push_back(&name);
  std::sort(changed_here.begin(), changed_here.end(),
            [](const Name* a, const Name* b) { return a->order < b->order; });
  const std::string pattern = NameOf(mask);
  for (const Name* name : changed_here) {
    if (!name->exists || !ListingKeeps(pattern, attribute_mask, name->name,
                                       name->attributes)) {
      continue;
    }
    listed.push_back(DirectoryEntry{name->name, name->attributes});
  }
  for (const DirectoryEntry& entry : listed) {
    sink.Take(entry.name, entry.attributes);
  }
  return error;
}

IoError DryRunPlatform::RenameNoReplace(const std::string& source,
                                        const std::string& target) {
  Name moved = Lookup(source);
  if (!moved.exists) return kErrorFileNotFound;
  if (NameOf(target).size() > syntax_.max_name_length) {
    return kErrorPathNotFound;
  }
  if (Lookup(target).exists) return kErrorTargetExists;
  if (IsOpenInMemory(moved.file)) return kErrorAccessDenied;
  const std::string& moved_disk_path = files_.at(moved.file).disk_path;
  if (const IoError refused = PlatformWrapper::ProbeRename(
          moved_disk_path.empty() ? source : moved_disk_path, target)) {
    return refused;
  }
  moved.name = NameOf(target);
  moved.order = next_order_++;
  Change(target, std::move(moved));
  Name gone;
  gone.name = NameOf(source);
  gone.order = next_order_++;
  Change(source, std::move(gone));
  return kNoError;
}

IoError DryRunPlatform::LockDirectory(const std::string& directory) {
  const IoError found = PlatformWrapper::ProbeDirectoryLock(directory);
  if (found == kErrorLockedByAnotherProcess) return found;
  lock_probe_error_ = found;
  return kNoError;
}

IoError DryRunPlatform::SetAttributeBits(const std::string& path,
                                         std::uint32_t attributes) {
  Name name = Lookup(path);
  if (!name.exists) return kErrorFileNotFound;
  name.attributes = (name.attributes & kAttributeDirectory) | attributes;
  if (name.order == 0) name.order = next_order_++;
  Change(path, std::move(name));
  return kNoError;
}

IoError DryRunPlatform::RemoveFile(const std::string& path) {
  const Name name = Lookup(path);
  if (!name.exists) return kErrorFileNotFound;
  const File& file = files_.at(name.file);
  if (file.is_directory || IsOpenInMemory(name.file)) return kErrorAccessDenied;
  if (!file.disk_path.empty()) deleted_disk_files_.push_back(file.disk_path);
  Name gone;
  gone.name = NameOf(path);
  gone.order = next_order_++;
  Change(path, std::move(gone));
  return kNoError;
}

IoError DryRunPlatform::OpenOnDisk(const std::string& path,
                                   const std::string& disk_path,
                                   FileHandle* file) {
  const IoError error = PlatformWrapper::OpenForSharedReading(disk_path, file);
  if (error == kNoError) return kNoError;
  refusals_[Key(path)] = error;
  // What the converter's exclusive open would meet.
  if (error == kErrorNotRegularFile || error == kErrorLockedByAnotherProcess) {
    return kErrorAccessDenied;
  }
  return error;
}

// A symbolic link leads on by the path it holds, so the name it holds is
// looked up again, among the names as the run has left them: a link to a
// menu converted earlier in the run reads the converted menu.
IoError DryRunPlatform::OpenForReading(const std::string& path,
                                       FileHandle* file) {
  // As many links as a system follows before it gives up; past them the
  // disk itself answers.
  constexpr int kMostLinks = 40;
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    const Name* changed = ChangedName(at);
    if (changed == nullptr) {
      // Nothing the run changed lies on this path: the disk opens it as it
      // stands, which tells a missing file and anything but a regular file
      // itself. Only a link that leads on is followed here.
      bool is_link = false;
      std::string target;
      if (changed_.empty() ||
          PlatformWrapper::ReadSymbolicLink(at, &is_link, &target) !=
              kNoError ||
          !is_link) {
        return OpenOnDisk(path, at, file);
      }
      at = std::move(target);
      continue;
    }
    if (!changed->exists) return kErrorFileNotFound;
    const std::string identity = changed->file;
    const File& found = files_.at(identity);
    if (found.is_directory) {
      refusals_[Key(path)] = kErrorNotRegularFile;
      return kErrorAccessDenied;
    }
    if (found.is_link) {
      at = found.link_target;
      continue;
    }
    if (!found.disk_path.empty()) return OpenOnDisk(path, found.disk_path, file);
    if (IsOpenInMemory(identity)) return kErrorAccessDenied;
    *file = next_memory_handle_--;
    memory_files_[*file] = MemoryFile{identity, 0, false};
    return kNoError;
  }
  return OpenOnDisk(path, path, file);
}

IoError DryRunPlatform::OpenForSharedReading(const std::string& path,
                                             FileHandle* file) {
  return OpenForReading(path, file);
}

IoError DryRunPlatform::CreateForWriting(const std::string& path,
                                         FileHandle* file) {
  // The run only ever creates a name it has just moved aside, and a preview
  // of one file creates it over the file it reads: a name the run has not
  // touched is a plain file, or none, and the disk need not be asked. The
  // name gets a new file, as the converted menu is one.
  if (const Name* changed = ChangedName(path);
      changed != nullptr && changed->exists &&
      (files_.at(changed->file).is_directory ||
       IsOpenInMemory(changed->file))) {
    return kErrorAccessDenied;
  }
  if (const Name* changed = ChangedName(path);
      counts_free_space_ && changed != nullptr && changed->exists &&
      files_.at(changed->file).disk_path.empty()) {
    allocated_ -= AllocatedSize(files_.at(changed->file).bytes.size(),
                                space_.block_size);
  }
  Name name;
  name.exists = true;
  name.file = NewFile(File{});
  name.attributes = kAttributeArchive;
  name.name = NameOf(path);
  name.order = next_order_++;
  *file = next_memory_handle_--;
  memory_files_[*file] = MemoryFile{name.file, 0, true};
  Change(path, std::move(name));
  return kNoError;
}

IoError DryRunPlatform::ReadBlock(FileHandle file, char* buffer,
                                  std::size_t capacity, std::size_t* count) {
  if (!IsMemoryHandle(file)) {
    return PlatformWrapper::ReadBlock(file, buffer, capacity, count);
  }
  const auto open = memory_files_.find(file);
  if (open == memory_files_.end() || open->second.writing) {
    return kErrorInvalidHandle;
  }
  *count = ReadMemoryBlock(files_.at(open->second.file).bytes,
                           &open->second.position, buffer, capacity);
  return kNoError;
}

const SpaceOnDisk* DryRunPlatform::Space() {
  if (!space_asked_) {
    space_asked_ = true;
    space_error_ =
        PlatformWrapper::FreeSpace(DirectoryOf(program_path_), &space_);
  }
  return space_error_ == kNoError ? &space_ : nullptr;
}

IoError DryRunPlatform::WriteBlock(FileHandle file, const char* bytes,
                                   std::size_t count, std::size_t* written) {
  const auto open = memory_files_.find(file);
  if (open == memory_files_.end() || !open->second.writing) {
    return kErrorInvalidHandle;
  }
  std::string& written_bytes = files_.at(open->second.file).bytes;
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
  written_bytes.append(bytes, count);
  *written = count;
  return kNoError;
}

void DryRunPlatform::CloseFile(FileHandle file) {
  if (IsMemoryHandle(file)) {
    memory_files_.erase(file);
  } else {
    PlatformWrapper::CloseFile(file);
  }
}

}  // namespace menuconvert
