// Holds a file open for reading, as another Windows program that has a menu
// file open would, until its standard input ends. SHARE names what the
// holder lets other programs do meanwhile: "none" (the default), or any of
// the letters r (read), w (write) and d (delete), such as "rd".
//
// Usage: hold_file.exe PATH [SHARE]
// Prints "held" once the file is held, or the Win32 error code and ends with
// status 1 when it cannot be opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: hold_file.exe PATH [SHARE]\n", stderr);
    return 2;
  }
  DWORD share = 0;
  if (argc == 3 && std::strcmp(argv[2], "none") != 0) {
    for (const char* letter = argv[2]; *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'r': share |= FILE_SHARE_READ; break;
        case 'w': share |= FILE_SHARE_WRITE; break;
        case 'd': share |= FILE_SHARE_DELETE; break;
        default:
          std::fputs("SHARE takes the letters r, w and d\n", stderr);
          return 2;
      }
    }
  }
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, &byte, 1, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  return 0;
}
