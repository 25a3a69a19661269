/*
 * Answers file and directory calls from an in-memory tree, so that a program's disk work can run
 * without a disk, be made to fail at a chosen point, and be looked at afterwards. Setup calls fill
 * the store first and go straight to it. The system-like operations go through Enter, which counts
 * and logs the call and may hand back a planned error, and they then work on the same store. Paths
 * are split under one shared syntax, and what would outlast a power cut is kept beside the store,
 * keyed by file identity.
 */
#include "platform/fake_platform.h"

#include <stdexcept>
#include <utility>

#include "platform/ascii_names.h"
#include "platform/path_parts.h"

namespace menuconvert {

// The program's directory is there from the start. A bare program name has an empty parent, which
// AddDirectory ignores.
FakePlatform::FakePlatform(std::string program_path)
    : program_path_(std::move(program_path)) {
  AddDirectory(ParentOf(program_path_));
}

// Both separators split a path, but only the backslash is used to join. Places are worked out anew
// at each call with the syntax then in force, so an entry filed before the switch may afterwards
// be looked for under another parent.
void FakePlatform::UseWindowsPaths() { syntax_ = PathSyntax{"\\/", '\\'}; }

std::string FakePlatform::ParentOf(const std::string& path) const {
  // A bare name has no parent entry here; the root keeps its separator, any
  // other parent drops it.
  return std::string(
      DirectoryWithoutSeparator(SplitAtLastSeparator(path, syntax_.separators)));
}

std::string FakePlatform::NameOf(const std::string& path) const {
  return std::string(SplitAtLastSeparator(path, syntax_.separators).name);
}

// Every lookup and insertion by path goes through here, so both sides agree on how a path splits
// into parent and name.
StorePlace FakePlatform::Place(const std::string& path) const {
  return StorePlace{ParentOf(path), path, NameOf(path)};
}

// Only the target's parent decides: it must be an existing directory entry. The source name and
// its file play no part.
IoError FakePlatform::RenameRefusal(const std::string&, const StoredFile&,
                                    const std::string& target) {
  return IsDirectory(ParentOf(target)) ? kNoError : kErrorPathNotFound;
}

// A record can stand in the store with its exists flag off. It counts as absent here, so callers
// need only test for null.
const StoredName* FakePlatform::Existing(const std::string& path) const {
  const StoredName* name = store_.Find(Place(path));
  return name != nullptr && name->exists ? name : nullptr;
}

const StoredName& FakePlatform::ExistingOrThrow(const std::string& path) const {
  const StoredName* name = Existing(path);
  if (name == nullptr) throw std::out_of_range("no entry " + path);
  return *name;
}

// Picks the error for an absent path by its parent: if "/a" is a directory and "/a/f" is not
// there, the file is missing; if "/a" is not a directory either, the path is.
IoError FakePlatform::Missing(const std::string& path) const {
  return IsDirectory(ParentOf(path)) ? kErrorFileNotFound : kErrorPathNotFound;
}

// Finds or makes the entry at a path for the setup calls. An entry already there keeps its file
// record, and with it any flags set earlier, but takes the new attributes and a fresh order
// number. The caller fills in the returned record, which belongs to the store.
StoredFile& FakePlatform::FileAt(const std::string& path,
                                 std::uint32_t attributes) {
  StoredName name;
  if (const StoredName* existing = Existing(path)) {
    name = *existing;
  } else {
    name.exists = true;
    name.file = store_.NewFile(StoredFile{});
    name.name = NameOf(path);
  }
  name.attributes = attributes;
  name.order = store_.NextOrder();
  // Copied before the move below, which may leave name.file empty.
  const std::string file = name.file;
  store_.Put(Place(path), std::move(name));
  return store_.FileOf(file);
}

void FakePlatform::AddFile(const std::string& path, const std::string& bytes,
                           std::uint32_t attributes) {
  StoredFile& file = FileAt(path, attributes);
  file.is_directory = false;
  file.bytes = bytes;
}

// Adds this one entry only. Parents are neither checked nor created, so a deep path needs a call
// for each level that must count as a directory.
void FakePlatform::AddDirectory(const std::string& path) {
  if (path.empty()) return;
  FileAt(path, kAttributeDirectory).is_directory = true;
}

// A link is a file entry with no bytes and a target, so AddFile runs first and Existing cannot
// return null on the next line. An empty target leaves a plain empty file.
void FakePlatform::AddSymbolicLink(const std::string& path,
                                   const std::string& target) {
  AddFile(path, "");
  StoredFile& link = store_.FileOf(Existing(path)->file);
  link.is_link = !target.empty();
  link.link_target = target;
}

// Turns a link's target into a path that can be looked up. A target that starts with a separator
// stands as it is; otherwise it is joined to the link's directory, so link "/a/l" with target "f"
// gives "/a/f". The join is plain text: parts such as ".." are not folded here.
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

// As a system does, gives up after its most links; the path then leads
// nowhere.
std::string FakePlatform::Followed(const std::string& path) const {
  std::string followed = path;
  // The bound is inclusive because the last pass only has to see where the chain ended. With a
  // limit of 2, passes 0 and 1 follow two links and pass 2 returns the entry they lead to; a third
  // link gives the empty path. A loop of links ends the same way.
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    const StoredName* found = Existing(followed);
    // An absent entry ends the walk with its path, not with an error, so callers can still derive
    // the right error from that path.
    if (found == nullptr) return followed;
    const StoredFile& file = store_.FileOf(found->file);
    if (!file.is_link) return followed;
    followed = LinkTargetPath(followed, file.link_target);
  }
  return std::string();
}

