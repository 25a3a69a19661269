// Whole legacy menu files through the whole converter, on the in-memory
// platform: each converted file is compared byte for byte with its golden
// copy under data/conversion, and every failure stop with its exact report,
// an empty converted file and a whole legacy copy.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/menu_directory.h"
#include "app/program.h"
#include "formats/flag_string.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "platform/fake_platform.h"
#include "tests/crlf_lines.h"
#include "tests/failure_report_text.h"
#include "tests/legacy_menu.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

// Menus are converted in memory, and the bytes, exit status and printed lines are compared with
// what is expected. ConvertOne puts one legacy menu into a fresh FakePlatform, calls RunConverter
// and copies what is left into a RunResult; ExpectConverted and ExpectStopped judge that result
// under both ways of looking keys up. The fixture table feeds two parameterized tests: one runs
// the whole program against golden bytes, the other calls ConvertMenuFile through ConvertInMemory
// with and without an observer. Other tests build menus line by line to place bad numbers or count
// converted lines, or call BuildFlagString directly.
const char kMenuPath[] = "/menus/menu.mnu";
const char kLegacyCopyPath[] = "/menus/menu.oldmnu";

// Opened in binary mode so that CR LF pairs and character 26 reach the tests unchanged on
// platforms that translate text files. An unreadable file fails the expectation but does not end
// the test: the caller goes on with an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

// MENUCONVERT_TEST_DATA comes from the build as the path of the test data directory. The name may
// hold a subdirectory, as in "examples/main.mnu".
std::string FixturePath(const std::string& name) {
  return std::string(MENUCONVERT_TEST_DATA) + "/conversion/" + name;
}

// Whether the fake says its key comparison folds A to Z alone, so that the
// walk looks keys up by their folded bytes (true, as on POSIX), or asks it
// pair by pair (false, as on Windows). Both give the same items.
const bool kKeyLookups[] = {true, false};

std::string KeyLookupName(bool keys_fold_ascii_letters_only) {
  return keys_fold_ascii_letters_only ? "keys looked up folded"
                                      : "keys compared pair by pair";
}

// What one run over a menu directory holding only menu.mnu leaves behind.
struct RunResult {
  int status = 0;
  std::string output;
  // Kept apart from the contents, because a file that does not exist and an empty file both leave
  // the string empty, and a stopped run must leave an existing, empty file.
  bool converted_exists = false;
  std::string converted;
  bool legacy_copy_exists = false;
  std::string legacy_copy;
};

RunResult ConvertOne(const std::string& legacy,
                     bool keys_fold_ascii_letters_only) {
  // A new platform for each call, so no file, output or setting of an earlier run can reach this
  // one.
  FakePlatform platform;
  // The setting has to be in place before RunConverter starts, since the conversion chooses its
  // way of finding keys from it.
  platform.SetKeysFoldAsciiLettersOnly(keys_fold_ascii_letters_only);
  platform.AddFile(kMenuPath, legacy);
  RunResult result;
  result.status = RunConverter(platform);
  result.output = platform.StandardOutput();
  result.converted_exists = platform.Exists(kMenuPath);
  // The contents are asked for only once the file is known to exist; otherwise the string keeps
  // its empty default.
  if (result.converted_exists) result.converted = platform.Contents(kMenuPath);
  result.legacy_copy_exists = platform.Exists(kLegacyCopyPath);
  if (result.legacy_copy_exists) {
    result.legacy_copy = platform.Contents(kLegacyCopyPath);
  }
  return result;
}

void ExpectConverted(const std::string& legacy, const std::string& expected) {
  // Both ways of finding keys must meet the same expectations, so one legacy menu is converted
  // twice and the trace names the one that failed.
  for (const bool folded : kKeyLookups) {
    SCOPED_TRACE(KeyLookupName(folded));
    const RunResult result = ConvertOne(legacy, folded);
    EXPECT_EQ(result.status, 0);
    // The whole output is compared, so an extra line, such as a report after a successful
    // conversion, fails here as well.
    EXPECT_EQ(result.output,
              std::string(kStartUpLines) + "Converting: menu.mnu\r\n");
    EXPECT_EQ(result.converted, expected);
    // A finished conversion leaves no .oldmnu copy behind; a stop does, which is how the two
    // outcomes differ on disk.
    EXPECT_FALSE(result.legacy_copy_exists);
  }
}

