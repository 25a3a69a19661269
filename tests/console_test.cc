// The converter's standard output: CR LF lines cut at 255 bytes, handed over
// line by line on a console and in 256-byte blocks otherwise, and the end of
// the program when standard output cannot be written.
#include "app/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/fake_platform.h"
#include "tests/failure_report_text.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

// A line whose bytes differ from place to place, so that a cut at the wrong
// place shows.
std::string Line(std::size_t length, char first = 'a') {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) {
    line += static_cast<char>(first + static_cast<char>(i % 26));
  }
  return line;
}

TEST(Console, LinesAreCutAt255BytesThenEndInCrLf) {
  for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 300u, 700u}) {
    FakePlatform platform;
    Console console(platform);
    console.WriteLine(Line(length));
    console.Flush();
    EXPECT_EQ(platform.StandardOutput(),
              Line(length < 255 ? length : 255) + "\r\n")
        << "a line of " << length;
  }
}

// Lines of every kind: empty, short, exactly 254 + CR LF, and cut ones.
const std::size_t kLineLengths[] = {0, 10, 254, 300, 0, 255, 1, 120, 200};

TEST(Console, OnAConsoleEveryLineIsShownAtOnce) {
  FakePlatform platform;
  platform.SetStandardOutputIsCharacterDevice(true);
  Console console(platform);
  std::string shown;
  for (const std::size_t length : kLineLengths) {
    console.WriteLine(Line(length, 'A'));
    shown += Line(length < 255 ? length : 255, 'A') + "\r\n";
    EXPECT_EQ(platform.StandardOutput(), shown);
  }
}

TEST(Console, OtherwiseOutputGoesInWholeBlocksAndTheRestAtTheEnd) {
  FakePlatform platform;
  Console console(platform);
  std::string written;
  for (const std::size_t length : kLineLengths) {
    console.WriteLine(Line(length, 'A'));
    written += Line(length < 255 ? length : 255, 'A') + "\r\n";
    // A full buffer waits for the byte after it.
    const std::size_t handed_over = (written.size() - 1) / 256 * 256;
    EXPECT_EQ(platform.StandardOutput(), written.substr(0, handed_over));
  }
  console.Flush();
  EXPECT_EQ(platform.StandardOutput(), written);
  std::vector<std::size_t> blocks(written.size() / 256, 256);
  if (written.size() % 256 != 0) blocks.push_back(written.size() % 256);
  EXPECT_EQ(platform.StandardOutputBlocks(), blocks);
}

// On a console each character a terminal acts on is one "?", judged by the
// console's character set; a UTF-8 character whose later bytes lie in 0x80
// to 0x9F is no control. Redirected, every byte stays.
TEST(Console, NamesLoseWhatATerminalActsOnOnlyThere) {
  struct Row {
    ConsoleCharacters characters;
    std::string name;
    std::string shown;
  };
  const Row rows[] = {
      {ConsoleCharacters::kAscii, "a\x1B\x9B\xC2\x9B\xE2\x80\xAE\xE9",
       "a??\xC2?\xE2?\xAE\xE9"},
      {ConsoleCharacters::kUtf8,
       "a\x1B\x9B|\xC2\x9B|\xE2\x80\xAE|\xE2\x81\xA9|\xC4\x80\xE2\x80\xAF",
       "a??|?|?|?|\xC4\x80\xE2\x80\xAF"},
      {ConsoleCharacters::kUtf8, "\xE2\x80\xAA\xE2\x80\xA9\xE2\x81\xA5\xE2",
       "?\xE2\x80\xA9\xE2\x81\xA5\xE2"},
      // Judged as UTF-8 before the name is put into the code page.
      {ConsoleCharacters::kCodePage, "a\x7F\xC2\x9B\xE2\x81\xA6\xC3\x9C",
       "a???\xC3\x9C"},
  };
  for (const Row& row : rows) {
    for (const bool on_console : {false, true}) {
      FakePlatform platform;
      platform.SetConsoleCharacters(row.characters);
      platform.SetStandardOutputIsCharacterDevice(on_console);
      EXPECT_EQ(Console(platform).ShownName(row.name),
                on_console ? row.shown : row.name)
          << row.shown;
    }
  }
}

TEST(Console, AFailedWriteIsAConsoleFailure) {
  FakePlatform platform;
  platform.SetStandardOutputIsCharacterDevice(true);
  platform.Fail("WriteStandardOutput", "", 5);
  Console console(platform);
  EXPECT_THROW(console.WriteLine("x"), ConsoleFailure);
}

// When standard output cannot be written the program ends with 217 and
// nothing further is written: no report of the failed write, and no report
// of a file failure that came before it.
TEST(Console, AFailedConsoleWriteEndsTheProgramWith217AndNoReport) {
  struct Row {
    const char* name;
    bool is_character_device;
    int failing_write;  // counted from 1
    bool menu_directory_fails;  // holds a directory named x.mnu
    std::string output;  // what standard output holds at the end
  };
  const std::string converting = "Converting: x.mnu\r\n";
  const std::string start_up = kStartUpLines;
  // The first three start-up lines, the fourth being the write that fails.
  const std::string three_lines =
      start_up.substr(0, start_up.find("THIS SHOULD"));
  // The report but for the empty line that ends it, whose write fails.
  std::string report = FailureReportText("EInOutError : Access denied");
  report.resize(report.size() - 2);
  const Row rows[] = {
      {"the final hand-over", false, 1, false, ""},
      {"the first line on a console", true, 1, false, ""},
      {"the fourth line on a console", true, 4, false, three_lines},
      {"the report's first line", true, 7, true,
       kStartUpLines + converting},
      {"the report's last line", true, 11, true,
       kStartUpLines + converting + report},
      {"the hand-over of a report", false, 1, true, ""},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    platform.SetStandardOutputIsCharacterDevice(row.is_character_device);
    if (row.menu_directory_fails) platform.AddDirectory("/menus/x.mnu");
    platform.Fail("WriteStandardOutput", "", 5, row.failing_write);
    EXPECT_EQ(RunConverter(platform), 217) << row.name;
    EXPECT_EQ(platform.StandardOutput(), row.output) << row.name;
  }
}

}  // namespace
}  // namespace menuconvert
