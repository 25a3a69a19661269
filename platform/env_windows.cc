// The platform boundary on Windows (Win32).
//
// Paths take "\" and "/" alike as separators, and a directory path is ended
// with "\". Names travel through the converter as UTF-8 and reach the system
// only through its UTF-16 ("W") calls, each given the "\\?\" form of the full
// path (platform/windows_names.h), so that the file named is the file on
// disk, whatever the ANSI code page can hold. A listing takes the whole
// directory and keeps the long names the mask means (platform/listing_rule.h);
// the system's own matching, which also looks at short names, is never used.
// Menu files are opened with share mode 0, so no other process can open a
// file while the converter holds it, and a file another process holds cannot
// be opened.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/code_addresses.h"
#include "platform/listing_rule.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"
#include "platform/windows_names.h"

namespace menuconvert {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "the system's wide characters are UTF-16 units");

// The one table from Win32 error codes to the converter's I/O error numbers.
// A code the table does not name is kept as it is: most low codes already
// mean what the converter's numbers mean (2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle).
IoError MapError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return kErrorAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrorDiskFull;
    default:
      break;
  }
  // From a write-protected medium (19) to a general failure (31): the
  // device faults 150 to 162.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<IoError>(kErrorWriteProtected +
                                (error - ERROR_WRITE_PROTECT));
  }
  return static_cast<IoError>(error);
}

IoError LastError() { return MapError(GetLastError()); }

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// A directory of OpenDirectory: its handle, and the path it was opened by,
// ending in a separator.
struct HeldDirectory {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
};

HeldDirectory* HeldOf(DirectoryHandle directory) {
  return reinterpret_cast<HeldDirectory*>(directory);
}

// ReadFile and WriteFile take a 32-bit count.
DWORD BlockSize(std::size_t count) {
  constexpr std::size_t kLargest = 0x7FFFFFFF;
  return static_cast<DWORD>(count < kLargest ? count : kLargest);
}

std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
  return Utf8FromUtf16(std::u16string_view(
      reinterpret_cast<const char16_t*>(text), length));
}

std::string Utf8FromWide(const std::wstring& text) {
  return Utf8FromWide(text.data(), text.size());
}

// Calls `fill(buffer, size)`, a system call that returns the length of what
// it wrote, or the size it needs when the buffer is too small, or 0 when it
// fails; "" on failure.
template <typename Fill>
std::wstring WideFromSystem(Fill fill) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(text.size());
    const DWORD length = fill(text.data(), size);
    if (length == 0) return std::wstring();
    if (length < size) {
      text.resize(length);
      return text;
    }
    text.resize(std::max<std::size_t>(length, text.size() * 2));
  }
}

// The full directory a path that is not absolute is taken relative to.
std::string BaseOf(const std::string& path) {
  if (IsDriveRelativePath(path)) {
    // "C:" alone is the current directory of drive C.
    const wchar_t drive[] = {static_cast<wchar_t>(path[0]), L':', L'\0'};
    return Utf8FromWide(WideFromSystem([&](wchar_t* buffer, DWORD size) {
      return GetFullPathNameW(drive, size, buffer, nullptr);
    }));
  }
  return Utf8FromWide(WideFromSystem([](wchar_t* buffer, DWORD size) {
    return GetCurrentDirectoryW(size, buffer);
  }));
}

// `path` as UTF-8. Every name a listing gives already is; a path that is
// not can only have come from outside, such as a command line, which hands
// the program text of the ANSI code page. It is read as that text, byte for
// byte (the system never best-fits in this direction), before any separator
// is looked for, since a double-byte code page has "\" as a trail byte.
bool Utf8PathOf(const std::string& path, std::string* utf8) {
  std::u16string wide;
  if (Utf16FromUtf8(path, &wide)) {
    *utf8 = path;
    return true;
  }
  const int length = static_cast<int>(path.size());
  const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,
                                       path.data(), length, nullptr, 0);
  if (size <= 0) return false;
  std::wstring ansi(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), length,
                          ansi.data(), size) != size) {
    return false;
  }
  *utf8 = Utf8FromWide(ansi);
  return true;
}

