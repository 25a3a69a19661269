// The reading and writing rules of menu files, through TextFile on the
// in-memory platform: byte inputs against the exact fields they give, and
// lines against the exact bytes and blocks they become.
#include "formats/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/io_failure.h"
#include "formats/number_word.h"
#include "platform/fake_platform.h"

namespace menuconvert {
namespace {

// A string literal with every byte kept, NUL included.
std::string operator""_b(const char* bytes, std::size_t count) {
  // The count comes from the compiler and leaves out the literal's closing NUL. Building the
  // string from the pointer alone would stop at the first NUL inside it.
  return std::string(bytes, count);
}

// Every read block size must give the same fields: 1 and 2 split every line
// end, 3 and 7 split them at odd places, 256 is the classic buffer.
const std::size_t kBlockSizes[] = {1, 2, 3, 7, 256, kDefaultReadBlockSize};

// A field as the transcripts show it: printable bytes as they are, others as
// \xHH, in brackets so that blanks at either end show.
std::string Shown(const char* bytes, std::size_t count) {
  std::string shown = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // Where plain char is signed, a byte such as 0x80 would turn negative, pass the test for being
    // below 32 and print as FFFFFF80 instead of 80.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped as well, as \x5C, so that a backslash in the data can't be taken
    // for the start of an escape.
    if (byte < 32 || byte > 126 || byte == '\\') {
      // Five characters hold the backslash, the x, two hex digits and the NUL that snprintf adds.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown + "]";
}

// Reads `bytes` by `script`, a list of operations separated by blanks:
//   sN  ReadStringField(N), shown as [field]
//   n   ReadNumberField, shown in decimal
//   /   FinishLine, shown as /
//   e   AtEndOfFile, shown as eof or more
// and returns what each gave, in the same form. A failure ends the
// transcript with !number.
std::string ReadTranscript(const std::string& bytes, const std::string& script,
                           std::size_t block_size) {
  // A new platform and file for each call keep one script's position and open state out of the
  // next. The file is declared second, so it is destroyed before the platform it reads through.
  FakePlatform platform;
  platform.AddFile("/menus/in.mnu", bytes);
  TextFile file(platform, block_size);
  std::istringstream operations(script);
  std::string transcript;
  std::string operation;
  try {
    file.Open("/menus/in.mnu");
    while (operations >> operation) {
      // The blank goes in before the operation runs, so a failure after earlier results stands
      // apart from them, while a failure of the first operation gives a bare "!106".
      if (!transcript.empty()) transcript += ' ';
      if (operation[0] == 's') {
        // 255 is the largest N the scripts ask for, so a larger one in a new case needs a larger
        // array here.
        char field[255];
        // The digits behind the s are the bound: "s255" asks for at most 255 characters. The
        // returned count, not a NUL, tells Shown where the field ends.
        const std::size_t count =
            file.ReadStringField(std::stoul(operation.substr(1)), field);
        transcript += Shown(field, count);
      } else if (operation == "n") {
        transcript += std::to_string(file.ReadNumberField());
      } else if (operation == "/") {
        file.FinishLine();
        transcript += "/";
      } else if (operation == "e") {
        transcript += file.AtEndOfFile() ? "eof" : "more";
      } else {
        // This marks the test as failed but lets the script run on, so a mistyped operation can't
        // pass unnoticed.
        ADD_FAILURE() << "unknown operation " << operation;
      }
    }
  } catch (const IoFailure& failure) {
    // The operations behind the failing one are not run: the script "n / s9 /" on a bad number
    // word gives "!106" and nothing more.
    transcript += "!" + std::to_string(failure.number);
  }
  return transcript;
}

// One input with its script and the transcript it must give. The bytes are a std::string because
// some cases hold NULs; the name appears just in failure messages.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::string script;
  std::string expected;
};

const std::vector<ReadCase>& ReadCases() {
  // Literals are split after some hex escapes, as in "\x1a" "cd", because a hex escape takes in
  // all hex digits that follow it. As a worked case, 254 zeros and "57" give 5 and then 7: the
  // zeros and the 5 make up the 255 characters of the first word, and the 7 starts the next.
  static const std::vector<ReadCase> cases = {
      // Line ends.
      {"LF", "ab\ncd\n", "s9 / s9 / e", "[ab] / [cd] / eof"},
      {"CR", "ab\rcd\r", "s9 / s9 / e", "[ab] / [cd] / eof"},
      {"CR LF", "ab\r\ncd\r\n", "s9 / s9 / e", "[ab] / [cd] / eof"},
      {"CR CR LF is a line end, then an empty line", "ab\r\r\ncd\r\n",
       "s9 / s9 / s9 / e", "[ab] / [] / [cd] / eof"},
      {"LF CR is a line end, then an empty line", "ab\n\rcd\r\n",
       "s9 / s9 / s9 / e", "[ab] / [] / [cd] / eof"},
      {"mixed line ends", "a\nb\rc\r\nd\n\r\ne",
       "s9 / s9 / s9 / s9 / s9 / s9 / e",
       "[a] / [b] / [c] / [d] / [] / [e] / eof"},
      {"a lone CR ends the file", "ab\r", "s9 / e", "[ab] / eof"},
      {"a last line without line end", "ab\r\ncd", "s9 / s9 / e / s9 / n / e",
       "[ab] / [cd] / eof / [] / 0 / eof"},
      {"an empty last line keeps the end of file away", "ab\r\n\r\n",
       "s9 / e s9 / e", "[ab] / more [] / eof"},
      {"blanks before the end are data", "ab\r\n \t", "s9 / e",
       "[ab] / more"},
      {"the end of file test moves past nothing", "ab", "e e s9",
       "more more [ab]"},
      {"an empty file", "", "e s9 / n / e", "eof [] / 0 / eof"},

      // The end-of-file character.
      {"26 in a string field", "ab\x1a" "cd\r\nef\r\n", "s9 / s9 / n / e",
       "[ab] / [] / 0 / eof"},
      {"26 first", "\x1a" "ab\r\n", "e s9 / n / e", "eof [] / 0 / eof"},
      {"26 before a number", " \r\n\t\x1a" "42\r\n", "n / e", "0 / eof"},
      {"26 ends a number word", "42\x1a" "7\r\n", "n n / e", "42 0 / eof"},
      {"26 inside a line end", "ab\r\x1a\ncd\r\n", "s9 / e s9 / n",
       "[ab] / eof [] / 0"},
      {"26 behind a line end", "ab\r\n\x1a\r\ncd", "s9 / e", "[ab] / eof"},

      // Bounded string fields.
      {"a line longer than the field", "abcdefgh\r\nij\r\n", "s5 / s5 / e",
       "[abcde] / [ij] / eof"},
      {"the rest of a long line stays in place", "abcdefgh\r\n", "s5 s5 /",
       "[abcde] [fgh] /"},
      // The rest of a long line is passed over across block ends.
      {"a long line, then LF CR", "abcdefgh\n\rij\r\n", "s5 / s5 / s5 /",
       "[abcde] / [] / [ij] /"},
      {"a long line, then CR CR LF", "abcdefgh\r\r\nij\r\n",
       "s5 / s5 / s5 /", "[abcde] / [] / [ij] /"},
      {"a long line, then CR", "abcdefgh\rij\r\n", "s5 / s5 / e",
       "[abcde] / [ij] / eof"},
      {"a line of exactly the field's length", "abcde\r\nij\r\n",
       "s5 / s5 / e", "[abcde] / [ij] / eof"},
      {"a field of one character", "ab\r\nc", "s1 / s1 / e",
       "[a] / [c] / eof"},
      {"255 of a 300-character line",
       std::string(300, 'x') + "\r\nend\r\n", "s255 / s255 /",
       "[" + std::string(255, 'x') + "] / [end] /"},
      {"every other byte kept unchanged", " \t\0\x01\x7f\x80\xff x \r\n"_b,
       "s255 /", "[ \\x09\\x00\\x01\\x7F\\x80\\xFF x ] /"},

      // Number fields.
      {"blanks and TABs before a number", "  \t42\r\nab\r\n", "n / s9 /",
       "42 / [ab] /"},
      {"a second word is dropped with its line", "42 7\r\nab\r\n",
       "n / s9 /", "42 / [ab] /"},
      {"empty and blank lines before a number",
       "\r\n \t\r\n\n\r5\r\nab\r\n", "n / s9 /", "5 / [ab] /"},
      {"control characters separate numbers", "\0\x01\x1f 5\x00" "6\r\n"_b,
       "n n /", "5 6 /"},
      {"a number field at the end of the file", "\r\n  \t", "n / e",
       "0 / eof"},
      {"a number without line end", "42", "n / e", "42 / eof"},
      {"a word ends after its 255th character",
       std::string(254, '0') + "57\r\n", "n n /", "5 7 /"},
      {"a long word too big for 32 bits", std::string(300, '1') + "\r\n",
       "n", "!106"},
      {"bytes above 127 belong to the word", "4\xff\r\n", "n", "!106"},
      {"a word of a byte above 127", " \x80 5\r\n", "n", "!106"},
  };
  return cases;
}

TEST(TextFileReading, FieldsDoNotDependOnTheBlockSize) {
  for (const ReadCase& read : ReadCases()) {
    // With blocks of 3, "ab\r\ncd\r\n" arrives as "ab\r", "\ncd" and "\r\n". The first CR LF is
    // split between two blocks and must still count as one line end, not as two.
    for (const std::size_t block_size : kBlockSizes) {
      EXPECT_EQ(ReadTranscript(read.bytes, read.script, block_size),
                read.expected)
          << read.name << ", blocks of " << block_size;
    }
  }
}

// Words and the numbers they are; -1 for a word that is not a number.
struct WordCase {
  std::string word;
  // Signed and 64 bits wide, so that it holds both 4294967295, the largest number accepted, and
  // the -1 that marks a refusal.
  std::int64_t value;
};

// The rows fix the accepted forms: an optional single plus, then decimal digits, or hex after $, x
// or 0x, binary after %, octal after &. So &777 is 7*64 + 7*8 + 7 = 511. Size is judged by value
// and not by length: leading zeros are accepted, while $100000000, one above the largest 32-bit
// number, is refused.
const std::vector<WordCase>& WordCases() {
  static const std::vector<WordCase> cases = {
      {"0", 0},
      {"000", 0},
      {"12", 12},
      {"+12", 12},
      {"+7", 7},
      {"007", 7},
      {"999", 999},
      {"1000", 1000},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"+$1f", 31},
      {"$FF", 255},
      {"0xff", 255},
      {"$0", 0},
      {"x00", 0},
      {"%101", 5},
      {"%1010", 10},
      {"&17", 15},
      {"&777", 511},
      {"256", 256},
      {"300", 300},
      {"4294967295", 4294967295},
      {"0000000000004294967295", 4294967295},
      {"$FFFFFFFF", 4294967295},
      {"%" + std::string(32, '1'), 4294967295},
      {"-1", -1},
      {"-3", -1},
      {"12abc", -1},
      {"7a", -1},
      {"12a", -1},
      {"1a2", -1},
      {"1.5", -1},
      {"1e3", -1},
      {"$", -1},
      {"x", -1},
      {"0x", -1},
      {"%", -1},
      {"&", -1},
      {"+", -1},
      {"++1", -1},
      {"+-1", -1},
      {"$+1", -1},
      {"00x1F", -1},
      {"$G", -1},
      {"%102", -1},
      {"&8", -1},
      {"4294967296", -1},
      {"$100000000", -1},
      {"%1" + std::string(32, '0'), -1},
      {"99999999999999999999", -1},
  };
  return cases;
}

TEST(TextFileReading, NumberWords) {
  for (const WordCase& word : WordCases()) {
    // No row has the value 12345, so a parser that reports success without storing a number is
    // caught below.
    std::uint32_t value = 12345;
    const bool is_number = ParseNumberWord(word.word, &value);
    EXPECT_EQ(is_number, word.value >= 0) << word.word;
    // When the parser wrongly accepts a word, the check above has already failed. Comparing here
    // as well would turn -1 into 4294967295 and add a misleading message.
    if (is_number && word.value >= 0) {
      EXPECT_EQ(value, static_cast<std::uint32_t>(word.value)) << word.word;
    }
    // The same word on a number line, followed by another field.
    const std::string expected =
        word.value < 0 ? "!106" : std::to_string(word.value) + " / [next] /";
    for (const std::size_t block_size :
         {std::size_t{3}, kDefaultReadBlockSize}) {
      // The blank in front must be skipped, the 9 must go with its line, and "next" shows that the
      // file stands at the start of the following line. For "0x1F" blocks of 3 begin " 0x" and "1F
      // ", so the word itself is split.
      EXPECT_EQ(ReadTranscript(" " + word.word + " 9\r\nnext\r\n",
                               "n / s9 /", block_size),
                expected)
          << word.word << ", blocks of " << block_size;
    }
  }
}

TEST(TextFileReading, OnePlatformCallPerBlock) {
  std::string bytes;
  // Ten lines of 8 bytes and ninety of 9 make 890 bytes.
  for (int line = 0; line < 100; ++line) {
    bytes += "line " + std::to_string(line) + "\r\n";
  }
  for (const std::size_t block_size : kBlockSizes) {
    FakePlatform platform;
    platform.AddFile("/menus/in.mnu", bytes);
    TextFile file(platform, block_size);
    file.Open("/menus/in.mnu");
    int lines = 0;
    // The end is tested before each line. The last CR LF leaves nothing behind it, so the loop
    // stops after exactly 100 lines.
    while (!file.AtEndOfFile()) {
      char field[255];
      file.ReadStringField(255, field);
      file.FinishLine();
      ++lines;
    }
    EXPECT_EQ(lines, 100);
    int reads = 0;
    for (const std::string& call : platform.CallLog()) {
      // Searching backwards from position 0 can match just at the start of the entry, which makes
      // this a prefix test. The blank keeps out a longer call name that begins the same way.
      if (call.rfind("ReadBlock ", 0) == 0) ++reads;
    }
    // Every block, then the one call that finds the end.
    const std::size_t blocks = (bytes.size() + block_size - 1) / block_size;
    // For blocks of 256, (890 + 255) / 256 gives 4 blocks and so 5 reads. A higher count would
    // mean that data was fetched twice or that the end was asked for again after it had been
    // found.
    EXPECT_EQ(reads, static_cast<int>(blocks) + 1)
        << "blocks of " << block_size;
  }
}

TEST(TextFileReading, AFailedBlockReadGivesThePlatformsNumber) {
  FakePlatform platform;
  platform.AddFile("/menus/in.mnu", "abcdefgh\r\n");
  // The last argument picks the second ReadBlock call. The 10 bytes come in blocks of 4, so "abcd"
  // arrives and the field, still without a line end, has to ask for more.
  platform.Fail("ReadBlock", "/menus/in.mnu", 161, 2);
  TextFile file(platform, 4);
  file.Open("/menus/in.mnu");
  char field[255];
  try {
    file.ReadStringField(255, field);
    FAIL() << "the second block was read";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.number, 161);
  }

