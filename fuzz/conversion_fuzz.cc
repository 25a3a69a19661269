// Converts the fuzz input as the one legacy menu file of a menu directory.
// An input that begins as a converted menu is refused, with nothing
// touched. Every other input either converts, into a file of 14 + 23 * h + 6 * c lines (h
// items, c commands) that ends every line with CR LF and holds no other CR
// or LF, or stops with "Invalid input" or one of the two limit reports,
// leaving the legacy copy whole and the converted file empty. Converting the
// same bytes again gives the same result, also right after another menu of
// the same directory, whose items must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "convert/item_assembly.h"
#include "formats/converted_start.h"
#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "tests/failure_report_text.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

constexpr char kMenuFile[] = "/menus/m.mnu";
constexpr char kLegacyCopy[] = "/menus/m.oldmnu";
const std::string kAnnouncedLines =
    std::string(kStartUpLines) + "Converting: m.mnu\r\n";

struct RunOutcome {
  int status = -1;
  std::string output;
  std::map<std::string, std::string> tree;
};

// A menu with a nonzero Mode, several items and all their texts filled, that
// is converted before the fuzz input in the same run.
constexpr char kFirstMenu[] = "/menus/a.mnu";
constexpr char kFirstMenuBytes[] =
    "Top\r\nSecond\r\n9\r\nFirst menu\r\nF\r\nPrompt\r\nName\r\n1\r\n"
    "2\r\n3\r\n4\r\n5\r\n"
    "(A)dd\r\nA\r\n\r\nAdd\r\nGO\r\nDATA\r\n7\r\n8\r\n2\r\n2\r\n"
    "1\r\n1\r\nfirst extra\r\nsecond extra\r\n"
    "(B)ye\r\nB\r\nB\r\nBye\r\nBY\r\nBYE\r\n9\r\n9\r\n1\r\n1\r\n"
    "2\r\n2\r\nthird extra\r\nfourth extra\r\n"
    "(a)gain\r\na\r\n\r\nAgain\r\nAG\r\nAGAIN\r\n5\r\n6\r\n1\r\n2\r\n"
    "0\r\n0\r\nfifth extra\r\nsixth extra\r\n";

// Converts `bytes` as the one legacy menu of a directory, or as the second
// one, after kFirstMenu.
RunOutcome Convert(const std::string& bytes, bool after_first_menu = false) {
  FakePlatform platform;
  if (after_first_menu) platform.AddFile(kFirstMenu, kFirstMenuBytes);
  platform.AddFile(kMenuFile, bytes);
  RunOutcome outcome;
  outcome.status = RunConverter(platform);
  outcome.output = platform.StandardOutput();
  outcome.tree = platform.Snapshot();
  return outcome;
}

struct Counts {
  bool stopped = false;
  int items = 0;
  int commands = 0;
};

// Items and commands as the conversion record holds them, read and assembled
// apart from the run.
Counts CountFromRecord(const std::string& bytes) {
  static auto record = std::make_unique<ConversionRecord>();
  FakePlatform platform;
  platform.AddFile(kLegacyCopy, bytes);
  LineReader reader(platform);
  Counts counts;
  try {
    reader.Open(kLegacyCopy);
    ReadLegacyHeader(reader, record->Header);
    ReadLegacyCommands(reader, platform, record->Commands);
    const KeyComparison keys = [&platform](std::string_view a,
                                           std::string_view b) {
      return platform.KeysEqualIgnoringCase(a, b);
    };
    if (AssembleMenuItems(*record, keys)) {
      counts.stopped = true;
      return counts;
    }
  } catch (const IoFailure&) {
    counts.stopped = true;
    return counts;
  }
  FUZZ_CHECK(record->ItemCount >= 0 && record->ItemCount <= kMaxMenuItems);
  counts.items = record->ItemCount;
  for (int item = 0; item < record->ItemCount; ++item) {
    FUZZ_CHECK(record->Items[item].CommandCount <= kMaxItemCommands);
    counts.commands += record->Items[item].CommandCount;
  }
  return counts;
}

