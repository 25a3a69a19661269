#include "check/output_file.h"

#include <cstdio>
#include <random>

#include "formats/io_failure.h"

namespace menuconvert {
namespace {

// Names tried before giving up, each fresh: another preview writing into the
// same directory, or a leftover of a killed one, may hold a name.
constexpr int kNameAttempts = 64;

std::string FreshName(std::mt19937& random) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X",
                static_cast<unsigned>(random() & 0xFFFFFFFFu));
  return std::string(".menuconvert-check-") + digits + ".tmp";
}

IoError CreateUnderFreshName(PreviewPlatform& platform,
                             DirectoryHandle directory, std::string* name,
                             FileHandle* file) {
  std::random_device seed;
  std::mt19937 random(seed());
  IoError error = kErrorTargetExists;
  for (int attempt = 0;
       attempt < kNameAttempts && error == kErrorTargetExists; ++attempt) {
    *name = FreshName(random);
    error = platform.CreateNewFileIn(directory, *name, file);
  }
  // Every name tried was taken: the directory is no place to write in.
  return error == kErrorTargetExists ? kErrorAccessDenied : error;
}

IoError WriteAll(PreviewPlatform& platform, FileHandle file,
                 const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    const IoError error = platform.WriteBlock(file, bytes.data() + done,
                                              bytes.size() - done, &written);
    if (error != kNoError) return error;
    if (written == 0) return kErrorDiskFull;
    done += written;
  }
  return kNoError;
}

}  // namespace

IoError WriteOutputFile(PreviewPlatform& platform, DirectoryHandle directory,
                        const std::string& name, const std::string& bytes,
                        const OwnerAndMode& model) {
  std::string temporary;
  FileHandle file = 0;
  if (const IoError error =
          CreateUnderFreshName(platform, directory, &temporary, &file)) {
    return error;
  }
  IoError error = WriteAll(platform, file, bytes);
  // Widened only once written, and only to what the legacy file allows.
  if (error == kNoError) {
    error = platform.GiveOwnerAndMode(file, model, UngivenGroup::kClearItsBits);
  }
  platform.CloseFile(file);
  if (error == kNoError) {
    error = platform.RenameReplacingIn(directory, temporary, name);
  }
  if (error != kNoError) platform.RemoveFileIn(directory, temporary);
  return error;
}

}  // namespace menuconvert