  // The very first look at the data fetches a block too.
  FakePlatform first;
  first.AddFile("/menus/in.mnu", "ab\r\n");
  first.Fail("ReadBlock", "", 162);
  TextFile other(first);
  // Open stands outside the try block, so a block fetched as early as Open would let the failure
  // escape and fail the test.
  other.Open("/menus/in.mnu");
  try {
    other.AtEndOfFile();
    FAIL() << "the first block was read";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.number, 162);
  }
}

// Runs `operation` and returns the number it failed with, 0 when it did not.
template <typename Operation>
IoError FailureOf(Operation operation) {
  // Just IoFailure is turned into a number; another exception passes through and fails the test
  // that called this.
  try {
    operation();
  } catch (const IoFailure& failure) {
    return failure.number;
  }
  return kNoError;
}

// Lays `text` and CR LF out in the staging area and writes them, as the
// converter's writer does with its lines.
void WriteLine(TextFile& file, std::string_view text) {
  // The area is requested for the whole line, line end included, and has to be filled before
  // WriteStaged is called with the same count.
  char* const area = file.StagingArea(text.size() + 2);
  std::memcpy(area, text.data(), text.size());
  // The count of 2 leaves out the literal's closing NUL. For an empty text the copy above moves
  // nothing, and these two bytes are the whole line.
  std::memcpy(area + text.size(), "\r\n", 2);
  file.WriteStaged(text.size() + 2);
}