// Marks the entry at the path itself; a link is not followed. Throws when there is no such entry,
// so a mistyped setup path shows at once.
void FakePlatform::HoldByOtherProcess(const std::string& path) {
  store_.FileOf(ExistingOrThrow(path).file).held_by_other = true;
}

void FakePlatform::MakeNotRegular(const std::string& path) {
  store_.FileOf(ExistingOrThrow(path).file).not_regular = true;
}

bool FakePlatform::Exists(const std::string& path) const {
  return Existing(path) != nullptr;
}

bool FakePlatform::IsDirectory(const std::string& path) const {
  const StoredName* found = Existing(path);
  return found != nullptr && store_.FileOf(found->file).is_directory;
}

std::string FakePlatform::Contents(const std::string& path) const {
  return store_.FileOf(ExistingOrThrow(path).file).bytes;
}

std::uint32_t FakePlatform::AttributesOf(const std::string& path) const {
  return ExistingOrThrow(path).attributes;
}

// Flattens the tree to path and bytes, with a fixed marker for directories. Links are not followed
// and show their own bytes.
std::map<std::string, std::string> FakePlatform::Snapshot() const {
  std::map<std::string, std::string> tree;
  for (const auto& [directory, names] : store_.Directories()) {
    for (const auto& [path, name] : names) {
      if (!name.exists) continue;
      const StoredFile& file = store_.FileOf(name.file);
      tree[path] = file.is_directory ? "<directory>" : file.bytes;
    }
  }
  return tree;
}

// The number counts every call that passes through Enter, whatever its kind. A second FailCall
// replaces the first, whereas faults planned with Fail add up.
void FakePlatform::FailCall(int number, IoError error) {
  fail_call_number_ = number;
  fail_call_error_ = error;
}

void FakePlatform::Fail(const std::string& call, const std::string& path,
                        IoError error, int occurrence) {
  faults_.push_back(NamedFault{call, path, error, occurrence});
}

// Operations call this before they touch the store, so a planned error leaves the tree unchanged
// while the call is still counted and logged. Callers test the result as a condition, which relies
// on kNoError being zero.
IoError FakePlatform::Enter(const char* call, const std::string& path) {
  ++call_count_;
  // Both trees are taken before the call at the cut has any effect. The second one keeps the
  // current names, but for files created through this class it shows the bytes recorded as on
  // disk. A file created and written but never flushed therefore appears empty, while files from
  // the setup calls keep their bytes.
  if (call_count_ == power_cut_at_) {
    tree_at_cut_ = Snapshot();
    tree_after_power_cut_.clear();
    for (const auto& [directory, names] : store_.Directories()) {
      for (const auto& [named, name] : names) {
        if (!name.exists) continue;
        const StoredFile& file = store_.FileOf(name.file);
        const auto created = on_disk_of_created_.find(name.file);
        tree_after_power_cut_[named] =
            file.is_directory                    ? "<directory>"
            : created != on_disk_of_created_.end() ? created->second
                                                   : file.bytes;
      }
    }
  }
  call_log_.push_back(std::string(call) + " " + path);
  IoError error = kNoError;
  if (call_count_ == fail_call_number_) error = fail_call_error_;
  // Every fault is visited even after one has matched, so that each keeps its own count. An empty
  // path matches any path. If several apply, the last in the list wins, also over the error set by
  // FailCall.
  for (NamedFault& fault : faults_) {
    if (fault.call != call || (!fault.path.empty() && fault.path != path)) {
      continue;
    }
    // Equality makes a fault strike a single matching call: with occurrence 2, the third matching
    // call passes again.
    if (++fault.seen == fault.occurrence) error = fault.error;
  }
  return error;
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
  std::vector<DirectoryEntry> found;
  // The part before the last separator picks the directory and the rest is the pattern. A
  // directory the store does not know gives no entries and still succeeds.
  if (const MemoryStore::Names* names = store_.NamesIn(ParentOf(mask))) {
    store_.List(*names, NameOf(mask), attribute_mask, &found);
  }
  // Taken whole first, so that the sink may delete what it is given.
  for (const DirectoryEntry& entry : found) {
    sink.Take(entry.name, entry.attributes);
  }
  return kNoError;
}

