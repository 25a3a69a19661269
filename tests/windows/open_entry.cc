// Opens each path given for reading through the Windows platform layer, the
// way the converter opens a menu file, and prints the answer per line (0
// opened, or an I/O error number), so that the suite can see which entries
// the layer takes for files.
//
// Usage: open_entry.exe PATH...
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: open_entry.exe PATH...\n", stderr);
    return 2;
  }
  const auto platform = menuconvert::MakeNativePlatform();
  for (int i = 1; i < argc; ++i) {
    menuconvert::FileHandle file{};
    const menuconvert::IoError answer = platform->OpenForReading(argv[i], &file);
    if (answer == menuconvert::kNoError) platform->CloseFile(file);
    std::printf("%d\n", answer);
  }
  return 0;
}
