// Writes a directory of seeded legacy menu files for the directory
// benchmark:  generate_menus DIRECTORY FILES COMMANDS [SEED]
// The directory must exist. The same arguments give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/menu_generator.h"

namespace {

std::uint64_t FileSeed(std::uint64_t seed, int index) {
  constexpr std::uint64_t kPrime = 0x100000001B3;
  const auto number = static_cast<std::uint64_t>(index);
  menubench::SeededRandom mix(seed * kPrime + number);
  return mix.Next();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s DIRECTORY FILES COMMANDS [SEED]\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  const int files = std::atoi(argv[2]);
  const int commands = std::atoi(argv[3]);
  const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  if (files < 0 || commands < 0 || commands > 100) {
    std::fprintf(stderr, "FILES must be 0 or more, COMMANDS 0 to 100\n");
    return 2;
  }
  for (int index = 0; index < files; ++index) {
    const std::string bytes =
        menubench::GenerateLegacyMenu(FileSeed(seed, index), commands);
    const std::string path = directory + "/" + menubench::GeneratedMenuName(index);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