// The path the system is given for `path`.
IoError SystemPath(const std::string& path, std::wstring* system_path) {
  std::string utf8;
  if (!Utf8PathOf(path, &utf8)) return MapError(ERROR_INVALID_NAME);
  std::string base;
  if (!IsAbsolutePath(utf8)) {
    base = BaseOf(utf8);
    if (base.empty()) return LastError();
  }
  std::u16string wide;
  if (!Utf16FromUtf8(ExtendedPath(utf8, base), &wide)) {
    return MapError(ERROR_INVALID_NAME);
  }
  system_path->assign(wide.begin(), wide.end());
  return kNoError;
}

// Opens `path` for reading if it is a plain file once links are followed;
// anything else (a directory, a device, a pipe) fails with `not_a_file`,
// told by its attributes before an open could wait. `share` 0 keeps the file
// ours alone while it is open.
IoError OpenForReadingAs(const std::string& path, DWORD share,
                         IoError not_a_file, FileHandle* file) {
  std::wstring system_path;
  if (const IoError error = SystemPath(path, &system_path)) return error;
  const DWORD attributes = GetFileAttributesW(system_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return not_a_file;
  }
  const HANDLE handle =
      CreateFileW(system_path.c_str(), GENERIC_READ, share, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Another program holds the file with no sharing.
    if (share != 0 && error == ERROR_SHARING_VIOLATION) {
      return kErrorLockedByAnotherProcess;
    }
    return MapError(error);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return not_a_file;
  }
  *file = reinterpret_cast<FileHandle>(handle);
  return kNoError;
}

// Makes a new file at `path`, held with no sharing. CREATE_NEW fails on
// any entry of that name (`*name_taken` then tells so), and
// FILE_FLAG_OPEN_REPARSE_POINT keeps a symbolic link or junction from being
// followed should one be made in the meantime: no existing file is ever
// opened.
IoError CreateNewFile(const std::string& path, bool* name_taken,
                      FileHandle* file) {
  *name_taken = false;
  std::wstring system_path;
  if (const IoError error = SystemPath(path, &system_path)) return error;
  const HANDLE handle = CreateFileW(
      system_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return MapError(error);
  }
  *file = reinterpret_cast<FileHandle>(handle);
  return kNoError;
}

// The volume serial number and file index of what `path` leads to, which
// every spelling of its path and every hard link shares. Opened for its
// attributes alone, which no sharing mode of another program refuses.
IoError FileInformation(const std::string& path,
                        BY_HANDLE_FILE_INFORMATION* information) {
  std::wstring system_path;
  if (const IoError error = SystemPath(path, &system_path)) return error;
  const HANDLE handle = CreateFileW(
      system_path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return MapError(GetLastError());
  const bool known = GetFileInformationByHandle(handle, information);
  const DWORD error = known ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  return known ? kNoError : MapError(error);
}

IoError DirectoryInformation(const std::string& directory,
                             BY_HANDLE_FILE_INFORMATION* information) {
  if (const IoError error = FileInformation(directory, information)) {
    return error;
  }
  if ((information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return MapError(ERROR_PATH_NOT_FOUND);
  }
  return kNoError;
}

void AppendHex(std::uint32_t value, std::wstring* text) {
  const wchar_t digits[] = L"0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) {
    text->push_back(digits[(value >> shift) & 0xF]);
  }
}

// The volume and file number as a text.
std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  std::wstring number;
  AppendHex(information.dwVolumeSerialNumber, &number);
  number += L'-';
  AppendHex(information.nFileIndexHigh, &number);
  AppendHex(information.nFileIndexLow, &number);
  return std::string(number.begin(), number.end());
}

// The data of a symbolic link's reparse point, as the file system keeps it.
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};
constexpr ULONG kSymbolicLinkIsRelative = 1;