// Results are dropped, since the caller looks just at whether the operation throws. A name that
// matches none of these does nothing and would look like a success, so a new table row needs its
// own line here.
void Apply(TextFile& file, const std::string& operation) {
  char field[255];
  if (operation == "ReadStringField") file.ReadStringField(10, field);
  if (operation == "ReadNumberField") file.ReadNumberField();
  if (operation == "FinishLine") file.FinishLine();
  if (operation == "AtEndOfFile") file.AtEndOfFile();
  // WriteLine calls StagingArea before WriteStaged, so the number expected for a wrong state may
  // come from either of the two.
  if (operation == "WriteStaged") WriteLine(file, "x");
  if (operation == "Close") file.Close();
}

TEST(TextFileState, OperationsInTheWrongStateFail) {
  struct Row {
    const char* operation;
    // The number each operation must fail with in that state, 0 where it must work. Close is the
    // one operation that works in both open states.
    IoError closed, open_for_input, open_for_output;
  };
  const Row rows[] = {
      {"ReadStringField", 103, 0, 104}, {"ReadNumberField", 103, 0, 104},
      {"FinishLine", 103, 0, 104},      {"AtEndOfFile", 103, 0, 104},
      {"WriteStaged", 103, 105, 0},
      {"Close", 103, 0, 0},
  };
  // A file is closed when new, after Close, and after a failed Open or
  // Create.
  const char* const closed_states[] = {"new", "closed again", "failed open",
                                       "failed create"};
  for (const Row& row : rows) {
    for (const char* state : closed_states) {
      // Built anew for each pairing, because the operation under test may itself change the state
      // of the file.
      FakePlatform platform;
      platform.AddFile("/menus/in.mnu", "42\r\n");
      TextFile file(platform);
      // As a std::string the state is compared by its text; comparing the pointers would not do
      // that. "new" matches none of the branches and leaves the file untouched.
      const std::string how = state;
      if (how == "closed again") {
        file.Open("/menus/in.mnu");
        file.Close();
      }
      // The failure is swallowed and not checked here. Should the Open succeed after all, the file
      // would be open for input and the 103 expected below would not come.
      if (how == "failed open") FailureOf([&] { file.Open("/menus/none"); });
      if (how == "failed create") FailureOf([&] { file.Create("/none/x"); });
      EXPECT_EQ(FailureOf([&] { Apply(file, row.operation); }), row.closed)
          << row.operation << " on a file " << state;
    }
    FakePlatform platform;
    platform.AddFile("/menus/in.mnu", "42\r\n");
    TextFile input(platform);
    input.Open("/menus/in.mnu");
    EXPECT_EQ(FailureOf([&] { Apply(input, row.operation); }),
              row.open_for_input)
        << row.operation << " on a file open for input";
    TextFile output(platform);
    output.Create("/menus/out.mnu");
    EXPECT_EQ(FailureOf([&] { Apply(output, row.operation); }),
              row.open_for_output)
        << row.operation << " on a file open for output";
  }
}

