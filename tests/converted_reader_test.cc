// The converted-layout reader against the writer: every menu the converter
// writes reads back as exactly the records it was written from, and every
// cut of it a stopped run can leave reads as unfinished, never as whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/menu_generator.h"
#include "check/converted_reader.h"
#include "check/menu_file_state.h"
#include "convert/item_assembly.h"
#include "formats/converted_start.h"
#include "formats/converted_writer.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "platform/fake_platform.h"
#include "tests/record_checks.h"

namespace menuconvert {
namespace {

// Converted menus are read back and held against the records they were made from. Convert reads,
// assembles and writes a legacy menu and keeps both its records and its bytes; ExpectReadsBack
// reads those bytes, compares field by field, writes them again through Rewrite and then reads
// shortened copies. Golden files and generated menus go down that path. The last two tests use
// small hand-made menus instead, to fix which fault, line and file state broken bytes give.
// ReadBytes opens in binary mode to keep line ends as they are, and gives an empty string for a
// file it cannot read.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

// A legacy menu converted as the converter does, with the MenuItem records
// an observer is shown (their flags set by the writer).
struct Conversion {
  // Held by pointer, so the record stays at the same address when a Conversion is returned or
  // moved.
  std::unique_ptr<ConversionRecord> record =
      std::make_unique<ConversionRecord>();
  std::string bytes;
};

Conversion Convert(const std::string& legacy) {
  FakePlatform platform;
  platform.AddDirectory("/m");
  platform.AddFile("/m/in.oldmnu", legacy);
  Conversion conversion;
  ConversionRecord& record = *conversion.record;
  LineReader reader(platform);
  reader.Open("/m/in.oldmnu");
  ReadLegacyHeader(reader, record.Header);
  ReadLegacyCommands(reader, platform, record.Commands);
  reader.Close();
  ItemSourceList sources;
  EXPECT_FALSE(
      AssembleItems(record, AsciiLetterFolding{}, sources).has_value());
  FillMenuItems(record.Commands, sources, record.Items);
  record.ItemCount = sources.Count;
  LineWriter writer(platform);
  writer.Create("/m/in.mnu");
  WriteConvertedMenu(writer, record.Header, record.Commands, sources);
  writer.Close();
  conversion.bytes = platform.Contents("/m/in.mnu");
  return conversion;
}

// What WriteMenuRecords makes of the records read back.
std::string Rewrite(ConvertedMenu& menu) {
  FakePlatform platform;
  platform.AddDirectory("/m");
  LineWriter writer(platform);
  writer.Create("/m/out.mnu");
  const LegacyMenuHeader header = WritableHeader(menu.Header);
  WriteMenuRecords(writer, header, menu.Items, menu.ItemCount);
  writer.Close();
  return platform.Contents("/m/out.mnu");
}

void ExpectSameItem(const MenuItem& read, const MenuItem& written, int at) {
  // The argument counts from 0 and the message from 1, as items are numbered in a menu.
  SCOPED_TRACE("item " + std::to_string(at + 1));
  EXPECT_EQ(read.Text.View(), written.Text.View());
  EXPECT_EQ(read.ExtraText1.View(), written.ExtraText1.View());
  EXPECT_EQ(read.ExtraText2.View(), written.ExtraText2.View());
  EXPECT_EQ(read.Key.View(), written.Key.View());
  EXPECT_EQ(read.ShortText.View(), written.ShortText.View());
  for (int i = 0; i < kLinkCount; ++i) EXPECT_EQ(read.Links[i], written.Links[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read.Spare[i], written.Spare[i]);
  EXPECT_EQ(read.Value1, written.Value1);
  EXPECT_EQ(read.Value2, written.Value2);
  EXPECT_EQ(read.SpareWord, written.SpareWord);
  // Fatal, because the loop below indexes both command lists by one count. It leaves this helper
  // only; the caller goes on to the next item.
  ASSERT_EQ(read.CommandCount, written.CommandCount);
  for (int k = 0; k < read.CommandCount; ++k) {
    EXPECT_EQ(read.Commands[k].Code.View(), written.Commands[k].Code.View());
    EXPECT_EQ(read.Commands[k].ShortText.View(),
              written.Commands[k].ShortText.View());
    EXPECT_EQ(read.Commands[k].Data.View(), written.Commands[k].Data.View());
    EXPECT_EQ(read.Commands[k].Spare, written.Commands[k].Spare);
  }
}

// Reads `conversion` back whole and each cut of it: `every_cut` reads every
// byte length, else the cuts of whole blocks and a spread of others.
void ExpectReadsBack(const Conversion& conversion, bool every_cut) {
  const std::string& bytes = conversion.bytes;
  const ConversionRecord& record = *conversion.record;
  // One menu serves all the reads below, so the field comparisons must come before the shortened
  // copies are read into it.
  auto menu = std::make_unique<ConvertedMenu>();
  const ConvertedReading whole = ReadConvertedMenu(bytes, *menu);
  // Stops here on a fault, with its line number, since the fields of a menu read halfway would
  // only add misleading failures.
  ASSERT_EQ(whole.fault, ConvertedFault::kNone) << "line " << whole.line;

  // A reference into the menu and not a copy: its values change with the next read into the same
  // menu.
  const ConvertedMenuHeader& header = menu->Header;
  const LegacyMenuHeader& legacy = record.Header;
  EXPECT_EQ(header.Text4.View(), legacy.Text4.View());
  EXPECT_EQ(header.Text7.View(), legacy.Text7.View());
  // The flag string carries four header numbers behind a leading 0, in the order Mode, Number9,
  // Number3, Number12. With Mode 0, Number9 1 and the others 0 it is 00100000000000000000.
  EXPECT_EQ(header.Flags.View(),
            BuildFlagString({0, legacy.Mode, legacy.Number9, legacy.Number3,
                             legacy.Number12})
                .View());
  // These two texts are written only when Mode is 0. With another Mode their lines are empty, so
  // the legacy text cannot come back and an empty one is expected.
  EXPECT_EQ(header.Text1.View(), legacy.Mode != 0 ? "" : legacy.Text1.View());
  EXPECT_EQ(header.Text2.View(), legacy.Mode != 0 ? "" : legacy.Text2.View());
  EXPECT_EQ(header.Text6.View(), legacy.Text6.View());
  EXPECT_EQ(header.Number10, legacy.Number10);
  EXPECT_EQ(header.Number11, legacy.Number11);
  // Fatal, because the loop below uses this count to index the items of both sides.
  ASSERT_EQ(menu->ItemCount, record.ItemCount);
  for (int at = 0; at < record.ItemCount; ++at) {
    ExpectSameItem(menu->Items[at], record.Items[at], at);
  }
  // Closes the circle: the records read back must give the same bytes again, so even a field not
  // compared above must survive if it reaches the file.
  EXPECT_EQ(Rewrite(*menu), bytes);

  // A complete menu that happens to fill its last block exactly has the same size pattern as one
  // whose writing stopped between blocks. The two cannot be told apart by size, so such a menu
  // counts as unfinished too.
  const bool whole_blocks = bytes.size() % kWriteBlockSize == 0;
  EXPECT_EQ(TellMenuFileState(bytes, *menu),
            whole_blocks ? MenuFileState::kUnfinished
                         : MenuFileState::kConverted);
  // Shortened after each full block, as a stopped run leaves the file. A menu no longer than one
  // block has no such cut and the loop does nothing.
  for (std::size_t size = kWriteBlockSize; size < bytes.size();
       size += kWriteBlockSize) {
    EXPECT_EQ(TellMenuFileState(bytes.substr(0, size), *menu),
              MenuFileState::kUnfinished)
        << "the first " << size << " bytes";
  }
  // A cut anywhere is the start of a converted menu: the reader never
  // takes it for a broken one.
  const std::size_t step = every_cut ? 1 : 97;
  // With a step of 97 the sizes are 1, 98, 195 and so on, which fall at changing places within
  // lines. Trying all sizes is kept for the golden menus, where the number of files is small.
  for (std::size_t size = 1; size < bytes.size(); size += step) {
    const ConvertedReading cut = ReadConvertedMenu(bytes.substr(0, size), *menu);
    // No fault is a right answer as well: a cut just behind the header's 14 lines or behind a
    // complete item leaves a well-formed shorter menu. That is why ReadConvertedMenu alone cannot
    // tell a finished file, and TellMenuFileState looks at the size too.
    EXPECT_TRUE(cut.fault == ConvertedFault::kDataEnds ||
                cut.fault == ConvertedFault::kNone)
        << "the first " << size << " bytes: fault "
        << static_cast<int>(cut.fault) << " at line " << cut.line;
  }
}

TEST(ConvertedReaderTest, EveryGoldenConversionReadsBack) {
  // Pairs of a legacy menu and its golden conversion: the sample menus, and
  // every test menu that converts.
  const std::filesystem::path data =
      std::filesystem::path(MENUCONVERT_TEST_DATA) / "conversion";
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pairs;
  // The iterator does not go into subdirectories, and other files beside the menus are passed over
  // by their ending.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(MENUCONVERT_EXAMPLES))) {
    if (entry.path().extension() != ".mnu") continue;
    pairs.emplace_back(entry.path(),
                       data / "examples" / entry.path().filename());
  }
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    std::filesystem::path converted = entry.path();
    converted.replace_extension(".converted");
    // A legacy menu without a .converted partner is left out; that is how menus which stop the
    // conversion stay away from Convert.
    if (entry.path().extension() == ".mnu" &&
        std::filesystem::exists(converted)) {
      pairs.emplace_back(entry.path(), converted);
    }
  }
  // Guards against a wrong path or an empty directory, with which the loop below would pass
  // without testing anything.
  EXPECT_GT(pairs.size(), 10u);
  for (const auto& [legacy, converted] : pairs) {
    SCOPED_TRACE(legacy.filename().string());
    // No legacy menu that converts begins as a converted one.
    EXPECT_FALSE(BeginsAsConvertedMenu(ReadBytes(legacy)));
    const Conversion conversion = Convert(ReadBytes(legacy));
    // Ties the steps in Convert to the golden files, so what is read back below is what the
    // converter really writes.
    EXPECT_EQ(conversion.bytes, ReadBytes(converted));
    ExpectReadsBack(conversion, true);
  }
}

TEST(ConvertedReaderTest, EveryGeneratedConversionReadsBack) {
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    // As 101 is a prime, any 101 seeds in a row give each count from 0 to 100 once: seed 1 gives
    // 37, seed 2 gives 74, seed 3 gives 10. The 120 seeds therefore include an empty menu and one
    // at the limit of 100 commands.
    const int commands = static_cast<int>(seed * 37 % 101);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " +
                 std::to_string(commands) + " commands");
    const std::string legacy = menubench::GenerateLegacyMenu(seed, commands);
    EXPECT_FALSE(BeginsAsConvertedMenu(legacy));
    ExpectReadsBack(Convert(legacy), false);
  }
}

