// The converter's plain reading, which takes whole lines where they lie in
// a block, against the observed reading, which goes field by field: the
// same fields, lines, stops and block reads, wherever the blocks end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"
#include "formats/read_observer.h"
#include "formats/record_layout.h"
#include "platform/fake_platform.h"
#include "tests/legacy_menu.h"
#include "tests/record_checks.h"

namespace menuconvert {
namespace {

// The reader opens this path on the fake platform, and each call of Read puts the input's bytes
// there first.
constexpr char kLegacyCopy[] = "/menus/m.oldmnu";

// Counts a read before handing it on, so a read that fails or finds no more bytes counts as well.
class CountedReads : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  IoError ReadBlock(FileHandle file, char* buffer, std::size_t capacity,
                    std::size_t* count) override {
    ++reads;
    return PlatformWrapper::ReadBlock(file, buffer, capacity, count);
  }
  int reads = 0;
};

// Keeps where the data ended.
class DataEnd : public ReadObserver {
 public:
  void OnField(const FieldRead&) override {}
  void OnDataEnd(LineNumber at, std::uint64_t) override { line = at; }
  LineNumber line = 0;
};

// What one reading left behind. The defaults matter to the test: after a run without a stop,
// reason is still kIoError and word still empty, so two completed runs compare equal in both.
struct Reading {
  bool stopped = false;
  StopReason reason = StopReason::kIoError;
  LineNumber line = 0;  // of the stop, or where the data ended
  std::string word;
  int reads = 0;
  LegacyMenuHeader header;
  LegacyCommandList commands;
};

// Runs one whole reading of the bytes and records its outcome. A null observer selects the plain
// reading, any other the field-by-field one. The reading passed in must be fresh, because stopped,
// reason and word are set on a failure but not cleared on success.
void Read(const std::string& bytes, std::size_t block_size, bool observed,
          Reading& reading) {
  FakePlatform fake;
  fake.AddFile(kLegacyCopy, bytes);
  CountedReads platform(fake);
  // The reader gets the counting wrapper rather than the fake itself; otherwise reads would stay 0
  // in both readings and their comparison would prove nothing.
  LineReader reader(platform, block_size);
  DataEnd data_end;
  ReadObserver* observer = observed ? &data_end : nullptr;
  try {
    reader.Open(kLegacyCopy);
    ReadLegacyHeader(reader, reading.header, observer);
    ReadLegacyCommands(reader, platform, reading.commands, observer);
    // Reached only if header and commands were read without a failure. The plain reading has no
    // observer to tell it where the data ended, so it takes the reader's own line, which must come
    // to the same number.
    reading.line = observed ? data_end.line : reader.Line();
  } catch (const IoFailure& failure) {
    // The header and commands may be partly filled at this point; the test does not compare them
    // after a stop.
    reading.stopped = true;
    reading.reason = failure.reason;
    reading.line = failure.line;
    reading.word = failure.word;
  }
  // Stands behind the try block so that a stopped reading has its block reads counted too.
  reading.reads = platform.reads;
}

// Builds one command entry from the layout table. Each number line holds its own position in the
// entry, so a number stored in a neighbour's field shows up; each other line holds the same text.
std::string Entry(const std::string& text, const std::string& line_end) {
  std::string entry;
  for (const LineLayout& line : kLegacyEntryLines) {
    entry += (line.kind == LineKind::kNumber ? std::to_string(line.position)
                                             : text) +
             line_end;
  }
  return entry;
}

TEST(PlainReading, ReadsWhatTheFieldByFieldReadingReads) {
  // The twelve values all differ, so a header field stored in another's place would show.
  const std::string header =
      legacy_menu::Header({"Title", "Second", "3", "Four", "F", "Six", "Seven",
                           "0", "9", "10", "11", "12"});
  const std::string long_text(300, 'x');
  std::string hundred;
  // The names run from K0 to K99, so an entry that is lost or out of order differs from the one
  // expected at its index.
  for (int n = 0; n < 100; ++n) hundred += Entry("K" + std::to_string(n), "\r\n");
  const struct {
    const char* name;
    std::string bytes;
    bool ends_with_end_of_file_character;
  } kInputs[] = {
      {"CR LF lines", header + Entry("A", "\r\n") + Entry("B", "\r\n"), false},
      {"LF lines", header + Entry("A", "\n"), false},
      {"CR lines", header + Entry("A", "\r") + Entry("", "\r"), false},
      {"LF CR lines", header + Entry("A", "\n\r"), false},
      {"fields past their limits",
       header + Entry(long_text, "\r\n") + Entry("B", "\r"), false},
      {"blanks, tabs and blank lines before numbers",
       header + "A\r\nA\r\n\r\n\r\nGO\r\nD\r\n \t7\r\n\r\n\r\n\n\r8\r\n"
                "\x01 1 junk\r\n2\r\n3\r\n4\r\nE1\r\nE2\r\n",
       false},
      {"other number words",
       header + "A\r\nA\r\n\r\n\r\nGO\r\nD\r\n$FF\r\n0x10\r\n%101\r\n&17\r\n"
                "+12\r\n" + std::string(260, '1') + "\r\nE1\r\nE2\r\n",
       false},
      {"number words at and past the word limit",
       header + "A\r\nA\r\n\r\n\r\nGO\r\nD\r\n" + std::string(300, '0') +
           "5\r\n" + std::string(254, '0') + "7\r\n" + std::string(253, '0') +
           "8\r\n1\r\n2\r\n3\r\nE1\r\nE2\r\n" +
           "B\r\nB\r\n\r\n\r\nGO\r\nD\r\n" + std::string(300, '0') +
           "5 6\r\n1\r\n2\r\n3\r\n4\r\n5\r\nE1\r\nE2\r\n",
       false},
      {"an end-of-file character in a text",
       header + Entry("A", "\r\n") + "Te\x1Axt\r\n" + Entry("B", "\r\n"), true},
      {"an end-of-file character after blanks in a number",
       header + "A\r\nA\r\n\r\n\r\nGO\r\nD\r\n \r\n \x1A" +
           "5\r\n6\r\n7\r\n8\r\n9\r\n10\r\nE1\r\nE2\r\n",
       true},
      {"a file that ends inside an entry", header + Entry("A", "\r\n").substr(0, 30),
       false},
      {"100 commands", header + hundred, false},
      {"101 commands", header + hundred + Entry("X", "\r\n"), false},
      {"a bad number after blank lines",
       header + "A\r\nA\r\n\r\n\r\nGO\r\nD\r\n\r\n\r\n\r12z\r\n", false},
  };
  // Every block size up to a few entries, so that a block ends at every
  // place of an entry that lies whole in the block before it.
  std::vector<std::size_t> block_sizes = {kDefaultReadBlockSize};
  // At size 1 a line with any text spans several blocks, while at 400 whole short entries fit into
  // one.
  for (std::size_t size = 1; size <= 400; ++size) block_sizes.push_back(size);
  auto plain = std::make_unique<Reading>();
  auto observed = std::make_unique<Reading>();
  for (const auto& input : kInputs) {
    for (const std::size_t block_size : block_sizes) {
      *plain = Reading();
      *observed = Reading();
      // Both readings were just reset. Without that, a stop from the block size before would carry
      // over into this one.
      Read(input.bytes, block_size, false, *plain);
      Read(input.bytes, block_size, true, *observed);
      const std::string where =
          std::string(input.name) + ", blocks of " + std::to_string(block_size);
      EXPECT_EQ(plain->stopped, observed->stopped) << where;
      EXPECT_EQ(plain->reason, observed->reason) << where;
      EXPECT_EQ(plain->line, observed->line) << where;
      EXPECT_EQ(plain->word, observed->word) << where;
      // The observed reading counts the bytes behind an end-of-file
      // character, reading on.
      if (!input.ends_with_end_of_file_character) {
        EXPECT_EQ(plain->reads, observed->reads) << where;
      }
      // Entries are compared only for a completed reading. If the observed reading alone stopped,
      // the check of stopped above has already reported it.
      if (plain->stopped) continue;
      EXPECT_EQ(FirstDifference<kLegacyHeaderLayout>(plain->header,
                                                     observed->header),
                "")
          << where;
      // An assertion rather than an expectation, because the loop below indexes both lists by the
      // plain count. A mismatch ends the whole test, with the remaining inputs and block sizes not
      // run.
      ASSERT_EQ(plain->commands.Count, observed->commands.Count) << where;
      for (int n = 0; n < plain->commands.Count; ++n) {
        EXPECT_EQ(FirstDifference<kLegacyEntryLayout>(
                      plain->commands.Entries[n],
                      observed->commands.Entries[n]),
                  "")
            << where << ", command " << n + 1;
      }
    }
  }
}

}  // namespace
}  // namespace menuconvert