IoError FakePlatform::RenameNoReplace(const std::string& source,
                                      const std::string& target) {
  // Logged under the source, so a fault planned with a path must name the source and not the
  // target.
  if (const IoError error = Enter("RenameNoReplace", source)) return error;
  return store_.RenameNoReplace(*this, source, target, syntax_.max_name_length);
}

// Changes nothing and checks nothing in the store; the outcome comes from planned faults alone.
// The other probes and LockDirectory work the same way.
IoError FakePlatform::ProbeRename(const std::string& source,
                                  const std::string&) {
  return Enter("ProbeRename", source);
}

IoError FakePlatform::SetAttributeBits(const std::string& path,
                                       std::uint32_t attributes) {
  if (const IoError error = Enter("SetAttributeBits", path)) return error;
  return store_.SetAttributes(*this, path, attributes);
}

IoError FakePlatform::RemoveFile(const std::string& path) {
  if (const IoError error = Enter("RemoveFile", path)) return error;
  std::string removed;
  return store_.Remove(*this, path, &removed);
}

IoError FakePlatform::OpenForReading(const std::string& named,
                                     FileHandle* file) {
  return OpenExisting("OpenForReading", named, OpenMode::kReading, file);
}

IoError FakePlatform::OpenForSharedReading(const std::string& named,
                                           FileHandle* file) {
  return OpenExisting("OpenForSharedReading", named, OpenMode::kSharedReading,
                      file);
}

// Unlike OpenExisting, gives one error for any absent entry and does not ask Missing whether the
// parent is there.
IoError FakePlatform::OpenForFirstLook(const std::string& named,
                                       FileHandle* file) {
  if (const IoError error = Enter("OpenForFirstLook", named)) return error;
  const std::string path = Followed(named);
  const StoredName* found = Existing(path);
  // A link that leads to no entry is no regular file.
  if (found == nullptr) return kErrorNotRegularFile;
  return store_.Open(found->file, path, OpenMode::kSharedReading, file);
}

IoError FakePlatform::ProbeOpenForReading(const std::string& path) {
  return Enter("ProbeOpenForReading", path);
}

// Shared by the opening calls that follow links. The log and the faults see the path as the caller
// named it, while the open file carries the path the links led to, which later calls on the handle
// report.
IoError FakePlatform::OpenExisting(const char* call, const std::string& named,
                                   OpenMode mode, FileHandle* file) {
  if (const IoError error = Enter(call, named)) return error;
  const std::string path = Followed(named);
  const StoredName* found = Existing(path);
  if (found == nullptr) return Missing(path);
  return store_.Open(found->file, path, mode, file);
}

// As on a real system, the name itself is created: a symbolic link there is
// a name taken, never followed.
IoError FakePlatform::CreateForWriting(const std::string& path,
                                       FileHandle* file) {
  const IoError error = CreateNewForWriting("CreateForWriting", path, file);
  // A taken name is reported here as access denied. CreateNewFileIn passes the same error on
  // unchanged, so its callers can tell a taken name from other refusals.
  return error == kErrorTargetExists ? kErrorAccessDenied : error;
}

IoError FakePlatform::CreateNewForWriting(const char* call,
                                          const std::string& path,
                                          FileHandle* file) {
  if (const IoError error = Enter(call, path)) return error;
  if (!IsDirectory(ParentOf(path))) return kErrorPathNotFound;
  const IoError error = store_.CreateForWriting(*this, path, file);
  // Indexing alone adds an empty record for the new file: its name exists, but none of its bytes
  // count as on disk until a flush copies them.
  if (error == kNoError) on_disk_of_created_[store_.OpenRecord(*file)->file];
  return error;
}