TEST(TextFileState, OpenAndCreatePassThePlatformsNumberOn) {
  // With an empty injected name the number has to come from the fake platform itself: 2 for a
  // missing file, 3 for a missing directory, 5 for a directory or a file held by another process.
  struct Row {
    const char* call;
    const char* path;
    const char* injected;  // a platform call made to fail with `expected`
    IoError expected;
  };
  const Row rows[] = {
      {"Open", "/menus/missing.mnu", "", 2},
      {"Open", "/nowhere/in.mnu", "", 3},
      {"Create", "/nowhere/out.mnu", "", 3},
      {"Open", "/menus/folder.mnu", "", 5},
      {"Create", "/menus/folder.mnu", "", 5},
      {"Open", "/menus/held.mnu", "", 5},
      {"Create", "/menus/held.mnu", "", 5},
      {"Open", "/menus/in.mnu", "OpenForReading", 4},
      {"Create", "/menus/out.mnu", "CreateForWriting", 4},
      {"Create", "/menus/out.mnu", "CreateForWriting", 101},
      {"Open", "/menus/in.mnu", "OpenForReading", 162},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    platform.AddFile("/menus/in.mnu", "42\r\n");
    platform.AddDirectory("/menus/folder.mnu");
    platform.AddFile("/menus/held.mnu", "kept\r\n");
    platform.HoldByOtherProcess("/menus/held.mnu");
    if (*row.injected != '\0') platform.Fail(row.injected, "", row.expected);
    TextFile file(platform);
    const std::string call = row.call;
    EXPECT_EQ(FailureOf([&] {
                call == "Open" ? file.Open(row.path) : file.Create(row.path);
              }),
              row.expected)
        << row.call << " " << row.path;
    // This matters most for the row that calls Create on the held file: a refused Create must not
    // have emptied it first.
    EXPECT_EQ(platform.Contents("/menus/held.mnu"), "kept\r\n");
    // The TextFile is still alive at this point, so a handle left open by the failed call would be
    // counted and not hidden by the destructor.
    EXPECT_EQ(platform.OpenFileCount(), 0) << row.call << " " << row.path;
  }
}