// A stop ends the run with the report, leaves the converted file empty (all
// reading comes before any writing) and the legacy menu whole in its copy.
void ExpectStopped(const std::string& legacy, const std::string& report_line) {
  for (const bool folded : kKeyLookups) {
    SCOPED_TRACE(KeyLookupName(folded));
    const RunResult result = ConvertOne(legacy, folded);
    EXPECT_EQ(result.status, 217);
    EXPECT_EQ(result.output, std::string(kStartUpLines) +
                                 "Converting: menu.mnu\r\n" +
                                 FailureReportText(report_line));
    // Existence is checked before the contents, as an absent converted file would also give the
    // empty string that the next check accepts.
    EXPECT_TRUE(result.converted_exists);
    EXPECT_EQ(result.converted, "");
    EXPECT_TRUE(result.legacy_copy_exists);
    // Compared with the input byte for byte: after a stop this copy is what still holds the menu,
    // the converted file being empty.
    EXPECT_EQ(result.legacy_copy, legacy);
  }
}

// ------------------------------------------------------------ golden files

struct GoldenFixture {
  const char* name;  // data/conversion/NAME.mnu converts to NAME.converted
  // Shown as a trace when the golden comparison fails, so that the message tells which rule the
  // fixture is about.
  const char* shows;
};

// Names the case in test output instead of a byte dump.
void PrintTo(const GoldenFixture& fixture, std::ostream* out) {
  *out << fixture.name;
}

const GoldenFixture kGoldenFixtures[] = {
    {"field_shift_after_empty_number_line",
     "blank number lines are passed over; an empty Value1 line moves every "
     "later field of the entry one line down"},
    {"over_long_fields",
     "every text longer than its field keeps its first characters, and the "
     "rest of the line never reaches the next field; Code ABC gives AB"},
    {"end_of_file_in_header",
     "character 26 inside header line 4: the later header fields are empty "
     "or 0 and there are no items"},
    {"end_of_file_in_entry",
     "character 26 inside the second entry's ShortText: that entry is cut "
     "there and nothing after it is read"},
    {"partial_last_entry",
     "a file ending after the Code line of its third entry, without a line "
     "end, still gives the third item with its command"},
    {"extra_empty_last_line",
     "one more empty line after the last entry makes one all-empty entry: "
     "an item with the empty key and the hidden flag"},
    {"keys_differing_only_in_case",
     "a later key differing only in letter case leaves no trace, and links "
     "to it give 0; upper case first and lower case first"},
    {"empty_keys_and_fallback",
     "an empty Key takes the FallbackKey; with both empty the entries share "
     "the empty key; a Key of one blank stays"},
    {"short_codes",
     "a command whose Code is shorter than two characters makes its item "
     "but adds no item command; a key with only short codes has none"},
    {"text_completion_mode_zero",
     "with Mode 0 the extra texts and values are always the first "
     "command's"},
    {"text_completion_mode_nonzero",
     "with Mode nonzero the item takes the group of the first collected "
     "command with both texts, or the last one, but never of a command with "
     "a short Code"},
    {"links",
     "forward, backward, self and same-key links give item numbers; links "
     "past the last command (and 256) give 0; links of later commands of a "
     "key are dropped"},
    {"flag_strings_mode_zero",
     "an item with an empty Text is marked 10200000000000000000 when Mode "
     "is 0"},
    {"flag_strings_mode_nonzero",
     "with Mode 2 the header flag string is 02120255000000000000, header "
     "lines 7 and 8 are empty and no item is marked"},
    {"twenty_five_commands_in_one_item",
     "25 commands of one key, the most an item holds, are all written in "
     "file order"},
    {"number_forms",
     "signs, bases, leading zeros, blanks before and words after a number, "
     "a 301-character word, and values past 255 keeping their low 8 bits"},
    {"mixed_line_ends_and_raw_bytes",
     "LF, CR and CR LF mixed, CR CR LF and LF CR each ending a line and an "
     "empty line; TAB, NUL and bytes above 127 pass through"},
};

// Carries no state of its own; it exists to hand a GoldenFixture to the tests below.
class GoldenConversion : public testing::TestWithParam<GoldenFixture> {};