// The path the symbolic link at `system_path` holds, in the form the system
// follows: "\\?\C:\..." for an absolute one, the text itself otherwise.
IoError SymbolicLinkText(const std::wstring& system_path, bool* is_link,
                         std::wstring* text) {
  const HANDLE handle = CreateFileW(
      system_path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  alignas(8) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr,
                                    0, buffer, sizeof buffer, &got, nullptr);
  const DWORD error = read ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!read) {
    *is_link = false;
    return error == ERROR_NOT_A_REPARSE_POINT ? kNoError : MapError(error);
  }
  const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer);
  // Any other reparse point (a junction, a deduplicated or cloud file) is
  // opened as what it stands for, not followed by name.
  *is_link = data->tag == IO_REPARSE_TAG_SYMLINK &&
             got >= offsetof(SymbolicLinkData, names);
  if (!*is_link) return kNoError;
  const std::size_t end = offsetof(SymbolicLinkData, names) +
                          data->substitute_offset + data->substitute_length;
  if (end > got) return MapError(ERROR_INVALID_DATA);
  text->assign(data->names + data->substitute_offset / sizeof(WCHAR),
               data->substitute_length / sizeof(WCHAR));
  if ((data->flags & kSymbolicLinkIsRelative) == 0 &&
      text->compare(0, 4, L"\\??\\") == 0) {
    (*text)[1] = L'\\';
    (*text)[2] = L'?';
  }
  return kNoError;
}

// `name` in code page `code_page`, with "?" for a character that has no form
// there, never a look-alike: U+0101 (a with macron) followed by "bc" shows
// as "?bc", not as "abc".
std::string InCodePage(const std::u16string& name, UINT code_page) {
  std::string shown;
  if (code_page == CP_UTF8) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char16_t unit = name[i];
      if (IsHighSurrogate(unit) && i + 1 < name.size() &&
          IsLowSurrogate(name[i + 1])) {
        shown += Utf8FromUtf16(name.substr(i++, 2));
      } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
        shown += '?';
      } else {
        shown += Utf8FromUtf16(name.substr(i, 1));
      }
    }
    return shown;
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(name.data());
  const int length = static_cast<int>(name.size());
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide,
                                       length, nullptr, 0, "?", nullptr);
  if (size > 0) {
    shown.resize(static_cast<std::size_t>(size));
    if (WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, length,
                            shown.data(), size, "?", nullptr) == size) {
      return shown;
    }
  }
  // A code page the system cannot convert to: plain ASCII is the one form
  // every console shows alike.
  shown.clear();
  for (const char16_t unit : name) {
    shown += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return shown;
}

// The name of the named mutex that stands for the lock of `directory`.
IoError DirectoryLockName(const std::string& directory, std::wstring* name) {
  BY_HANDLE_FILE_INFORMATION information;
  if (const IoError error = DirectoryInformation(directory, &information)) {
    return error;
  }
  *name = L"Global\\menuconvert-directory-";
  AppendHex(information.dwVolumeSerialNumber, name);
  *name += L'-';
  AppendHex(information.nFileIndexHigh, name);
  AppendHex(information.nFileIndexLow, name);
  return kNoError;
}

class WindowsPlatform : public PreviewPlatform {
 public:
  std::string ProgramPath() override {
    // Empty when the system cannot tell: the caller then stops.
    return Utf8FromWide(WideFromSystem([](wchar_t* buffer, DWORD size) {
      return GetModuleFileNameW(nullptr, buffer, size);
    }));
  }

  PathSyntax Syntax() const override {
    return PathSyntax{"\\/", '\\', true, 255};
  }

  bool IsStandardOutputCharacterDevice() override {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
    return GetFileType(output) == FILE_TYPE_CHAR;
  }
  bool IsStandardErrorCharacterDevice() override {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    return GetFileType(error) == FILE_TYPE_CHAR;
  }

  IoError WriteStandardOutput(const char* bytes, std::size_t count) override {
    return WriteAll(STD_OUTPUT_HANDLE, bytes, count);
  }

  // WriteFile, never the C runtime, whose text mode would translate the
  // bytes: a console shows exactly what NameForConsole wrote.
  IoError WriteStandardError(const char* bytes, std::size_t count) override {
    return WriteAll(STD_ERROR_HANDLE, bytes, count);
  }

