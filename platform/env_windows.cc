// The platform boundary on Windows (Win32).
//
// Paths take "\" and "/" alike as separators, and a directory path is ended
// with "\". File names are matched by the system's own wildcard rules, which
// ignore letter case. Menu files are opened with share mode 0, so no other
// process can open a file while the converter holds it, and a file another
// process holds cannot be opened. Texts are passed to the system as 8-bit
// strings of the ANSI code page, never converted.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/code_addresses.h"
#include "platform/platform.h"

namespace menuconvert {
namespace {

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
      return 5;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return 101;
    default:
      break;
  }
  // From a write-protected medium (19) to a general failure (31): the
  // device faults 150 to 162.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<IoError>(error + 131);
  }
  return static_cast<IoError>(error);
}

IoError LastError() { return MapError(GetLastError()); }

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// ReadFile and WriteFile take a 32-bit count.
DWORD BlockSize(std::size_t count) {
  constexpr std::size_t kLargest = 0x7FFFFFFF;
  return static_cast<DWORD>(count < kLargest ? count : kLargest);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

IoError OpenFile(const std::string& path, DWORD access, DWORD disposition,
                 FileHandle* file) {
  // Share mode 0: the file is ours alone while it is open. With
  // CREATE_ALWAYS an existing file is emptied only once it is held.
  const HANDLE handle =
      CreateFileA(path.c_str(), access, 0, nullptr, disposition,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = reinterpret_cast<FileHandle>(handle);
  return kNoError;
}

class WindowsPlatform : public Platform {
 public:
  std::string ProgramPath() override {
    std::string path(MAX_PATH, '\0');
    for (;;) {
      const DWORD size = static_cast<DWORD>(path.size());
      const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
      if (length == 0) return std::string();
      // A full buffer may hold a cut path: try again with a larger one.
      if (length < size) {
        path.resize(length);
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  PathSyntax Syntax() const override {
    return PathSyntax{"\\/", '\\', true, 255};
  }

  bool IsStandardOutputCharacterDevice() override {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
    return GetFileType(output) == FILE_TYPE_CHAR;
  }

  IoError WriteStandardOutput(const char* bytes, std::size_t count) override {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
      return MapError(ERROR_INVALID_HANDLE);
    }
    while (count != 0) {
      DWORD written = 0;
      if (!WriteFile(output, bytes, BlockSize(count), &written, nullptr)) {
        return LastError();
      }
      if (written == 0) return 101;
      bytes += written;
      count -= written;
    }
    return kNoError;
  }

  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      std::vector<DirectoryEntry>* entries) override {
    WIN32_FIND_DATAA found;
    const HANDLE listing = FindFirstFileA(mask.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
        return kNoError;
      }
      return MapError(error);
    }
    IoError outcome = kNoError;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      const std::uint32_t attributes = found.dwFileAttributes;
      // Hidden, system and directory entries come only when asked for.
      const std::uint32_t wanted =
          kAttributeHidden | kAttributeSystem | kAttributeDirectory;
      if ((attributes & wanted & ~attribute_mask) != 0) continue;
      entries->push_back(DirectoryEntry{found.cFileName, attributes});
    } while (FindNextFileA(listing, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) outcome = MapError(error);
    FindClose(listing);
    return outcome;
  }

  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    // MoveFileA never replaces an existing entry.
    if (MoveFileA(source.c_str(), target.c_str())) return kNoError;
    return LastError();
  }

  IoError SetAttributeBits(const std::string& path,
                           std::uint32_t attributes) override {
    if (SetFileAttributesA(path.c_str(), attributes)) return kNoError;
    return LastError();
  }

  IoError RemoveFile(const std::string& path) override {
    if (DeleteFileA(path.c_str())) return kNoError;
    return LastError();
  }

  // A directory cannot be opened this way: CreateFileA refuses it with
  // access denied, which is what the converter reports.
  IoError OpenForReading(const std::string& path, FileHandle* file) override {
    return OpenFile(path, GENERIC_READ, OPEN_EXISTING, file);
  }

  // Shares the file with every other reader and writer, so that it never
  // keeps another program out; one that holds it with no sharing makes it
  // fail with a sharing violation.
  IoError OpenForSharedReading(const std::string& path,
                               FileHandle* file) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return kErrorNotRegularFile;
    }
    const HANDLE handle = CreateFileA(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_SHARING_VIOLATION ? kErrorLockedByAnotherProcess
                                              : MapError(error);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return kErrorNotRegularFile;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    return kNoError;
  }

  IoError CreateForWriting(const std::string& path, FileHandle* file) override {
    return OpenFile(path, GENERIC_WRITE, CREATE_ALWAYS, file);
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

  IoError FreeSpace(const std::string& directory,
                    std::uint64_t* bytes) override {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr,
                             nullptr)) {
      return LastError();
    }
    *bytes = available.QuadPart;
    return kNoError;
  }

  // The full path in capitals, without a final separator.
  IoError DirectoryIdentity(const std::string& path,
                            std::string* identity) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return 3;
    char full[MAX_PATH * 4];
    const DWORD length =
        GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return LastError();
    std::string folded(full, length);
    while (folded.size() > 3 &&
           (folded.back() == '\\' || folded.back() == '/')) {
      folded.pop_back();
    }
    for (char& character : folded) {
      if (character >= 'a' && character <= 'z') {
        character = static_cast<char>(character - 'a' + 'A');
      }
      if (character == '/') character = '\\';
    }
    *identity = folded;
    return kNoError;
  }

  IoError LockDirectory(const std::string&) override { return kNoError; }
  IoError FlushFile(FileHandle) override { return kNoError; }
  IoError FlushDirectory(const std::string&) override { return kNoError; }
  std::string NameForConsole(std::string_view name) const override {
    return std::string(name);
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
  // The size of the executable's image in memory, from its own headers.
  static std::uintptr_t ImageSize(std::uintptr_t base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + static_cast<std::uintptr_t>(dos->e_lfanew));
    return headers->OptionalHeader.SizeOfImage;
  }
};

}  // namespace

std::unique_ptr<Platform> MakeNativePlatform() {
  // A drive with no medium fails the call, which the failure stop reports,
  // instead of waiting for an operator to answer a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return std::make_unique<WindowsPlatform>();
}

}  // namespace menuconvert