TEST_P(GoldenConversion, ConvertsToTheExactGoldenBytes) {
  const GoldenFixture& fixture = GetParam();
  SCOPED_TRACE(fixture.shows);
  // Made a std::string first, because two C strings cannot be joined with a plus sign.
  const std::string name = fixture.name;
  ExpectConverted(ReadBytes(FixturePath(name + ".mnu")),
                  ReadBytes(FixturePath(name + ".converted")));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenConversion, testing::ValuesIn(kGoldenFixtures),
    [](const testing::TestParamInfo<GoldenFixture>& fixture_info) {
      // Replaces the default numbering of the cases, so that a failing fixture can be picked by
      // name with a test filter.
      return std::string(fixture_info.param.name);
    });

// Watches a conversion and does nothing else: enough to send it down the
// observed path, which assembles MenuItem records.
class SilentObserver : public WalkObserver {
 public:
  // These bodies are empty, so a difference between observed and unobserved bytes comes from the
  // path taken and not from something the observer did.
  void OnField(const FieldRead&) override {}
  void OnDataEnd(LineNumber, std::uint64_t) override {}
  void OnJoined(int, int) override {}
  void OnCollected(int, int) override {}
  void OnCaseTwin(int, int) override {}
  void OnTextCompletion(int, int) override {}
  void OnLinkLost(int, int, LinkLoss) override {}
  void OnAssembled(const ConversionRecord&) override {}
  void OnHeaderFieldDropped(int, std::string_view, HeaderDrop) override {}
  void OnHeaderWritten() override {}
  void OnMenuFile(const std::string&, const std::string&) override {}
  void OnWalkEnd(WalkOutcome) override {}
  void OnStop(const IoFailure&) override {}
};

// Starts below RunConverter, at ConvertMenuFile, because that is where an observer can be passed
// in. A null observer selects the unobserved path. No start-up lines, directory walk or failure
// report take part.
std::string ConvertInMemory(const std::string& legacy, WalkObserver* observer,
                            bool keys_fold_ascii_letters_only) {
  FakePlatform platform;
  platform.SetKeysFoldAsciiLettersOnly(keys_fold_ascii_letters_only);
  // The legacy bytes go straight to the .oldmnu path, the place from which ConvertMenuFile is told
  // to read; the .mnu path does not exist yet.
  platform.AddFile(kLegacyCopyPath, legacy);
  auto record = std::make_unique<ConversionRecord>();
  LineReader reader(platform);
  LineWriter writer(platform);
  // The source path comes before the target path. Both are strings, so swapping them would still
  // compile.
  ConvertMenuFile(platform, reader, writer, *record, kLegacyCopyPath,
                  kMenuPath, observer);
  // No file was put at this path beforehand, so what it holds was written by the conversion.
  return platform.Contents(kMenuPath);
}

// The unobserved path writes from the indices of the commands, the observed
// one from MenuItem records: one set of writing rules, the same bytes.
TEST_P(GoldenConversion, ObservedAndPlainConversionsWriteAlike) {
  const std::string legacy =
      ReadBytes(FixturePath(std::string(GetParam().name) + ".mnu"));
  SilentObserver observer;
  for (const bool folded : kKeyLookups) {
    SCOPED_TRACE(KeyLookupName(folded));
    EXPECT_EQ(ConvertInMemory(legacy, &observer, folded),
              ConvertInMemory(legacy, nullptr, folded));
  }
}

// Three menus are converted in one run, so anything that one menu left behind for the next would
// show in the bytes. The output also fixes the order in which they are taken: files, main, sysop.
TEST(SampleMenus, ConvertToTheirGoldenBytes) {
  const char* const kNames[] = {"files.mnu", "main.mnu", "sysop.mnu"};
  for (const bool folded : kKeyLookups) {
    SCOPED_TRACE(KeyLookupName(folded));
    // Built anew for either way of looking keys up, because a run replaces the legacy menus with
    // converted ones and could not be repeated on them.
    FakePlatform platform;
    platform.SetKeysFoldAsciiLettersOnly(folded);
    for (const char* name : kNames) {
      platform.AddFile(
          std::string("/menus/") + name,
          ReadBytes(std::string(MENUCONVERT_EXAMPLES) + "/" + name));
    }
    EXPECT_EQ(RunConverter(platform), 0);
    EXPECT_EQ(platform.StandardOutput(), std::string(kStartUpLines) +
                                             "Converting: files.mnu\r\n"
                                             "Converting: main.mnu\r\n"
                                             "Converting: sysop.mnu\r\n");
    for (const char* name : kNames) {
      SCOPED_TRACE(name);
      // These golden files keep the .mnu ending in a directory of their own, unlike the fixtures,
      // which end in .converted.
      EXPECT_EQ(platform.Contents(std::string("/menus/") + name),
                ReadBytes(FixturePath(std::string("examples/") + name)));
    }
  }
}

