// Moves a menu aside and creates its name again through the Windows platform
// layer, the way the converter does, with a pause between the two in which
// the suite plants an entry at the name: prints "moved", waits for a line on
// standard input, then prints the create's answer (0 made, or an I/O error
// number). A file it makes gets the bytes "converted".
//
// Usage: create_after_rename.exe MENU LEGACY_COPY
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: create_after_rename.exe MENU LEGACY_COPY\n", stderr);
    return 2;
  }
  const auto platform = menuconvert::MakeNativePlatform();
  const menuconvert::IoError moved = platform->RenameNoReplace(argv[1], argv[2]);
  if (moved != menuconvert::kNoError) {
    std::printf("rename %d\n", moved);
    return 1;
  }
  std::puts("moved");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  menuconvert::FileHandle file{};
  const menuconvert::IoError answer = platform->CreateForWriting(argv[1], &file);
  if (answer == menuconvert::kNoError) {
    std::size_t written = 0;
    platform->WriteBlock(file, "converted", 9, &written);
    platform->CloseFile(file);
  }
  std::printf("%d\n", answer);
  return 0;
}