  static IoError WriteAll(DWORD stream, const char* bytes, std::size_t count) {
    if (count == 0) return kNoError;
    const HANDLE output = GetStdHandle(stream);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
      return MapError(ERROR_INVALID_HANDLE);
    }
    while (count != 0) {
      DWORD written = 0;
      if (!WriteFile(output, bytes, BlockSize(count), &written, nullptr)) {
        return LastError();
      }
      if (written == 0) return kErrorDiskFull;
      bytes += written;
      count -= written;
    }
    return kNoError;
  }

  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override {
    // "C:*.mnu" lists the current directory of drive C.
    const ListingMask parts = SplitListingMask(mask, "\\/:");
    std::wstring search;
    if (const IoError error = SystemPath(
            parts.directory.empty() ? std::string(".") : parts.directory,
            &search)) {
      return error;
    }
    if (search.back() != L'\\') search += L'\\';
    search += L'*';
    // The basic information carries no short name, and "*" matches every
    // long name: the pattern is matched here, against the long name alone.
    WIN32_FIND_DATAW found;
    const HANDLE listing =
        FindFirstFileExW(search.c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
        return kNoError;
      }
      return MapError(error);
    }
    IoError outcome = kNoError;
    do {
      const std::string name = Utf8FromWide(found.cFileName);
      const std::uint32_t attributes = found.dwFileAttributes;
      if (ListingKeeps(parts.pattern, attribute_mask, name, attributes)) {
        sink.Take(name, attributes);
      }
    } while (FindNextFileW(listing, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) outcome = MapError(error);
    FindClose(listing);
    return outcome;
  }

  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    std::wstring from;
    std::wstring to;
    if (const IoError error = SystemPath(source, &from)) return error;
    if (const IoError error = SystemPath(target, &to)) return error;
    // Without MOVEFILE_REPLACE_EXISTING an existing entry is never replaced.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return kNoError;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return kErrorTargetExists;
    }
    return MapError(error);
  }

  // A rename opens the file asking to delete it: a program that holds it
  // open without sharing delete refuses that open. This open shares
  // everything, so it keeps no one out while it lasts, and is closed at
  // once. A name the system does not find is left to the rename.
  IoError ProbeRename(const std::string& source,
                      const std::string&) override {
    std::wstring from;
    if (const IoError error = SystemPath(source, &from)) return error;
    const HANDLE handle = CreateFileW(
        from.c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return kNoError;
      }
      return MapError(error);
    }
    // Only a file on the disk or a directory is moved: Wine lists a named
    // pipe, a socket or a link to a device too, but refuses to move it.
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? kNoError
                                  : MapError(ERROR_INVALID_PARAMETER);
  }

  IoError SetAttributeBits(const std::string& path,
                           std::uint32_t attributes) override {
    std::wstring system_path;
    if (const IoError error = SystemPath(path, &system_path)) return error;
    if (SetFileAttributesW(system_path.c_str(), attributes)) return kNoError;
    return LastError();
  }

  IoError RemoveFile(const std::string& path) override {
    std::wstring system_path;
    if (const IoError error = SystemPath(path, &system_path)) return error;
    if (DeleteFileW(system_path.c_str())) return kNoError;
    return LastError();
  }

  IoError OpenForReading(const std::string& path, FileHandle* file) override {
    return OpenForReadingAs(path, 0, kErrorAccessDenied, file);
  }

  // Shares the file with every other reader and writer, and lets it be
  // moved, so that a run is never kept from moving it aside; one that holds
  // it with no sharing makes it fail with a sharing violation. A run's own
  // open, which shares nothing, still fails while this one lasts.
  IoError OpenForSharedReading(const std::string& path,
                               FileHandle* file) override {
    return OpenForReadingAs(
        path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        kErrorNotRegularFile, file);
  }

  // The attribute call keeps a directory or a device from being
  // opened; one open and one type call follow, and no information call.
  IoError OpenForFirstLook(const std::string& path,
                           FileHandle* file) override {
    std::wstring system_path;
    if (const IoError error = SystemPath(path, &system_path)) return error;
    const DWORD attributes = GetFileAttributesW(system_path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) !=
            0) {
      return kErrorNotRegularFile;
    }
    const HANDLE handle = CreateFileW(
        system_path.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        return kErrorLockedByAnotherProcess;
      }
      // Refused by permissions or a lock: a regular file that cannot be
      // read. Anything else (a link that leads nowhere or round in a loop,
      // an entry Wine shows for a socket) is taken for no regular file, and
      // left to the walk.
      if (error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) {
        return MapError(error);
      }
      return kErrorNotRegularFile;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return kErrorNotRegularFile;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    return kNoError;
  }

  // Asks for reading, as the run's open does, so that a holder that does
  // not share reading refuses it; and shares deleting alone, so that any
  // holder with the file open for reading or writing refuses it too, while
  // a rename, which opens for deleting and shares everything, still passes.
  // For the instant it is open, another program's open for reading or
  // writing fails with a sharing violation; so does a run's own, which then
  // stops as it would have stopped at a file held open there: before its
  // first rename when it is the run's first look, or with the file moved
  // aside and its legacy copy whole, which the recovery plan puts back.
  IoError ProbeOpenForReading(const std::string& path) override {
    std::wstring system_path;
    if (SystemPath(path, &system_path) != kNoError) return kNoError;
    // A directory or a device is left to the shared open, which refuses it.
    const DWORD attributes = GetFileAttributesW(system_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) !=
            0) {
      return kNoError;
    }
    const HANDLE handle =
        CreateFileW(system_path.c_str(), GENERIC_READ, FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        return kErrorLockedByAnotherProcess;
      }
      // Anything else the shared open just passed is left to the run.
      return kNoError;
    }
    CloseHandle(handle);
    return kNoError;
  }

  // The name was moved aside an instant before: anything there now is
  // someone else's, and is neither opened nor followed.
  IoError CreateForWriting(const std::string& path, FileHandle* file) override {
    bool name_taken = false;
    return CreateNewFile(path, &name_taken, file);
  }

  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override {
    DWORD got = 0;
    if (!ReadFile(HandleOf(file), buffer, BlockSize(capacity), &got,
                  nullptr)) {
      const DWORD error = GetLastError();
      // The writing end of a pipe has been closed: the data has ended.
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
        return MapError(error);
      }
      got = 0;
    }
    *count = got;
    return kNoError;
  }

  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override {
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), bytes, BlockSize(count), &put, nullptr)) {
      return LastError();
    }
    *written = put;
    return kNoError;
  }

  void CloseFile(FileHandle file) override { CloseHandle(HandleOf(file)); }

  // Win32 reaches a directory's entries by path alone, so the directory is
  // held open without FILE_SHARE_DELETE while it is used: no one can move,
  // rename or delete it, nor a directory above it, and its path keeps
  // naming it. A new file takes the access rules the directory hands down
  // to it; a symbolic link or junction under a name is never followed
  // (CreateNewFileIn, RenameReplacingIn, RemoveFile).
  IoError OpenDirectory(const std::string& path,
                        DirectoryHandle* directory) override {
    std::wstring system_path;
    if (const IoError error =
            SystemPath(path.empty() ? std::string(".") : path, &system_path)) {
      return error;
    }
    const HANDLE handle = CreateFileW(
        system_path.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      CloseHandle(handle);
      return MapError(ERROR_PATH_NOT_FOUND);
    }
    auto held = std::make_unique<HeldDirectory>();
    held->handle = handle;
    // "C:" names the drive's current directory, as "C:name" names a file
    // in it.
    held->path = path.empty() ? std::string(".") : path;
    const char last = held->path.back();
    if (last != '\\' && last != '/' && last != ':') {
      held->path += '\\';
    }
    *directory = reinterpret_cast<DirectoryHandle>(held.release());
    return kNoError;
  }

  void CloseDirectory(DirectoryHandle directory) override {
    std::unique_ptr<HeldDirectory> held(HeldOf(directory));
    CloseHandle(held->handle);
  }

  IoError CreateNewFileIn(DirectoryHandle directory, const std::string& name,
                          FileHandle* file) override {
    bool name_taken = false;
    const IoError error =
        CreateNewFile(HeldOf(directory)->path + name, &name_taken, file);
    return name_taken ? kErrorTargetExists : error;
  }

  // MoveFileExW replaces the target entry itself: a symbolic link is
  // replaced, not followed, and another hard link of a file keeps its data.
  IoError RenameReplacingIn(DirectoryHandle directory,
                            const std::string& source,
                            const std::string& target) override {
    const std::string& path = HeldOf(directory)->path;
    std::wstring from;
    std::wstring to;
    if (const IoError error = SystemPath(path + source, &from)) return error;
    if (const IoError error = SystemPath(path + target, &to)) return error;
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return kNoError;
    }
    return LastError();
  }

  IoError RemoveFileIn(DirectoryHandle directory,
                       const std::string& name) override {
    return RemoveFile(HeldOf(directory)->path + name);
  }

  // A named mutex, named by the directory's volume and file number, so that
  // every spelling of one directory (letter case, a short name, a mapped
  // drive or its share) meets the same lock. It is no file: nothing is left
  // behind and nothing in the directory changes, not even after a power cut,
  // and the system drops it with the last handle, when the process ends.
  // It is seen by every session of this computer, but not by a run on
  // another computer that reaches the directory over the network.
  IoError LockDirectory(const std::string& directory) override {
    std::wstring name;
    if (const IoError error = DirectoryLockName(directory, &name)) {
      return error;
    }
    if (std::find(held_locks_.begin(), held_locks_.end(), name) !=
        held_locks_.end()) {
      return kNoError;
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD created = GetLastError();
    if (mutex == nullptr) {
      // The name exists, made by a process of another user whose mutex this
      // one may not open: that run holds the directory.
      if (created == ERROR_ACCESS_DENIED) return kErrorLockedByAnotherProcess;
      return MapError(created);
    }
    if (created == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return kErrorLockedByAnotherProcess;
    }
    // The handle stays open for the rest of the process.
    held_locks_.push_back(std::move(name));
    return kNoError;
  }

  // The mutex exists exactly while a run holds the directory. Opening it
  // keeps it in being for as long as the handle is open, so it is closed at
  // once.
  IoError ProbeDirectoryLock(const std::string& directory) override {
    std::wstring name;
    if (const IoError error = DirectoryLockName(directory, &name)) {
      return error;
    }
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex != nullptr) {
      CloseHandle(mutex);
      return kErrorLockedByAnotherProcess;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return kErrorLockedByAnotherProcess;
    if (error == ERROR_FILE_NOT_FOUND) return kNoError;
    return MapError(error);
  }

  // Every converted file is on stable storage at its close, whatever the
  // durability asked.
  IoError FlushFile(FileHandle file, FileDurability) override {
    if (FlushFileBuffers(HandleOf(file))) return kNoError;
    return LastError();
  }

  // A file takes whole clusters; where the cluster size cannot be told, the
  // usual 4096 bytes stand for it.
  IoError FreeSpace(const std::string& directory,
                    SpaceOnDisk* space) override {
    std::wstring system_path;
    if (const IoError error = SystemPath(directory, &system_path)) {
      return error;
    }
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(system_path.c_str(), &available, nullptr,
                             nullptr)) {
      return LastError();
    }
    space->free_bytes = available.QuadPart;
    wchar_t volume[MAX_PATH + 1];
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD clusters = 0;
    if (GetVolumePathNameW(system_path.c_str(), volume, MAX_PATH + 1) &&
        GetDiskFreeSpaceW(volume, &sectors_per_cluster, &bytes_per_sector,
                          &free_clusters, &clusters) &&
        sectors_per_cluster != 0 && bytes_per_sector != 0) {
      space->block_size =
          static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
    }
    return kNoError;
  }

  // The volume and file number, the same for every spelling of the path.
  IoError DirectoryIdentity(const std::string& path,
                            std::string* identity) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (const IoError error = DirectoryInformation(path, &information)) {
      return error;
    }
    *identity = IdentityOf(information);
    return kNoError;
  }

  IoError FileIdentity(const std::string& path,
                       std::string* identity) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (const IoError error = FileInformation(path, &information)) {
      return error;
    }
    *identity = IdentityOf(information);
    return kNoError;
  }

  // Only an entry marked as a reparse point can be a symbolic link, so any
  // other costs one attribute call.
  IoError ReadSymbolicLink(const std::string& path, bool* is_link,
                           std::string* target) override {
    target->clear();
    *is_link = false;
    std::wstring system_path;
    if (const IoError error = SystemPath(path, &system_path)) return error;
    const DWORD attributes = GetFileAttributesW(system_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return kNoError;
    std::wstring text;
    if (const IoError error = SymbolicLinkText(system_path, is_link, &text)) {
      return error;
    }
    if (!*is_link) return kNoError;
    const std::string utf8 = Utf8FromWide(text);
    if (IsSystemFormPath(utf8)) {
      *target = utf8;
    } else {
      // From the link's own directory: "..\x", "x", or "\x" from the root of
      // its drive.
      const std::string link = Utf8FromWide(system_path);
      // The link's directory without its last backslash; a system-form path
      // always has one.
      const PathParts parts = SplitAtLastSeparator(link, "\\");
      *target = ExtendedPath(
          utf8, parts.has_separator
                    ? std::string(DirectoryWithoutSeparator(parts))
                    : link);
    }
    return kNoError;
  }

  IoError AbsoluteDirectory(const std::string& path,
                            std::string* absolute) override {
    std::string utf8;
    std::u16string wide;
    if (!Utf8PathOf(path, &utf8) || !Utf16FromUtf8(utf8, &wide)) {
      return MapError(ERROR_INVALID_NAME);
    }
    const std::wstring relative(wide.begin(), wide.end());
    const std::wstring full = WideFromSystem([&](wchar_t* buffer, DWORD size) {
      return GetFullPathNameW(relative.c_str(), size, buffer, nullptr);
    });
    if (full.empty()) return LastError();
    *absolute = Utf8FromWide(full);
    return kNoError;
  }

  // FlushFileBuffers has put each converted file on stable storage before
  // it was closed; the directory's own entries are kept by the file
  // system's log, and a program without administrator rights has no call
  // that forces them out.
  IoError FlushDirectory(const std::string&) override { return kNoError; }

  // In the console's code page, or the ANSI code page when the process has
  // no console; a character without a form there shows as "?". Only the
  // printed line changes: the listing's name stays the name used.
  std::string NameForConsole(std::string_view name) const override {
    std::u16string wide;
    if (!Utf16FromUtf8(name, &wide)) return std::string(name);
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetACP();
    return InCodePage(wide, code_page);
  }

  // NameForConsole writes every name in the console's own code page, which
  // may be UTF-8 itself.
  ConsoleCharacters ConsoleCharacterSet() const override {
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = GetACP();
    return code_page == CP_UTF8 ? ConsoleCharacters::kUtf8
                                : ConsoleCharacters::kCodePage;
  }

  // The file system folds names by its own table of upper case letters,
  // one UTF-16 unit at a time, as the invariant upper casing does.
  std::string NameCaseKey(std::string_view name) const override {
    std::u16string wide;
    if (!Utf16FromUtf8(name, &wide) || wide.empty()) return std::string(name);
    const auto* text = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text, length,
                      upper.data(), length, nullptr, nullptr, 0) != length) {
      return std::string(name);
    }
    return Utf8FromWide(upper);
  }

  bool KeysEqualIgnoringCase(std::string_view a,
                             std::string_view b) const override {
    // An empty view may carry no pointer, which CompareStringA refuses.
    const char* first = a.empty() ? "" : a.data();
    const char* second = b.empty() ? "" : b.data();
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, first,
                          static_cast<int>(a.size()), second,
                          static_cast<int>(b.size())) == CSTR_EQUAL;
  }

  std::vector<std::uint32_t> CodeAddressesFrom(
      const void* return_address) override {
    // Older systems take at most 62 frames per call.
    void* frames[62];
    const DWORD depth = RtlCaptureStackBackTrace(0, 62, frames, nullptr);
    const auto base =
        reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    const std::uintptr_t end = base + ImageSize(base);
    return RelativeCodeAddresses(frames, depth, return_address, base, end);
  }

 private:
  std::vector<std::wstring> held_locks_;

  // The size of the executable's image in memory, from its own headers.
  static std::uintptr_t ImageSize(std::uintptr_t base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + static_cast<std::uintptr_t>(dos->e_lfanew));
    return headers->OptionalHeader.SizeOfImage;
  }
};

}  // namespace

std::unique_ptr<PreviewPlatform> MakeNativePreviewPlatform() {
  // A drive with no medium fails the call, which the failure stop reports,
  // instead of waiting for an operator to answer a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return std::make_unique<WindowsPlatform>();
}

std::unique_ptr<Platform> MakeNativePlatform() {
  return MakeNativePreviewPlatform();
}

}  // namespace menuconvert