TEST(TextFileWriting, LinesAreTheirBytesThenCrLf) {
  FakePlatform platform;
  TextFile file(platform);
  file.Create("/menus/out.mnu");
  WriteLine(file, "Menu description");
  WriteLine(file, "");
  // The text goes in by its length, so neither the NUL nor byte 26, which ends a file on reading,
  // cuts the line short.
  WriteLine(file, " \t\0\x1a\x80\xff "_b);
  for (const std::uint32_t value : {0u, 7u, 255u, 65535u, 4294967295u}) {
    WriteLine(file, std::to_string(value));
  }
  // The lines come to 59 bytes, less than one block, so they reach the platform just with Close
  // and have to be checked after it.
  file.Close();
  EXPECT_EQ(platform.Contents("/menus/out.mnu"),
            "Menu description\r\n"
            "\r\n"
            " \t\0\x1a\x80\xff \r\n"
            "0\r\n7\r\n255\r\n65535\r\n4294967295\r\n"_b);
}

TEST(TextFileWriting, WholeBlocksAreHandedOverOnlyWhenAFurtherByteComes) {
  FakePlatform platform;
  TextFile file(platform);
  file.Create("/menus/out.mnu");
  std::string expected;
  // Works out how much must have reached the platform: at 256 bytes 255 / 256 is 0, so nothing
  // yet; at 258 bytes 257 / 256 is 1, so 256 bytes. It must run after a line was added, because
  // size() - 1 wraps round on an empty string.
  const auto check = [&] {
    const std::size_t handed_over = (expected.size() - 1) / 256 * 256;
    EXPECT_EQ(platform.Contents("/menus/out.mnu"),
              expected.substr(0, handed_over))
        << "after " << expected.size() << " bytes";
  };
  // 254 + CR LF fills the buffer exactly; the empty line is the further byte;
  // 600 spans blocks within one line.
  for (const std::size_t length :
       {254u, 0u, 251u, 1u, 600u, 30u, 252u, 2u, 0u}) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      // The letter depends on the position in the whole file. As 256 is not a multiple of 26,
      // neighbouring blocks differ, and a block repeated or put in the wrong place shows up.
      line += static_cast<char>('a' + (expected.size() + i) % 26);
    }
    WriteLine(file, line);
    expected += line + "\r\n";
    check();
  }
  // 1408 bytes so far: number lines fill the sixth block exactly, then one
  // more comes.
  ASSERT_EQ(expected.size(), 1408u);
  // Round brackets make 25 elements of 255; braces would make a list of two. The 25 lines of 5
  // bytes bring 1408 to 1533, "7" and its CR LF make 1536, which is six full blocks, and the line
  // with 0 brings the further byte.
  std::vector<std::uint32_t> numbers(25, 255);
  numbers.insert(numbers.end(), {7, 0, 65535});
  for (const std::uint32_t value : numbers) {
    WriteLine(file, std::to_string(value));
    expected += std::to_string(value) + "\r\n";
    check();
  }
  file.Close();
  EXPECT_EQ(platform.Contents("/menus/out.mnu"), expected);
  std::vector<std::size_t> blocks(expected.size() / 256, 256);
  // The 1546 bytes give six blocks of 256 and a last one of 10. The test for a remainder keeps an
  // empty block out of the expected list.
  if (expected.size() % 256 != 0) blocks.push_back(expected.size() % 256);
  // Comparing sizes as well as contents shows that the 600-character line was cut into blocks and
  // not handed over in one piece.
  EXPECT_EQ(platform.WrittenBlocks(), blocks);
}

