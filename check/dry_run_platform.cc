#include "check/dry_run_platform.h"

#include <algorithm>
#include <utility>

#include "formats/io_failure.h"
#include "platform/ascii_names.h"
#include "platform/listing_rule.h"
#include "platform/memory_file.h"

namespace menuconvert {

DryRunPlatform::DryRunPlatform(Platform& disk, std::string program_path)
    : PlatformWrapper(disk),
      program_path_(std::move(program_path)),
      syntax_(disk.Syntax()) {}

std::string DryRunPlatform::DirectoryOf(const std::string& path) const {
  const std::size_t last = path.find_last_of(syntax_.separators);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string DryRunPlatform::NameOf(const std::string& path) const {
  const std::size_t last = path.find_last_of(syntax_.separators);
  return last == std::string::npos ? path : path.substr(last + 1);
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

const std::string* DryRunPlatform::WrittenFile(const std::string& path) const {
  const auto found = changed_.find(Key(path));
  if (found == changed_.end() || !found->second.exists ||
      !found->second.disk_path.empty() || found->second.is_directory) {
    return nullptr;
  }
  return &found->second.bytes;
}

IoError DryRunPlatform::Refusal(const std::string& path) const {
  const auto found = refusals_.find(Key(path));
  return found == refusals_.end() ? kNoError : found->second;
}

DryRunPlatform::Node DryRunPlatform::Lookup(const std::string& path) {
  const std::string key = Key(path);
  if (const auto found = changed_.find(key); found != changed_.end()) {
    return found->second;
  }
  // The whole directory is listed once, the first time one of its names is
  // looked at.
  const std::string directory = DirectoryOf(path);
  const std::string directory_key = Key(directory);
  auto listed = disk_listing_.find(directory_key);
  if (listed == disk_listing_.end()) {
    std::vector<DirectoryEntry> entries;
    EntryCollector collector(&entries);
    PlatformWrapper::ListEntries(directory + "*", kAttributeAnyEntry,
                                 collector);
    std::map<std::string, DirectoryEntry> by_key;
    for (DirectoryEntry& entry : entries) {
      by_key[Key(entry.name)] = std::move(entry);
    }
    listed = disk_listing_.emplace(directory_key, std::move(by_key)).first;
  }
  Node node;
  const auto entry = listed->second.find(Key(NameOf(path)));
  if (entry == listed->second.end()) return node;
  node.exists = true;
  node.attributes = entry->second.attributes;
  node.is_directory = (entry->second.attributes & kAttributeDirectory) != 0;
  node.disk_path = directory + entry->second.name;
  node.name = entry->second.name;
  return node;
}

bool DryRunPlatform::IsOpenInMemory(const std::string& key) const {
  return std::any_of(memory_files_.begin(), memory_files_.end(),
                     [&](const auto& open) { return open.second.key == key; });
}

IoError DryRunPlatform::WriteStandardOutput(const char* bytes,
                                            std::size_t count) {
  standard_output_.append(bytes, count);
  return kNoError;
}

IoError DryRunPlatform::ListEntries(const std::string& mask,
                                    std::uint32_t attribute_mask,
                                    EntrySink& sink) {
  const std::string directory_key = Key(DirectoryOf(mask));
  std::vector<const Node*> changed_here;
  for (const auto& [key, node] : changed_) {
    if (Key(DirectoryOf(key)) == directory_key) changed_here.push_back(&node);
  }
  // Untouched, the directory lists exactly as the disk lists it.
  if (changed_here.empty()) {
    return PlatformWrapper::ListEntries(mask, attribute_mask, sink);
  }
  // Taken whole before the sink sees an entry, since the sink may delete
  // one, which changes the names of the run.
  std::vector<DirectoryEntry> listed;
  EntryCollector collector(&listed);
  const IoError error =
      PlatformWrapper::ListEntries(mask, attribute_mask, collector);
  const std::string directory = DirectoryOf(mask);
  listed.erase(std::remove_if(listed.begin(), listed.end(),
                              [&](const DirectoryEntry& entry) {
                                return changed_.count(
                                           Key(directory + entry.name)) != 0;
                              }),
               listed.end());
  // Names the run made or changed come last, in the order it made them.
  std::sort(changed_here.begin(), changed_here.end(),
            [](const Node* a, const Node* b) { return a->order < b->order; });
  const std::string pattern = NameOf(mask);
  for (const Node* node : changed_here) {
    if (!node->exists || !ListingKeeps(pattern, attribute_mask, node->name,
                                       node->attributes)) {
      continue;
    }
    listed.push_back(DirectoryEntry{node->name, node->attributes});
  }
  for (const DirectoryEntry& entry : listed) {
    sink.Take(entry.name, entry.attributes);
  }
  return error;
}

IoError DryRunPlatform::RenameNoReplace(const std::string& source,
                                        const std::string& target) {
  Node moved = Lookup(source);
  if (!moved.exists) return 2;
  if (NameOf(target).size() > syntax_.max_name_length) return 3;
  if (Lookup(target).exists) return kErrorTargetExists;
  if (IsOpenInMemory(Key(source))) return 5;
  if (const IoError refused = PlatformWrapper::ProbeRename(
          moved.disk_path.empty() ? source : moved.disk_path, target)) {
    return refused;
  }
  moved.name = NameOf(target);
  moved.order = next_order_++;
  changed_[Key(target)] = std::move(moved);
  Node gone;
  gone.name = NameOf(source);
  gone.order = next_order_++;
  changed_[Key(source)] = std::move(gone);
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
  Node node = Lookup(path);
  if (!node.exists) return 2;
  node.attributes = (node.attributes & kAttributeDirectory) | attributes;
  if (node.order == 0) node.order = next_order_++;
  changed_[Key(path)] = std::move(node);
  return kNoError;
}

IoError DryRunPlatform::RemoveFile(const std::string& path) {
  const Node node = Lookup(path);
  if (!node.exists) return 2;
  if (node.is_directory || IsOpenInMemory(Key(path))) return 5;
  if (!node.disk_path.empty()) deleted_disk_files_.push_back(node.disk_path);
  Node gone;
  gone.name = NameOf(path);
  gone.order = next_order_++;
  changed_[Key(path)] = std::move(gone);
  return kNoError;
}

IoError DryRunPlatform::OpenForReading(const std::string& path,
                                       FileHandle* file) {
  const std::string key = Key(path);
  // A name the run has not touched is opened on the disk as it stands, which
  // tells a missing file and anything but a regular file itself.
  std::string disk_path = path;
  if (const auto found = changed_.find(key); found != changed_.end()) {
    const Node& node = found->second;
    if (!node.exists) return 2;
    if (node.is_directory) {
      refusals_[key] = kErrorNotRegularFile;
      return 5;
    }
    if (node.disk_path.empty()) {
      if (IsOpenInMemory(key)) return 5;
      *file = next_memory_handle_--;
      memory_files_[*file] = MemoryFile{key, 0, false};
      return kNoError;
    }
    disk_path = node.disk_path;
  }
  const IoError error = PlatformWrapper::OpenForSharedReading(disk_path, file);
  if (error == kNoError) return kNoError;
  refusals_[key] = error;
  // What the converter's exclusive open would meet.
  if (error == kErrorNotRegularFile || error == kErrorLockedByAnotherProcess) {
    return 5;
  }
  return error;
}

IoError DryRunPlatform::OpenForSharedReading(const std::string& path,
                                             FileHandle* file) {
  return OpenForReading(path, file);
}

IoError DryRunPlatform::CreateForWriting(const std::string& path,
                                         FileHandle* file) {
  const std::string key = Key(path);
  // The run only ever creates a name it has just moved aside, and a preview
  // of one file creates it over the file it reads: a name the run has not
  // touched is a plain file, or none, and the disk need not be asked.
  const auto found = changed_.find(key);
  if (found != changed_.end() && found->second.exists &&
      found->second.is_directory) {
    return 5;
  }
  if (IsOpenInMemory(key)) return 5;
  if (found != changed_.end() && found->second.exists &&
      found->second.disk_path.empty()) {
    allocated_ -= AllocatedSize(found->second.bytes.size(), space_.block_size);
  }
  Node node;
  node.exists = true;
  node.attributes = kAttributeArchive;
  node.name = NameOf(path);
  node.order = next_order_++;
  changed_[key] = std::move(node);
  *file = next_memory_handle_--;
  memory_files_[*file] = MemoryFile{key, 0, true};
  return kNoError;
}

IoError DryRunPlatform::ReadBlock(FileHandle file, char* buffer,
                                  std::size_t capacity, std::size_t* count) {
  if (!IsMemoryHandle(file)) {
    return PlatformWrapper::ReadBlock(file, buffer, capacity, count);
  }
  const auto open = memory_files_.find(file);
  if (open == memory_files_.end() || open->second.writing) return 6;
  *count = ReadMemoryBlock(changed_.at(open->second.key).bytes,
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
  if (open == memory_files_.end() || !open->second.writing) return 6;
  std::string& written_bytes = changed_.at(open->second.key).bytes;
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