IoError FakePlatform::ReadBlock(FileHandle file, char* buffer,
                                std::size_t capacity, std::size_t* count) {
  // The record is looked up before Enter only to give the log a path. A handle that is not open
  // logs an empty one, and the call still counts.
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (const IoError error = Enter("ReadBlock", open ? open->path : "")) {
    return error;
  }
  return store_.Read(file, buffer, capacity, count);
}

IoError FakePlatform::WriteBlock(FileHandle file, const char* bytes,
                                 std::size_t count, std::size_t* written) {
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (const IoError error = Enter("WriteBlock", open ? open->path : "")) {
    return error;
  }
  if (const IoError error = store_.Write(file, bytes, count)) return error;
  // Reached only after the store took the bytes, so failed writes leave no block size behind. A
  // write that succeeds always reports the full count.
  written_blocks_.push_back(count);
  *written = count;
  return kNoError;
}

void FakePlatform::CloseFile(FileHandle file) { store_.Close(file); }

// Copies nothing; it only checks that the model is open for reading and the file for writing.
// Handles passed in the wrong order are thus refused.
IoError FakePlatform::CopyOwnerAndMode(FileHandle model, FileHandle file) {
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (const IoError error = Enter("CopyOwnerAndMode", open ? open->path : "")) {
    return error;
  }
  const OpenStoredFile* from = store_.OpenRecord(model);
  if (open == nullptr || !open->writing || from == nullptr || from->writing) {
    return kErrorInvalidHandle;
  }
  return kNoError;
}

IoError FakePlatform::GiveOwnerAndMode(FileHandle file, const OwnerAndMode&,
                                       UngivenGroup) {
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (const IoError error = Enter("GiveOwnerAndMode", open ? open->path : "")) {
    return error;
  }
  return open == nullptr || !open->writing ? kErrorInvalidHandle : kNoError;
}

// Follows links, then keeps the directory as a prefix that ends in a separator, so that the calls
// taking a handle can simply append a name: "/a/" is looked up as "/a" and held as "/a/". The size
// test keeps a lone root separator from being cut down to nothing.
IoError FakePlatform::OpenDirectory(const std::string& path,
                                    DirectoryHandle* directory) {
  if (const IoError error = Enter("OpenDirectory", path)) return error;
  std::string held = path;
  if (held.size() > 1 && held.back() == syntax_.directory_end) held.pop_back();
  held = Followed(held);
  if (!IsDirectory(held)) return Missing(held);
  *directory = next_directory_++;
  open_directories_[*directory] = held + syntax_.directory_end;
  return kNoError;
}

void FakePlatform::CloseDirectory(DirectoryHandle directory) {
  open_directories_.erase(directory);
}

IoError FakePlatform::CreateNewFileIn(DirectoryHandle directory,
                                      const std::string& name,
                                      FileHandle* file) {
  // An unknown handle is refused before Enter, so such a call is neither counted nor logged. The
  // other calls that take a directory handle do the same.
  const auto held = open_directories_.find(directory);
  if (held == open_directories_.end()) return kErrorInvalidHandle;
  return CreateNewForWriting("CreateNewFileIn", held->second + name, file);
}

IoError FakePlatform::RenameReplacingIn(DirectoryHandle directory,
                                        const std::string& source,
                                        const std::string& target) {
  const auto held = open_directories_.find(directory);
  if (held == open_directories_.end()) return kErrorInvalidHandle;
  const std::string from = held->second + source;
  if (const IoError error = Enter("RenameReplacingIn", from)) return error;
  return store_.RenameReplacing(*this, from, held->second + target);
}

// Goes through RemoveFile, so the log shows that name and a fault must be planned under
// "RemoveFile" with the full path.
IoError FakePlatform::RemoveFileIn(DirectoryHandle directory,
                                   const std::string& name) {
  const auto held = open_directories_.find(directory);
  if (held == open_directories_.end()) return kErrorInvalidHandle;
  return RemoveFile(held->second + name);
}

IoError FakePlatform::LockDirectory(const std::string& directory) {
  return Enter("LockDirectory", directory);
}

IoError FakePlatform::ProbeDirectoryLock(const std::string& directory) {
  return Enter("ProbeDirectoryLock", directory);
}

IoError FakePlatform::FindOtherUsersControl(
    const std::string& directory, const std::string& /*program*/,
    std::vector<OtherUsersControl>* found) {
  if (const IoError error = Enter("FindOtherUsersControl", directory)) {
    return error;
  }
  // Appends to what the caller's list already holds; nothing is cleared.
  found->insert(found->end(), other_users_control_.begin(),
                other_users_control_.end());
  return kNoError;
}

