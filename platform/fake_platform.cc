#include "platform/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/ascii_names.h"
#include "platform/memory_file.h"
#include "platform/listing_rule.h"
#include "platform/path_parts.h"

namespace menuconvert {

FakePlatform::FakePlatform(std::string program_path)
    : program_path_(std::move(program_path)) {
  AddDirectory(ParentOf(program_path_));
}

void FakePlatform::UseWindowsPaths() { syntax_ = PathSyntax{"\\/", '\\'}; }

std::string FakePlatform::ParentOf(const std::string& path) const {
  // A bare name has no parent entry here; the root keeps its separator, any
  // other parent drops it.
  const PathParts parts = SplitAtLastSeparator(path, syntax_.separators);
  if (parts.directory.size() <= 1) return std::string(parts.directory);
  return std::string(parts.directory.substr(0, parts.directory.size() - 1));
}

std::string FakePlatform::NameOf(const std::string& path) const {
  return std::string(SplitAtLastSeparator(path, syntax_.separators).name);
}

void FakePlatform::AddFile(const std::string& path, const std::string& bytes,
                           std::uint32_t attributes) {
  Node& node = nodes_[path];
  node.is_directory = false;
  node.bytes = bytes;
  node.attributes = attributes;
  node.order = next_order_++;
}

void FakePlatform::AddDirectory(const std::string& path) {
  if (path.empty()) return;
  Node& node = nodes_[path];
  node.is_directory = true;
  node.attributes = kAttributeDirectory;
  node.order = next_order_++;
}

void FakePlatform::AddSymbolicLink(const std::string& path,
                                   const std::string& target) {
  AddFile(path, "");
  nodes_[path].link_target = target;
}

std::string FakePlatform::LinkTargetPath(const std::string& link,
                                         const std::string& target) const {
  if (!target.empty() &&
      syntax_.separators.find(target[0]) != std::string_view::npos) {
    return target;
  }
  // A link with no directory part lies in the working directory, which a
  // relative target is then taken from as it stands.
  return std::string(SplitAtLastSeparator(link, syntax_.separators).directory) +
         target;
}

// As a system does, gives up after 40 links; the path then leads nowhere.
std::string FakePlatform::Followed(const std::string& path) const {
  std::string followed = path;
  for (int links = 0; links <= 40; ++links) {
    const auto found = nodes_.find(followed);
    if (found == nodes_.end() || found->second.link_target.empty()) {
      return followed;
    }
    followed = LinkTargetPath(followed, found->second.link_target);
  }
  return std::string();
}

void FakePlatform::HoldByOtherProcess(const std::string& path) {
  nodes_.at(path).held_by_other = true;
}

void FakePlatform::MakeNotRegular(const std::string& path) {
  nodes_.at(path).not_regular = true;
}

bool FakePlatform::Exists(const std::string& path) const {
  return nodes_.count(path) != 0;
}

bool FakePlatform::IsDirectory(const std::string& path) const {
  const auto found = nodes_.find(path);
  return found != nodes_.end() && found->second.is_directory;
}

std::string FakePlatform::Contents(const std::string& path) const {
  return nodes_.at(path).bytes;
}

std::uint32_t FakePlatform::AttributesOf(const std::string& path) const {
  return nodes_.at(path).attributes;
}

std::map<std::string, std::string> FakePlatform::Snapshot() const {
  std::map<std::string, std::string> tree;
  for (const auto& [path, node] : nodes_) {
    tree[path] = node.is_directory ? "<directory>" : node.bytes;
  }
  return tree;
}

void FakePlatform::FailCall(int number, IoError error) {
  fail_call_number_ = number;
  fail_call_error_ = error;
}

void FakePlatform::Fail(const std::string& call, const std::string& path,
                        IoError error, int occurrence) {
  faults_.push_back(NamedFault{call, path, error, occurrence});
}

IoError FakePlatform::Enter(const char* call, const std::string& path) {
  ++call_count_;
  call_log_.push_back(std::string(call) + " " + path);
  IoError error = kNoError;
  if (call_count_ == fail_call_number_) error = fail_call_error_;
  for (NamedFault& fault : faults_) {
    if (fault.call != call || (!fault.path.empty() && fault.path != path)) {
      continue;
    }
    if (++fault.seen == fault.occurrence) error = fault.error;
  }
  return error;
}

// A shared reader keeps nobody out.
bool FakePlatform::HasOpenFile(const std::string& path) const {
  return std::any_of(open_files_.begin(), open_files_.end(),
                     [&](const auto& open) {
                       return open.second.path == path && !open.second.shared;
                     });
}

IoError FakePlatform::WriteStandardOutput(const char* bytes,
                                          std::size_t count) {
  if (const IoError error = Enter("WriteStandardOutput", "")) return error;
  standard_output_.append(bytes, count);
  standard_output_blocks_.push_back(count);
  return kNoError;
}

IoError FakePlatform::ListEntries(const std::string& mask,
                                  std::uint32_t attribute_mask,
                                  EntrySink& sink) {
  if (const IoError error = Enter("ListEntries", mask)) return error;
  const std::string directory = ParentOf(mask);
  const std::string pattern = NameOf(mask);
  std::vector<std::pair<std::uint64_t, DirectoryEntry>> found;
  for (const auto& [path, node] : nodes_) {
    if (ParentOf(path) != directory) continue;
    const std::string name = NameOf(path);
    if (!ListingKeeps(pattern, attribute_mask, name, node.attributes)) continue;
    found.push_back({node.order, DirectoryEntry{name, node.attributes}});
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Taken whole first, so that the sink may delete what it is given.
  for (const auto& entry : found) {
    sink.Take(entry.second.name, entry.second.attributes);
  }
  return kNoError;
}

IoError FakePlatform::RenameNoReplace(const std::string& source,
                                      const std::string& target) {
  if (const IoError error = Enter("RenameNoReplace", source)) return error;
  const auto found = nodes_.find(source);
  if (found == nodes_.end()) return kErrorFileNotFound;
  if (nodes_.count(target) != 0) return kErrorTargetExists;
  if (!IsDirectory(ParentOf(target))) return kErrorPathNotFound;
  Node moved = found->second;
  nodes_.erase(found);
  moved.order = next_order_++;
  nodes_[target] = moved;
  return kNoError;
}

IoError FakePlatform::ProbeRename(const std::string& source,
                                  const std::string&) {
  return Enter("ProbeRename", source);
}

IoError FakePlatform::SetAttributeBits(const std::string& path,
                                       std::uint32_t attributes) {
  if (const IoError error = Enter("SetAttributeBits", path)) return error;
  const auto found = nodes_.find(path);
  if (found == nodes_.end()) return kErrorFileNotFound;
  found->second.attributes =
      (found->second.attributes & kAttributeDirectory) | attributes;
  return kNoError;
}

IoError FakePlatform::RemoveFile(const std::string& path) {
  if (const IoError error = Enter("RemoveFile", path)) return error;
  const auto found = nodes_.find(path);
  if (found == nodes_.end()) return kErrorFileNotFound;
  if (found->second.is_directory || HasOpenFile(path)) {
    return kErrorAccessDenied;
  }
  nodes_.erase(found);
  return kNoError;
}

IoError FakePlatform::OpenForReading(const std::string& named,
                                     FileHandle* file) {
  if (const IoError error = Enter("OpenForReading", named)) return error;
  const std::string path = Followed(named);
  const auto found = nodes_.find(path);
  if (found == nodes_.end()) {
    return IsDirectory(ParentOf(path)) ? kErrorFileNotFound
                                       : kErrorPathNotFound;
  }
  if (found->second.is_directory || found->second.held_by_other ||
      HasOpenFile(path)) {
    return kErrorAccessDenied;
  }
  *file = next_handle_++;
  open_files_[*file] = OpenFile{path, 0, false};
  return kNoError;
}

IoError FakePlatform::OpenForSharedReading(const std::string& named,
                                           FileHandle* file) {
  if (const IoError error = Enter("OpenForSharedReading", named)) return error;
  const std::string path = Followed(named);
  const auto found = nodes_.find(path);
  if (found == nodes_.end()) {
    return IsDirectory(ParentOf(path)) ? kErrorFileNotFound
                                       : kErrorPathNotFound;
  }
  if (found->second.is_directory || found->second.not_regular) {
    return kErrorNotRegularFile;
  }
  if (found->second.held_by_other) return kErrorLockedByAnotherProcess;
  *file = next_handle_++;
  open_files_[*file] = OpenFile{path, 0, false, true};
  return kNoError;
}

IoError FakePlatform::CreateForWriting(const std::string& named,
                                       FileHandle* file) {
  if (const IoError error = Enter("CreateForWriting", named)) return error;
  const std::string path = Followed(named);
  if (!IsDirectory(ParentOf(path))) return kErrorPathNotFound;
  const auto found = nodes_.find(path);
  if (found != nodes_.end() &&
      (found->second.is_directory || found->second.held_by_other ||
       HasOpenFile(path))) {
    return kErrorAccessDenied;
  }
  if (found == nodes_.end()) {
    AddFile(path, "");
  } else {
    found->second.bytes.clear();
  }
  *file = next_handle_++;
  open_files_[*file] = OpenFile{path, 0, true};
  return kNoError;
}

IoError FakePlatform::CreateNewForWriting(const std::string& path,
                                          FileHandle* file) {
  if (const IoError error = Enter("CreateNewForWriting", path)) return error;
  if (!IsDirectory(ParentOf(path))) return kErrorPathNotFound;
  if (nodes_.count(path) != 0) return kErrorTargetExists;
  AddFile(path, "");
  *file = next_handle_++;
  open_files_[*file] = OpenFile{path, 0, true};
  return kNoError;
}

IoError FakePlatform::RenameReplacing(const std::string& source,
                                      const std::string& target) {
  if (const IoError error = Enter("RenameReplacing", source)) return error;
  const auto found = nodes_.find(source);
  if (found == nodes_.end()) return kErrorFileNotFound;
  if (!IsDirectory(ParentOf(target))) return kErrorPathNotFound;
  if (const auto in_the_way = nodes_.find(target);
      in_the_way != nodes_.end() &&
      (in_the_way->second.is_directory || in_the_way->second.held_by_other)) {
    return kErrorAccessDenied;
  }
  Node moved = found->second;
  nodes_.erase(found);
  moved.order = next_order_++;
  nodes_[target] = moved;
  return kNoError;
}

IoError FakePlatform::ReadBlock(FileHandle file, char* buffer,
                                std::size_t capacity, std::size_t* count) {
  const auto open = open_files_.find(file);
  const std::string path = open == open_files_.end() ? "" : open->second.path;
  if (const IoError error = Enter("ReadBlock", path)) return error;
  if (open == open_files_.end() || open->second.writing) {
    return kErrorInvalidHandle;
  }
  *count = ReadMemoryBlock(nodes_.at(path).bytes, &open->second.position,
                           buffer, capacity);
  return kNoError;
}

IoError FakePlatform::WriteBlock(FileHandle file, const char* bytes,
                                 std::size_t count, std::size_t* written) {
  const auto open = open_files_.find(file);
  const std::string path = open == open_files_.end() ? "" : open->second.path;
  if (const IoError error = Enter("WriteBlock", path)) return error;
  if (open == open_files_.end() || !open->second.writing) {
    return kErrorInvalidHandle;
  }
  nodes_.at(path).bytes.append(bytes, count);
  written_blocks_.push_back(count);
  *written = count;
  return kNoError;
}

void FakePlatform::CloseFile(FileHandle file) { open_files_.erase(file); }

IoError FakePlatform::CopyOwnerAndMode(FileHandle model, FileHandle file) {
  const auto open = open_files_.find(file);
  const std::string path = open == open_files_.end() ? "" : open->second.path;
  if (const IoError error = Enter("CopyOwnerAndMode", path)) return error;
  const auto from = open_files_.find(model);
  if (open == open_files_.end() || !open->second.writing ||
      from == open_files_.end() || from->second.writing) {
    return kErrorInvalidHandle;
  }
  return kNoError;
}

IoError FakePlatform::LockDirectory(const std::string& directory) {
  return Enter("LockDirectory", directory);
}

IoError FakePlatform::ProbeDirectoryLock(const std::string& directory) {
  return Enter("ProbeDirectoryLock", directory);
}

IoError FakePlatform::FlushFile(FileHandle file) {
  const auto open = open_files_.find(file);
  const std::string path = open == open_files_.end() ? "" : open->second.path;
  if (const IoError error = Enter("FlushFile", path)) return error;
  return open == open_files_.end() ? kErrorInvalidHandle : kNoError;
}

IoError FakePlatform::FlushDirectory(const std::string& directory) {
  return Enter("FlushDirectory", directory);
}

IoError FakePlatform::FreeSpace(const std::string& directory,
                                SpaceOnDisk* space) {
  if (const IoError error = Enter("FreeSpace", directory)) return error;
  *space = space_;
  return kNoError;
}

IoError FakePlatform::DirectoryIdentity(const std::string& path,
                                        std::string* identity) {
  if (const IoError error = Enter("DirectoryIdentity", path)) return error;
  std::string directory = path;
  while (directory.size() > 1 &&
         syntax_.separators.find(directory.back()) != std::string_view::npos) {
    directory.pop_back();
  }
  if (!IsDirectory(directory)) {
    return Exists(directory) ? kErrorPathNotFound : kErrorFileNotFound;
  }
  *identity = directory;
  return kNoError;
}

IoError FakePlatform::FileIdentity(const std::string& path,
                                   std::string* identity) {
  if (const IoError error = Enter("FileIdentity", path)) return error;
  const std::string followed = Followed(path);
  if (!Exists(followed)) {
    return IsDirectory(ParentOf(followed)) ? kErrorFileNotFound
                                           : kErrorPathNotFound;
  }
  *identity = followed;
  return kNoError;
}

IoError FakePlatform::ReadSymbolicLink(const std::string& path, bool* is_link,
                                       std::string* target) {
  if (const IoError error = Enter("ReadSymbolicLink", path)) return error;
  target->clear();
  *is_link = false;
  const auto found = nodes_.find(path);
  if (found == nodes_.end()) {
    return IsDirectory(ParentOf(path)) ? kErrorFileNotFound
                                       : kErrorPathNotFound;
  }
  *is_link = !found->second.link_target.empty();
  if (*is_link) *target = LinkTargetPath(path, found->second.link_target);
  return kNoError;
}

IoError FakePlatform::AbsoluteDirectory(const std::string& path,
                                        std::string* absolute) {
  std::string identity;
  if (const IoError error = DirectoryIdentity(path, &identity)) return error;
  const bool relative =
      syntax_.separators.find(identity.front()) == std::string_view::npos;
  *absolute = relative ? syntax_.directory_end + identity : identity;
  return kNoError;
}

bool FakePlatform::KeysEqualIgnoringCase(std::string_view a,
                                         std::string_view b) const {
  return EqualIgnoringAsciiCase(a, b);
}

}  // namespace menuconvert