// Splits a converted file into its lines, checking that each ends with CR LF
// and that no other CR or LF occurs.
std::vector<std::string_view> SplitCrLfLines(std::string_view file) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find_first_of("\r\n", start);
    FUZZ_CHECK(end != std::string_view::npos);
    FUZZ_CHECK(file[end] == '\r' && end + 1 < file.size() &&
               file[end + 1] == '\n');
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool IsDecimal(std::string_view line) {
  if (line.empty() || (line.size() > 1 && line[0] == '0')) return false;
  for (const char c : line) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Walks the item blocks by the command count each one ends with.
Counts CountFromFile(const std::vector<std::string_view>& lines) {
  Counts counts;
  FUZZ_CHECK(lines.size() >= 14);
  FUZZ_CHECK(lines[0] == "Menu description");
  std::size_t at = 14;
  while (at < lines.size()) {
    FUZZ_CHECK(at + 23 <= lines.size());
    const std::string_view count_line = lines[at + 22];
    FUZZ_CHECK(IsDecimal(count_line) && count_line.size() <= 2);
    const int commands = std::stoi(std::string(count_line));
    ++counts.items;
    counts.commands += commands;
    at += 23 + 6 * static_cast<std::size_t>(commands);
  }
  FUZZ_CHECK(at == lines.size());
  return counts;
}

bool IsKnownStop(const std::string& output) {
  static const char* const kReportLines[] = {
      "EInOutError : Invalid input",
      "Exception : Menu file holds more than 100 commands",
      "Exception : Menu item holds more than 25 commands",
  };
  for (const char* line : kReportLines) {
    if (output == kAnnouncedLines + FailureReportText(line)) return true;
  }
  return false;
}

}  // namespace
}  // namespace menuconvert

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace menuconvert;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const RunOutcome outcome = Convert(bytes);
  if (BeginsAsConvertedMenu(bytes)) {
    FUZZ_CHECK(outcome.status == 1);
    FUZZ_CHECK(outcome.output ==
               std::string(kStartUpLines) +
                   "Already converted: m.mnu\r\n"
                   "Nothing was converted: restore or move the files above "
                   "first.\r\n");
    FUZZ_CHECK(outcome.tree.size() == 2 && outcome.tree.at(kMenuFile) == bytes);
    return 0;
  }
  const Counts from_record = CountFromRecord(bytes);

  if (outcome.status == 0) {
    FUZZ_CHECK(!from_record.stopped);
    FUZZ_CHECK(outcome.output == kAnnouncedLines);
    FUZZ_CHECK(outcome.tree.size() == 2 && outcome.tree.count(kMenuFile) == 1);
    const std::string& converted = outcome.tree.at(kMenuFile);
    const std::vector<std::string_view> lines = SplitCrLfLines(converted);
    const Counts from_file = CountFromFile(lines);
    FUZZ_CHECK(from_file.items == from_record.items);
    FUZZ_CHECK(from_file.commands == from_record.commands);
    FUZZ_CHECK(lines.size() ==
               static_cast<std::size_t>(14 + 23 * from_record.items +
                                        6 * from_record.commands));
    FUZZ_CHECK(converted.find('\x1A') == std::string::npos);
  } else {
    FUZZ_CHECK(outcome.status == 217);
    FUZZ_CHECK(from_record.stopped);
    FUZZ_CHECK(IsKnownStop(outcome.output));
    FUZZ_CHECK(outcome.tree.size() == 3);
    FUZZ_CHECK(outcome.tree.at(kMenuFile).empty());
    FUZZ_CHECK(outcome.tree.at(kLegacyCopy) == bytes);
  }

  const RunOutcome again = Convert(bytes);
  FUZZ_CHECK(again.status == outcome.status);
  FUZZ_CHECK(again.output == outcome.output);
  FUZZ_CHECK(again.tree == outcome.tree);

  const RunOutcome second = Convert(bytes, /*after_first_menu=*/true);
  FUZZ_CHECK(second.status == outcome.status);
  FUZZ_CHECK(second.tree.at(kMenuFile) == outcome.tree.at(kMenuFile));
  return 0;
}
