// Converting one legacy menu file in memory, from its first byte read to its
// last byte written: the converter's own work with no file system behind it.
// Reports MB/s of legacy input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/menu_directory.h"
#include "bench/menu_generator.h"
#include "convert/item_assembly.h"
#include "formats/converted_writer.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "platform/platform.h"

namespace {

using menuconvert::FileDurability;
using menuconvert::FileHandle;
using menuconvert::IoError;
using menuconvert::kNoError;

// The native platform with its files replaced by one legacy menu held in
// memory and a converted file that only counts its bytes; the key-list test
// stays the native one.
class MemoryFiles : public menuconvert::PlatformWrapper {
 public:
  explicit MemoryFiles(menuconvert::Platform& native) : PlatformWrapper(native) {}

  void Load(const std::string* legacy) {
    legacy_ = legacy;
    position_ = 0;
  }
  std::size_t WrittenBytes() const { return written_; }

  IoError OpenForReading(const std::string&, FileHandle* file) override {
    *file = kLegacy;
    position_ = 0;
    return kNoError;
  }
  IoError CreateForWriting(const std::string&, FileHandle* file) override {
    *file = kConverted;
    return kNoError;
  }
  IoError ReadBlock(FileHandle, char* buffer, std::size_t capacity,
                    std::size_t* count) override {
    std::size_t left = legacy_->size() - position_;
    if (left > capacity) left = capacity;
    std::memcpy(buffer, legacy_->data() + position_, left);
    position_ += left;
    *count = left;
    return kNoError;
  }
  IoError WriteBlock(FileHandle, const char* bytes, std::size_t count,
                     std::size_t* written) override {
    benchmark::DoNotOptimize(bytes);
    written_ += count;
    *written = count;
    return kNoError;
  }
  void CloseFile(FileHandle) override {}
  IoError CopyOwnerAndMode(FileHandle, FileHandle) override { return kNoError; }
  IoError FlushFile(FileHandle, FileDurability) override { return kNoError; }

 private:
  static constexpr FileHandle kLegacy = 3;
  static constexpr FileHandle kConverted = 4;
  const std::string* legacy_ = nullptr;
  std::size_t position_ = 0;
  std::size_t written_ = 0;
};

// Sixteen different menus of the same size, taken in turn, so that the
// figure is not that of one file the branch predictor has learnt by heart.
std::vector<std::string> MakeMenus(int commands) {
  std::vector<std::string> menus;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    menus.push_back(menubench::GenerateLegacyMenu(seed, commands));
  }
  return menus;
}

void BM_ConvertLegacyMenu(benchmark::State& state) {
  const std::vector<std::string> menus = MakeMenus(static_cast<int>(state.range(0)));
  const auto native = menuconvert::MakeNativePlatform();
  MemoryFiles files(*native);
  auto record = std::make_unique<menuconvert::ConversionRecord>();
  menuconvert::LineReader reader(files);
  menuconvert::LineWriter writer(files);
  const std::string path = "menu.mnu";
  std::size_t legacy_bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& menu = menus[next];
    next = (next + 1) % menus.size();
    files.Load(&menu);
    menuconvert::ConvertMenuFile(files, reader, writer, *record, path, path);
    legacy_bytes += menu.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(legacy_bytes));
  state.counters["legacy_bytes_per_file"] = benchmark::Counter(
      static_cast<double>(legacy_bytes) / static_cast<double>(state.iterations()));
  state.counters["converted_bytes_per_file"] = benchmark::Counter(
      static_cast<double>(files.WrittenBytes()) / static_cast<double>(state.iterations()));
}
// Commands per legacy menu file; 100 is the most a file may hold.
BENCHMARK(BM_ConvertLegacyMenu)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
