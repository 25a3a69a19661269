// Takes the converter's lock on a directory through the Windows platform
// layer and holds it until standard input ends, so that the suite can try a
// second run against it from another process.
//
// Usage: lock_directory.exe DIRECTORY
// Prints what LockDirectory answered (0 taken, -1 held by another process,
// or an I/O error number); holds the lock only when it was taken.
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: lock_directory.exe DIRECTORY\n", stderr);
    return 2;
  }
  const auto platform = menuconvert::MakeNativePlatform();
  const menuconvert::IoError answer = platform->LockDirectory(argv[1]);
  std::printf("%d\n", answer);
  std::fflush(stdout);
  if (answer != menuconvert::kNoError) return 1;
  while (std::getchar() != EOF) {
  }
  return 0;
}