// One item with one command, in a menu whose Mode is 0.
constexpr char kSmallMenu[] =
    "Menu description\r\n"   // 1
    "Title\r\n"              // 2
    "Prompt\r\n"             // 3
    "00100000000000000000\r\n"
    "\r\n"                   // 5
    "\r\n"                   // 6
    "First\r\n"              // 7
    "Second\r\n"             // 8
    "Name\r\n"               // 9
    "3\r\n"                  // 10
    "4\r\n"                  // 11
    "\r\n\r\n\r\n"           // 12 to 14
    "(A)dd\r\n"              // 15: item 1
    "extra 1\r\n"
    "extra 2\r\n"
    "A\r\n"
    "Add\r\n"
    "10000000000000000000\r\n"  // 20
    "0\r\n"
    "7\r\n"
    "8\r\n"
    "\r\n\r\n\r\n"
    "1\r\n0\r\n0\r\n0\r\n"   // 27 to 30: links
    "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "1\r\n"                  // 37: command count
    "GO\r\n"                 // 38
    "Go\r\n"
    "DATA\r\n"
    "0\r\n"
    "\r\n\r\n";              // 42, 43

// Changes the first occurrence only, in a copy of the bytes. Text that is not found fails the
// expectation, and the replace then throws std::out_of_range, so a case cannot run on with
// unchanged bytes.
std::string Replaced(std::string bytes, const std::string& from,
                     const std::string& to) {
  const std::size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return bytes.replace(at, from.size(), to);
}