// Takes fewer bytes than it is handed, without reporting an error.
class ShortWritePlatform : public PlatformWrapper {
 public:
  ShortWritePlatform(Platform& target, std::size_t shortfall)
      : PlatformWrapper(target), shortfall_(shortfall) {}
  IoError WriteBlock(FileHandle file, const char* bytes, std::size_t count,
                     std::size_t* written) override {
    // Both counts are unsigned, so without the comparison a shortfall larger than the count would
    // wrap round to a huge number.
    const std::size_t taken = count > shortfall_ ? count - shortfall_ : 0;
    if (taken == 0) {
      *written = 0;
      // Success is reported although nothing was taken, so the caller can notice the loss just by
      // comparing *written with the count it passed.
      return kNoError;
    }
    return PlatformWrapper::WriteBlock(file, bytes, taken, written);
  }

 private:
  std::size_t shortfall_;
};

TEST(TextFileWriting, AFailedHandOverIsDiskFullAndLeavesWholeBlocks) {
  struct Row {
    const char* name;
    IoError error;      // of the failing WriteBlock
    int failing_block;  // counted from 1; Close hands over block 4
    // Equal to 256 times the blocks before the failing one: a failure at block 3 leaves 2 * 256 =
    // 512 bytes.
    std::size_t kept;   // bytes the file holds after the failure
  };
  const Row rows[] = {
      {"disk full at the first block", 101, 1, 0},
      {"disk full at the third block", 101, 3, 512},
      {"a device fault", 162, 2, 256},
      {"access denied", 5, 2, 256},
      {"disk full at Close", 101, 4, 768},
  };
  // These lines come to 890 bytes: three full blocks, or 768 bytes, and 122 more that wait for
  // Close. The two size checks below guard this, since the last row needs Close to hand over
  // exactly the fourth block.
  constexpr int kLines = 100;
  std::string lines;
  for (int i = 0; i < kLines; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  ASSERT_GT(lines.size(), 768u);
  ASSERT_LT(lines.size(), 1024u);
  for (const Row& row : rows) {
    FakePlatform platform;
    platform.Fail("WriteBlock", "/menus/out.mnu", row.error, row.failing_block);
    TextFile file(platform);
    file.Create("/menus/out.mnu");
    // The lines and Close run as one operation because the failing block decides where the
    // exception comes. It ends the loop at once, and Close is then not called.
    const IoError error = FailureOf([&] {
      for (int i = 0; i < kLines; ++i) {
        WriteLine(file, "line " + std::to_string(i));
      }
      file.Close();
    });
    // The number is the same for all rows, also where the platform gave 162 or 5: a failed write
    // is reported as disk full, unlike a failed read, which keeps the platform's number.
    EXPECT_EQ(error, kErrorDiskFull) << row.name;
    EXPECT_EQ(platform.Contents("/menus/out.mnu"), lines.substr(0, row.kept))
        << row.name;
  }
  // The platform takes fewer bytes than it was handed.
  for (const std::size_t shortfall : {std::size_t{1}, std::size_t{256}}) {
    FakePlatform platform;
    ShortWritePlatform short_writes(platform, shortfall);
    TextFile file(short_writes);
    file.Create("/menus/out.mnu");
    // The line is 302 bytes long, so its first full block is handed over. A shortfall of 1 takes
    // 255 of the 256 bytes and a shortfall of 256 takes none, and both must count as a full disk.
    EXPECT_EQ(FailureOf([&] {
                WriteLine(file, std::string(300, 'x'));
                file.Close();
              }),
              kErrorDiskFull)
        << "short by " << shortfall;
  }
}

}  // namespace
}  // namespace menuconvert