// ------------------------------------------------------------ failure stops

TEST(ConversionStops, LimitsStopBeforeAnythingIsWritten) {
  // ExpectStopped also checks that the converted file is empty, which shows that the limit is
  // found before the first byte is written.
  ExpectStopped(ReadBytes(FixturePath("stop_more_than_100_commands.mnu")),
                "Exception : Menu file holds more than 100 commands");
  ExpectStopped(ReadBytes(FixturePath("stop_more_than_25_item_commands.mnu")),
                "Exception : Menu item holds more than 25 commands");
}

// A legacy menu of a header and two entries, as lines without line ends.
std::vector<std::string> TwoEntryMenuLines() {
  // The header takes 12 lines, indices 0 to 11, and the tests below address lines by index: adding
  // or removing one here moves all their places.
  std::vector<std::string> lines = {
      "Select a command", "", "0", "Test Menu", "TEST", "TEST.ANS", "Test",
      "0", "1", "0", "10", "0"};
  for (const char* key : {"A", "B"}) {
    // An entry takes 14 lines, so the first starts at index 12 and the second at 26. Six texts
    // come first, then six numbers at offsets 6 to 11, then two more texts.
    const std::vector<std::string> entry = {
        std::string("(") + key + ")", key, "", "Short", "GO", "DATA",
        "1", "2", "1", "2", "0", "0", "", ""};
    lines.insert(lines.end(), entry.begin(), entry.end());
  }
  return lines;
}

TEST(ConversionStops, BadNumberAnywhereStopsWithInvalidInput) {
  struct Place {
    const char* field;
    std::size_t line;  // counted from 0
  };
  // The places cover the first and last number of the header, one between them, and the first and
  // last number of the entries. For example, 26 + 11 = 37 is the last number of the second entry,
  // so everything before it has been read without complaint when the stop comes.
  const Place kPlaces[] = {
      {"header Number3", 2},          {"header Mode", 7},
      {"header Number12", 11},        {"first entry Value1", 12 + 6},
      {"last entry Links[4]", 26 + 11},
  };
  // A negative value, digits running into letters, a fraction, prefixes without digits, and
  // 4294967296, which is 2 to the 32nd and so one more than 32 bits can hold. A value such as 256
  // does not belong here: it is accepted and keeps its low 8 bits.
  const char* const kBadWords[] = {"-1", "12abc", "1.5", "$",
                                   "0x", "4294967296"};
  for (const Place& place : kPlaces) {
    for (const char* word : kBadWords) {
      SCOPED_TRACE(std::string(place.field) + " holding " + word);
      // The lines are built afresh for each word, so there is exactly one bad number in the menu.
      std::vector<std::string> lines = TwoEntryMenuLines();
      lines[place.line] = word;
      ExpectStopped(CrLfLines(lines), "EInOutError : Invalid input");
    }
  }
}

TEST(ConversionStops, BadNumberAfterBlankLinesStillStops) {
  // The number reader passes over blank lines, so a bad word two lines
  // below an empty number line is still that field's number.
  std::vector<std::string> lines = TwoEntryMenuLines();
  lines[12 + 7] = "";
  lines[12 + 8] = " \t";
  lines[12 + 9] = "1.5";
  ExpectStopped(CrLfLines(lines), "EInOutError : Invalid input");
}

// ------------------------------------------------------------ flag string

