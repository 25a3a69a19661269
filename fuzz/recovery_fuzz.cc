// menuconvert-recover over a menu directory made of the fuzz input: up to
// eight pieces, each the bytes of one file of a fixed set of names (menus
// that share a legacy copy name, their copies, a menu of its own), an empty
// piece for a name that bears no file; the first byte chooses the way and
// whether the first three menus' legacy bytes are given as the backup.
// Whatever the files hold, it ends with one of its statuses; refused (1),
// it has changed nothing; with the backup and done (0), the directory is
// exactly the backup's menus (--abort), or holds no legacy copy
// (--continue).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "recover/recover_command.h"

namespace menuconvert {
namespace {

constexpr const char* kNames[] = {"a.mnu",    "a.b.mnu",  "b.mnu",
                                  "a.oldmnu", "b.oldmnu", "e.mnu",
                                  "e.oldmnu", "c.mnu"};
constexpr std::size_t kBackedUp = 3;

std::vector<std::string> Pieces(std::string_view data) {
  std::vector<std::string> pieces;
  while (pieces.size() < sizeof kNames / sizeof kNames[0]) {
    const std::size_t end = data.find(std::string_view("\0\0", 2));
    pieces.emplace_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 2);
  }
  return pieces;
}

std::map<std::string, std::string> Menus(const FakePlatform& platform) {
  std::map<std::string, std::string> menus;
  for (const auto& [path, bytes] : platform.Snapshot()) {
    if (path.rfind("/menus/", 0) == 0) menus[path] = bytes;
  }
  return menus;
}

}  // namespace
}  // namespace menuconvert

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace menuconvert;
  if (size == 0) return 0;
  const bool abort = (data[0] & 1) != 0;
  const bool backup = (data[0] & 2) != 0;
  const std::vector<std::string> pieces = Pieces(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  FakePlatform platform;
  platform.AddDirectory("/menus");
  platform.AddDirectory("/backup");
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    if (!pieces[at].empty()) {
      platform.AddFile(std::string("/menus/") + kNames[at], pieces[at]);
    }
    if (backup && at < kBackedUp) {
      platform.AddFile(std::string("/backup/") + kNames[at], pieces[at]);
    }
  }
  const auto before = Menus(platform);
  std::vector<std::string> arguments = {abort ? "--abort" : "--continue"};
  if (backup) {
    arguments.push_back("--backup");
    arguments.push_back("/backup");
  }
  arguments.push_back("/menus");
  std::string err;
  const int status = RunRecover(platform, arguments, &err);
  FUZZ_CHECK(status == 0 || status == 1 || status == 217);
  FUZZ_CHECK(err.empty());
  FUZZ_CHECK(platform.OpenFileCount() == 0);
  const auto after = Menus(platform);
  if (status == 1) FUZZ_CHECK(after == before);
  if (status == 0 && backup) {
    for (const auto& [path, bytes] : after) {
      FUZZ_CHECK(path.size() < 7 ||
                 path.compare(path.size() - 7, 7, ".oldmnu") != 0);
    }
    if (abort) {
      std::map<std::string, std::string> legacy;
      for (std::size_t at = 0; at < kBackedUp && at < pieces.size(); ++at) {
        legacy[std::string("/menus/") + kNames[at]] = pieces[at];
      }
      FUZZ_CHECK(after == legacy);
    }
  }
  return 0;
}