IoError FakePlatform::FlushFile(FileHandle file, FileDurability durability) {
  const OpenStoredFile* open = store_.OpenRecord(file);
  if (const IoError error = Enter("FlushFile", open ? open->path : "")) {
    return error;
  }
  if (open == nullptr) return kErrorInvalidHandle;
  // Only this durability moves the on-disk record forward, by copying the bytes as they are now.
  // Bytes written later are not in the tree after a power cut until the next such flush. Weaker
  // flushes are logged and change nothing.
  if (durability == FileDurability::kOnDisk) {
    files_flushed_to_disk_.push_back(open->path);
    on_disk_of_created_[open->file] = store_.FileOf(open->file).bytes;
  }
  return kNoError;
}

IoError FakePlatform::FlushDirectory(const std::string& directory) {
  if (const IoError error = Enter("FlushDirectory", directory)) return error;
  // Brings the record of every created file up to its present bytes. The directory argument only
  // serves the log and the faults.
  for (auto& [identity, on_disk] : on_disk_of_created_) {
    on_disk = store_.FileOf(identity).bytes;
  }
  return kNoError;
}

IoError FakePlatform::FreeSpace(const std::string& directory,
                                SpaceOnDisk* space) {
  if (const IoError error = Enter("FreeSpace", directory)) return error;
  *space = space_;
  return kNoError;
}

// The identity is the path without trailing separators, so "/a" and "/a//" give the same one, and
// a lone separator stays. Links are not followed.
IoError FakePlatform::DirectoryIdentity(const std::string& path,
                                        std::string* identity) {
  if (const IoError error = Enter("DirectoryIdentity", path)) return error;
  std::string directory = path;
  while (directory.size() > 1 &&
         syntax_.separators.find(directory.back()) != std::string_view::npos) {
    directory.pop_back();
  }
  if (!IsDirectory(directory)) {
    // Differs from Missing: the error depends on whether the entry itself exists, not on its
    // parent. A file where a directory was expected gives the path error.
    return Exists(directory) ? kErrorPathNotFound : kErrorFileNotFound;
  }
  *identity = directory;
  return kNoError;
}

// The identity is the path at the end of the links, so a link "/a/l" to "/a/f" and the file "/a/f"
// itself compare equal.
IoError FakePlatform::FileIdentity(const std::string& path,
                                   std::string* identity) {
  if (const IoError error = Enter("FileIdentity", path)) return error;
  const std::string followed = Followed(path);
  if (!Exists(followed)) return Missing(followed);
  *identity = followed;
  return kNoError;
}

IoError FakePlatform::ReadSymbolicLink(const std::string& path, bool* is_link,
                                       std::string* target) {
  if (const IoError error = Enter("ReadSymbolicLink", path)) return error;
  // Both results are reset before the lookup, so they are defined for an absent path too. A
  // planned error returns earlier and leaves them as they were.
  target->clear();
  *is_link = false;
  const StoredName* found = Existing(path);
  if (found == nullptr) return Missing(path);
  const StoredFile& file = store_.FileOf(found->file);
  *is_link = file.is_link;
  // Resolves one step only, so the target may itself be a link.
  if (*is_link) *target = LinkTargetPath(path, file.link_target);
  return kNoError;
}

// Runs through DirectoryIdentity, so it is logged and made to fail under that name. A relative
// path is taken as lying in the root: "out" becomes the separator followed by "out".
IoError FakePlatform::AbsoluteDirectory(const std::string& path,
                                        std::string* absolute) {
  std::string identity;
  if (const IoError error = DirectoryIdentity(path, &identity)) return error;
  const bool relative =
      syntax_.separators.find(identity.front()) == std::string_view::npos;
  *absolute = relative ? syntax_.directory_end + identity : identity;
  return kNoError;
}

// Folds ASCII letters only, and only when the syntax ignores case; otherwise the key is the name
// itself. KeysEqualIgnoringCase ignores case whatever the syntax says.
std::string FakePlatform::NameCaseKey(std::string_view name) const {
  std::string key(name);
  if (syntax_.names_ignore_case) {
    for (char& character : key) character = FoldAscii(character);
  }
  return key;
}

bool FakePlatform::KeysEqualIgnoringCase(std::string_view a,
                                         std::string_view b) const {
  return EqualIgnoringAsciiCase(a, b);
}

}  // namespace menuconvert
