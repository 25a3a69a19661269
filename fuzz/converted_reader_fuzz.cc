// Reads the fuzz input as a converted menu, and converts it as a legacy one
// and reads that back.
//
// Whatever the reader takes whole, the writer writes again byte for byte
// from what it read; whatever it tells converted or unfinished begins as a
// converted menu. Every legacy menu that converts reads back whole from its
// converted bytes, and every proper cut of those bytes made of whole blocks
// reads as unfinished, never as whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check/converted_reader.h"
#include "check/menu_file_state.h"
#include "convert/item_assembly.h"
#include "formats/converted_start.h"
#include "formats/converted_writer.h"
#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "tests/record_checks.h"

namespace menuconvert {
namespace {

constexpr char kLegacyCopy[] = "/menus/m.oldmnu";
constexpr char kMenuFile[] = "/menus/m.mnu";

std::string Rewrite(ConvertedMenu& menu) {
  FakePlatform platform;
  platform.AddDirectory("/menus");
  LineWriter writer(platform);
  writer.Create(kMenuFile);
  const LegacyMenuHeader header = WritableHeader(menu.Header);
  WriteMenuRecords(writer, header, menu.Items, menu.ItemCount);
  writer.Close();
  return platform.Contents(kMenuFile);
}

// The converted bytes of `legacy`, or false when the conversion stops.
bool ConvertLegacy(const std::string& legacy, std::string* converted) {
  static auto record = std::make_unique<ConversionRecord>();
  FakePlatform platform;
  platform.AddDirectory("/menus");
  platform.AddFile(kLegacyCopy, legacy);
  try {
    LineReader reader(platform);
    reader.Open(kLegacyCopy);
    ReadLegacyHeader(reader, record->Header);
    ReadLegacyCommands(reader, platform, record->Commands);
    reader.Close();
    if (AssembleMenuItems(*record, AsciiLetterFolding{})) return false;
    LineWriter writer(platform);
    writer.Create(kMenuFile);
    WriteMenuRecords(writer, record->Header, record->Items, record->ItemCount);
    writer.Close();
  } catch (const IoFailure&) {
    return false;
  }
  *converted = platform.Contents(kMenuFile);
  return true;
}

}  // namespace
}  // namespace menuconvert

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace menuconvert;
  static auto menu = std::make_unique<ConvertedMenu>();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const ConvertedReading reading = ReadConvertedMenu(bytes, *menu);
  if (reading.fault == ConvertedFault::kNone) {
    FUZZ_CHECK(Rewrite(*menu) == bytes);
  } else {
    FUZZ_CHECK(reading.line >= 1);
  }
  const MenuFileState state = TellMenuFileState(bytes, *menu);
  if (state == MenuFileState::kConverted ||
      state == MenuFileState::kUnfinished || state == MenuFileState::kOther) {
    FUZZ_CHECK(BeginsAsConvertedMenu(bytes));
  }
  FUZZ_CHECK((state == MenuFileState::kEmpty) == bytes.empty());

  std::string converted;
  if (!ConvertLegacy(bytes, &converted)) return 0;
  FUZZ_CHECK(ReadConvertedMenu(converted, *menu).fault == ConvertedFault::kNone);
  FUZZ_CHECK(Rewrite(*menu) == converted);
  for (std::size_t cut = kWriteBlockSize; cut < converted.size();
       cut += kWriteBlockSize) {
    FUZZ_CHECK(TellMenuFileState(std::string_view(converted).substr(0, cut),
                                 *menu) == MenuFileState::kUnfinished);
  }
  const bool whole_blocks = converted.size() % kWriteBlockSize == 0;
  FUZZ_CHECK(TellMenuFileState(converted, *menu) ==
             (whole_blocks ? MenuFileState::kUnfinished
                           : MenuFileState::kConverted));
  return 0;
}