TEST(ConvertedReaderTest, TellsWhyAndWhereBytesStopBeingAConvertedMenu) {
  const std::string menu = kSmallMenu;
  std::string many_items = menu;
  // Runs from the first line of the item to the end of the menu, which is 29 lines, as the item
  // has one command.
  const std::string item = menu.substr(menu.find("(A)dd"));
  // Adds kMaxMenuItems copies to the item already there, which makes one item too many. The fault
  // belongs to the first line of item 101: 14 + 29 * 100 + 1 = 2915.
  for (int i = 0; i < kMaxMenuItems; ++i) many_items += item;
  const struct {
    const char* what;
    std::string bytes;
    ConvertedFault fault;
    // Counted from 1, or 0 when there is no fault.
    LineNumber line;
    MenuFileState state;
  } cases[] = {
      {"the small menu", menu, ConvertedFault::kNone, 0,
       MenuFileState::kConverted},
      {"another title", Replaced(menu, "description", "Description"),
       ConvertedFault::kTitle, 1, MenuFileState::kLegacy},
      {"LF line ends", Replaced(menu, "Title\r\n", "Title\n"),
       ConvertedFault::kLineEnd, 2, MenuFileState::kOther},
      {"a CR alone", Replaced(menu, "Name\r\n", "Name\r"),
       ConvertedFault::kLineEnd, 9, MenuFileState::kOther},
      {"a title of 31", Replaced(menu, "Title", std::string(31, 'T')),
       ConvertedFault::kTextTooLong, 2, MenuFileState::kOther},
      {"header flags no values make",
       Replaced(menu, "00100000000000000000", "09999999999999999999"),
       ConvertedFault::kHeaderFlags, 4, MenuFileState::kOther},
      {"line 5 not empty", Replaced(menu, "0000\r\n\r\n", "0000\r\nx\r\n"),
       ConvertedFault::kNotEmpty, 5, MenuFileState::kLegacy},
      {"Mode 1 with its texts",
       Replaced(menu, "00100000000000000000", "01100000000000000000"),
       ConvertedFault::kNotEmpty, 7, MenuFileState::kOther},
      {"a leading zero", Replaced(menu, "3\r\n4\r\n", "03\r\n4\r\n"),
       ConvertedFault::kNotNumber, 10, MenuFileState::kOther},
      {"256 for a byte", Replaced(menu, "3\r\n4\r\n", "256\r\n4\r\n"),
       ConvertedFault::kNotNumber, 10, MenuFileState::kOther},
      {"the marked flags for a text",
       Replaced(menu, "10000000000000000000", "10200000000000000000"),
       ConvertedFault::kItemFlags, 20, MenuFileState::kOther},
      {"26 commands", Replaced(menu, "0\r\n1\r\nGO", "0\r\n26\r\nGO"),
       ConvertedFault::kNotNumber, 37, MenuFileState::kOther},
      {"a byte after the last item", menu + "x", ConvertedFault::kDataEnds,
       44, MenuFileState::kOther},
      {"cut in the command", menu.substr(0, menu.size() - 5),
       ConvertedFault::kDataEnds, 41, MenuFileState::kOther},
      {"101 items", many_items, ConvertedFault::kTooManyItems,
       14 + 29 * 100 + 1, MenuFileState::kOther},
  };
  // Shared by the cases on purpose or not, it holds the previous case's records when the next read
  // starts, so a result must depend on the bytes alone.
  auto read = std::make_unique<ConvertedMenu>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ConvertedReading reading = ReadConvertedMenu(c.bytes, *read);
    EXPECT_EQ(reading.fault, c.fault);
    EXPECT_EQ(reading.line, c.line);
    EXPECT_EQ(TellMenuFileState(c.bytes, *read), c.state);
  }
}