TEST(FlagString, JoinsDecimalGroupsAndFillsToTwentyCharacters) {
  struct Case {
    FlagText built;
    const char* expected;
  };
  // Groups are joined without separators or leading zeros: 0, 1, 12, 0, 255 give 01120255, and
  // twelve zeros fill it to 20 characters. With 0, 7, 31, 255, 10 the zero of the 10 can no longer
  // be told from the filling. Seven times 255 makes 21 characters, of which the last is dropped,
  // and no groups at all give 20 zeros.
  const Case kCases[] = {
      {BuildFlagString({0, 0, 1, 0, 0}), "00100000000000000000"},
      {BuildFlagString({0, 1, 12, 0, 255}), "01120255000000000000"},
      {BuildFlagString({0, 0, 0, 0, 0}), "00000000000000000000"},
      {BuildFlagString({0, 2, 12, 0, 255}), "02120255000000000000"},
      {BuildFlagString({0, 7, 31, 255, 10}), "07312551000000000000"},
      {BuildFlagString({1, 0, 2}), "10200000000000000000"},
      {BuildFlagString({1, 0, 0}), "10000000000000000000"},
      // Longer than 20 characters: cut, never widened.
      {BuildFlagString({255, 255, 255, 255, 255, 255, 255}),
       "25525525525525525525"},
      {BuildFlagString({}), "00000000000000000000"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.built.View(), c.expected);
}

// ------------------------------------------------------------ line count

// A legacy menu of `items` keys and `commands` collected commands in all:
// every key's first command has a two-character Code while commands last,
// the other keys' first commands have an empty one, and the remaining
// commands are shared out over the keys, at most 25 to a key.
std::string LegacyMenuWith(int items, int commands) {
  std::vector<legacy_menu::Lines> entries;
  auto add = [&entries](const std::string& key, const std::string& code) {
    entries.push_back({"(" + key + ")", key, "", "", code, "", "0", "0", "1",
                       "0", "0", "0", "", ""});
  };
  for (int item = 0; item < items; ++item) {
    add("K" + std::to_string(item), item < commands ? "GO" : "");
  }
  for (int extra = items; extra < commands; ++extra) {
    add("K" + std::to_string((extra - items) % items), "DF");
  }
  return legacy_menu::File(
      {"", "", "0", "", "", "", "", "0", "0", "0", "0", "0"}, entries);
}

TEST(ConvertedLineCount, IsFourteenPlusTwentyThreePerItemPlusSixPerCommand) {
  struct Case {
    int items;
    int commands;
  };
  // The rows reach the limits without passing them: 4 items with 100 commands fill every item to
  // 25, and 100 items with 100 commands must give 14 + 2300 + 600 = 2914 lines.
  const Case kCases[] = {{0, 0},  {1, 0},  {1, 1},    {1, 25},   {3, 0},
                         {3, 7},  {4, 100}, {50, 75}, {100, 0}, {100, 100}};
  for (const Case& c : kCases) {
    for (const bool folded : kKeyLookups) {
      SCOPED_TRACE(std::to_string(c.items) + " items, " +
                   std::to_string(c.commands) + " commands, " +
                   KeyLookupName(folded));
      const RunResult result =
          ConvertOne(LegacyMenuWith(c.items, c.commands), folded);
      // Ends the test at once: after a stop the converted file is empty and the counts below would
      // say nothing.
      ASSERT_EQ(result.status, 0);
      const std::string& converted = result.converted;
      std::size_t line_ends = 0;
      // Starts from the end of the file, which must be CR LF; a last line without its end would
      // otherwise go unnoticed by the loop.
      bool only_cr_lf =
          converted.size() >= 2 &&
          converted.compare(converted.size() - 2, 2, "\r\n") == 0;
      for (std::size_t i = 0; i < converted.size(); ++i) {
        // Line ends are counted at the CR, so a pair counts once. The count can be trusted because
        // a CR without its LF, or an LF without its CR, clears the flag.
        if (converted[i] == '\r') {
          only_cr_lf = only_cr_lf && i + 1 < converted.size() &&
                       converted[i + 1] == '\n';
          ++line_ends;
        } else if (converted[i] == '\n') {
          only_cr_lf = only_cr_lf && i > 0 && converted[i - 1] == '\r';
        }
      }
      EXPECT_TRUE(only_cr_lf);
      // With 3 items and 7 commands this is 14 + 69 + 42 = 125. The sum is an int and is cast to
      // match the unsigned count.
      EXPECT_EQ(line_ends,
                static_cast<std::size_t>(14 + 23 * c.items + 6 * c.commands));
    }
  }
}

}  // namespace
}  // namespace menuconvert