TEST(ConvertedReaderTest, TellsEmptyLegacyAndTheFirstBlockRule) {
  auto read = std::make_unique<ConvertedMenu>();
  // No bytes at all are a state of their own, the one in which a stopped conversion leaves the
  // .mnu file.
  EXPECT_EQ(TellMenuFileState("", *read), MenuFileState::kEmpty);
  EXPECT_EQ(TellMenuFileState(ReadBytes(std::filesystem::path(
                                  MENUCONVERT_EXAMPLES) / "main.mnu"),
                              *read),
            MenuFileState::kLegacy);
  // The six lines the rule looks at, 50 bytes in all: the fixed title, two texts, the flag string
  // and two empty lines.
  const std::string header =
      "Menu description\r\nT\r\nP\r\n00100000000000000000\r\n\r\n\r\n";
  const struct {
    std::string first_block;
    bool converted;
  } cases[] = {
      {header, true},
      {Replaced(Replaced(header, "T\r\n", "T\n"), "P\r\n", "P\r"), true},
      {header.substr(0, header.size() - 1), true},  // CR alone ends line 6
      {header.substr(0, header.size() - 2), false},
      {Replaced(header, "00100", "10100"), false},
      {Replaced(header, "00100", "0010"), false},
      {Replaced(header, "00100", "001x0"), false},
      {Replaced(header, "0\r\n\r\n\r\n", "0\r\n\r\n \r\n"), false},
      {"Menu description \r\n" + header.substr(18), false},
      // The six lines must end within the first block.
      {std::string(header).replace(header.find("P"), 1, std::string(240, 'P')),
       false},
  };
  for (const auto& c : cases) {
    // The bytes are printed with a failure, since these cases have no names.
    EXPECT_EQ(BeginsAsConvertedMenu(c.first_block), c.converted)
        << c.first_block;
  }
}

}  // namespace
}  // namespace menuconvert
