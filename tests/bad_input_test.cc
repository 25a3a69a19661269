// Every malformed form of a legacy menu file the reading rules name, in the
// header and in the command entries, with the exact outcome of each: the
// whole converted file, or the second line of the failure stop's report
// (status 217, converted file left empty, legacy copy whole).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "platform/fake_platform.h"
#include "tests/crlf_lines.h"
#include "tests/failure_report_text.h"
#include "tests/legacy_menu.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int n = 0; n < times; ++n) repeated += text;
  return repeated;
}

// A well-formed header (Mode 0) and what it converts to.
const std::string kHeaderIn = legacy_menu::Header(
    {"T1", "T2", "3", "Title", "F5", "T6", "T7", "0", "1", "10", "11", "12"});
const std::string kHeaderOut =
    CrLfLines({"Menu description", "Title", "T7", "00131200000000000000", "",
               "", "T1", "T2", "T6", "10", "11", "", "", ""});

// A well-formed entry of key "A" with one command.
const std::vector<std::string> kEntryA = {
    "(A)dd", "A", "", "Add", "GO", "DATA", "1", "2",
    "0",     "0", "0", "0", "x1", "x2"};

// `line` counts from 1 and must lie in 1 to 14, since the index is not checked. The forms below
// use 5 for Code, 6 for Data, 7 for Value1, and 9 and 10 for the first two link lines. The entry
// is a copy, so kEntryA stays well-formed for the other forms.
std::vector<std::string> EntryAWith(std::size_t line, const std::string& text) {
  std::vector<std::string> entry = kEntryA;
  entry[line - 1] = text;
  return entry;
}

// Gives the 23 lines of one converted item, 12 and then 11. The caller must append as many Command
// blocks as `command_count` says; nothing here compares the two. Links two to four are fixed at 0,
// so a form that expects another value there needs a new parameter.
std::string Item(const std::string& text, const std::string& extra1,
                 const std::string& extra2, const std::string& key,
                 const std::string& short_text, const std::string& flags,
                 int value1, int value2, int link1, int command_count) {
  // Its texts and numbers, then its four links, six spare bytes and count of
  // commands.
  return CrLfLines({text, extra1, extra2, key, short_text, flags, "0",
                    std::to_string(value1), std::to_string(value2), "", "",
                    ""}) +
         CrLfLines({std::to_string(link1), "0", "0", "0", "0", "0", "0", "0",
                    "0", "0", std::to_string(command_count)});
}

// Six lines that follow their item. The short text stands both here and in the item, so a form
// that changes it has to change both.
std::string Command(const std::string& code, const std::string& short_text,
                    const std::string& data) {
  return CrLfLines({code, short_text, data, "0", "", ""});
}

const char kItemFlags[] = "10000000000000000000";
const std::string kItemAOut =
    Item("(A)dd", "x1", "x2", "A", "Add", kItemFlags, 1, 2, 0, 1) +
    Command("GO", "Add", "DATA");

const char kInvalidInput[] = "EInOutError : Invalid input";

// An empty `report_line` is what marks a form that converts, so a form that stops must name its
// line; its `converted` is then not looked at and is left "". Forms that convert leave the last
// member out and get the default.
struct BadInput {
  const char* form;
  std::string legacy;
  std::string converted;  // when it converts
  std::string report_line = "";  // when it stops
};

// Texts that hold a NUL are built with an explicit length (6 and 4 bytes), because a plain literal
// would end at the NUL. A \x escape takes in every hex digit that follows it, so "\x1A" may be
// followed directly by "tle" or "TA", but a text starting with a digit or a letter from A to F
// would need a separate literal.
std::vector<BadInput> Catalogue() {
  // The '@' only holds the place of the ninth line's word. No other line of this header has one,
  // so the search below finds the right spot.
  const std::string header_with_number9 = legacy_menu::Header(
      {"T1", "T2", "3", "Title", "F5", "T6", "T7", "0", "@", "10", "11", "12"});
  // Works on a copy and puts in a word of any length, so each bad number is tried in the same
  // place with all else well-formed. The expected stop can then come only from that word.
  const auto header_number9 = [&](const std::string& word) {
    std::string header = header_with_number9;
    header.replace(header.find('@'), 1, word);
    return header;
  };
  // Header lines that read as if one line further down: Number3 takes the
  // next line's word, and every later field moves with it.
  const std::string shifted_header_out =
      CrLfLines({"Menu description", "F5", "0", "01104200000000000000", "", "",
                 "", "", "T7", "11", "12", "", "", ""});
  // The fourth line is the number 42 instead of a title, so that a reader that skips the blank
  // third line finds a valid number there. Given "Title" as the third line, the same header stops
  // instead, since a word that is no number is not skipped.
  const auto shifted_header = [](const std::string& number3_line) {
    return legacy_menu::Header({"T1", "T2", number3_line, "42", "F5", "T6",
                                "T7", "0", "1", "10", "11", "12"});
  };
  // Longer than both limits the forms show: a text such as the first line keeps 255 characters.
  // The title keeps 30, which its own form shows with 40 digits.
  const std::string long_text = Repeat("a", 300);
  // After 65535 letters the next CR is byte 65536 and an LF after it byte 65537, one on each side
  // of the block end these forms aim at. Both then append kHeaderIn.substr(4), which drops "T1"
  // and its CR LF, as the long line takes the place of the first. The split number word gets there
  // another way: 65530 letters, CR LF, "T" and CR LF make 65535 bytes, so the 1 of "12" ends the
  // block and the 2 starts the next.
  const std::string split_at_block = Repeat("a", 65535);

  // All 101 entries have key "A", so this file breaks the limit of 25 commands for one item as
  // well. The expected report names the limit of 100, which fixes which of the two is told.
  std::string hundred_and_one = kHeaderIn;
  for (int n = 0; n < 101; ++n) hundred_and_one += legacy_menu::Entry(kEntryA);
  // 26 entries stay far below 100, so only the limit of one item can stop this file.
  std::string crowded_item = kHeaderIn;
  for (int n = 0; n < 26; ++n) crowded_item += legacy_menu::Entry(kEntryA);

  // Numbers are worked out as follows. 300 keeps 300 - 256 = 44, 4294967295 keeps 255, and 256
  // keeps 0. 0X1F is 31, %101 is 5 and &17 is 15, while %102 stops because 2 is no binary digit. A
  // word is cut before it is read: 255 zeros and a 5 give 0, but a 1 followed by 300 zeros still
  // has 255 digits and overflows. In the entries, an empty Value1 line takes the 2 below it,
  // Value2 takes the 1, and "x2" ends up as the first extra text.
  return {
      // The header.
      {"a zero-length file reads as an empty header", "",
       CrLfLines({"Menu description", "", "", "00000000000000000000", "", "",
                  "", "", "", "0", "0", "", "", ""})},
      {"text lines longer than their fields keep their first characters",
       legacy_menu::Header({long_text, "T2", "3", Repeat("0123456789", 4), "F5",
                            "T6", "T7", "0", "1", "10", "11", "12"}),
       CrLfLines({"Menu description", "012345678901234567890123456789", "T7",
                  "00131200000000000000", "", "", Repeat("a", 255), "T2", "T6",
                  "10", "11", "", "", ""})},
      {"numbers past eight bits keep their low eight bits",
       legacy_menu::Header({"T1", "T2", "300", "Title", "F5", "T6", "T7", "0",
                            "4294967295", "10", "11", "256"}),
       CrLfLines({"Menu description", "Title", "T7", "00255440000000000000", "",
                  "", "T1", "T2", "T6", "10", "11", "", "", ""})},
      {"signs, base prefixes, blanks and words after the number",
       legacy_menu::Header({"T1", "T2", " \t+7", "Title", "F5", "T6", "T7", "0",
                            "0X1F", "%101", "&17 9", "007"}),
       CrLfLines({"Menu description", "Title", "T7", "00317700000000000000", "",
                  "", "T1", "T2", "T6", "5", "15", "", "", ""})},
      {"a minus sign", header_number9("-1"), "", kInvalidInput},
      {"digits followed by letters", header_number9("12abc"), "",
       kInvalidInput},
      {"a decimal point", header_number9("1.5"), "", kInvalidInput},
      {"a base prefix without digits", header_number9("$"), "", kInvalidInput},
      {"a 0x prefix without digits", header_number9("0x"), "", kInvalidInput},
      {"a second sign", header_number9("+-1"), "", kInvalidInput},
      {"a digit beyond the base", header_number9("%102"), "", kInvalidInput},
      {"a number above 32 bits", header_number9("4294967296"), "",
       kInvalidInput},
      {"a number word of more than 255 characters is cut at 255",
       legacy_menu::Header({"T1", "T2", Repeat("0", 255) + "5", "Title", "F5",
                            "T6", "T7", "0", "1", "10", "11", "12"}),
       CrLfLines({"Menu description", "Title", "T7", "00101200000000000000", "",
                  "", "T1", "T2", "T6", "10", "11", "", "", ""})},
      {"a cut number word that overflows",
       legacy_menu::Header({"T1", "T2", "1" + Repeat("0", 300), "Title", "F5",
                            "T6", "T7", "0", "1", "10", "11", "12"}),
       "", kInvalidInput},
      {"an empty number line takes the next line's word", shifted_header(""),
       shifted_header_out},
      {"a number line of blanks and TABs takes the next line's word",
       shifted_header(" \t "), shifted_header_out},
      {"a text line where a number belongs", shifted_header("Title"), "",
       kInvalidInput},
      {"CR alone, LF alone and CR LF mixed",
       "T1\rT2\n3\r\nTitle\rF5\nT6\r\nT7\r0\n1\r10\r\n11\n12\r", kHeaderOut},
      {"CR CR LF is a line end and an empty line",
       "T1\r\nT2\r\n3\r\nTitle\r\nF5\r\nT6\r\r\n7\r\n0\r\n1\r\n10\r\n11\r\n"
       "12\r\n",
       CrLfLines({"Menu description", "Title", "", "07031100000000000000", "",
                  "", "", "", "T6", "1", "10", "", "", ""}) +
           Item("12", "", "", "", "", kItemFlags, 0, 0, 0, 0)},
      {"a file of fewer than twelve lines, the last without a line end",
       "T1\r\nT2\r\n3\r\nTitle",
       CrLfLines({"Menu description", "Title", "", "00030000000000000000", "",
                  "", "T1", "T2", "", "0", "0", "", "", ""})},
      {"an end-of-file character inside the header ends the data",
       "T1\r\nT2\r\n3\r\nTi\x1Atle\r\nF5\r\nT6\r\nT7\r\n0\r\n1\r\n10\r\n11\r\n"
       "12\r\n" +
           legacy_menu::Entry(kEntryA),
       CrLfLines({"Menu description", "Ti", "", "00030000000000000000", "", "",
                  "T1", "T2", "", "0", "0", "", "", ""})},
      {"NUL, TAB and bytes above 127 in a text pass unchanged",
       legacy_menu::Header({"T1", "T2", "3", std::string("A\0\tB\xFF\x80", 6),
                            "F5", "T6", "T7", "0", "1", "10", "11", "12"}),
       CrLfLines({"Menu description", std::string("A\0\tB\xFF\x80", 6), "T7",
                  "00131200000000000000", "", "", "T1", "T2", "T6", "10", "11",
                  "", "", ""})},
      {"a CR LF split across the reader's blocks is one line end",
       split_at_block + "\r\n" + kHeaderIn.substr(4),
       CrLfLines({"Menu description", "Title", "T7", "00131200000000000000", "",
                  "", Repeat("a", 255), "T2", "T6", "10", "11", "", "", ""})},
      {"a CR alone at the end of the reader's block ends its line",
       split_at_block + "\r" + kHeaderIn.substr(4),
       CrLfLines({"Menu description", "Title", "T7", "00131200000000000000", "",
                  "", Repeat("a", 255), "T2", "T6", "10", "11", "", "", ""})},
      {"a number word split across the reader's blocks",
       Repeat("a", 65530) + "\r\nT\r\n12\r\nTitle\r\nF5\r\nT6\r\nT7\r\n0\r\n"
                            "1\r\n10\r\n11\r\n12\r\n",
       CrLfLines({"Menu description", "Title", "T7", "00112120000000000000", "",
                  "", Repeat("a", 255), "T", "T6", "10", "11", "", "", ""})},

      // The command entries.
      {"a Code line longer than two characters keeps two",
       kHeaderIn + legacy_menu::Entry(EntryAWith(5, "ABC")),
       kHeaderOut +
           Item("(A)dd", "x1", "x2", "A", "Add", kItemFlags, 1, 2, 0, 1) +
           Command("AB", "Add", "DATA")},
      {"a Code of one character gives no item command",
       kHeaderIn + legacy_menu::Entry(EntryAWith(5, "G")),
       kHeaderOut +
           Item("(A)dd", "x1", "x2", "A", "Add", kItemFlags, 1, 2, 0, 0)},
      {"an empty Key takes the FallbackKey",
       kHeaderIn +
           legacy_menu::Entry({"(M)ail", "", "M", "Mail", "GO", "MAIL", "1",
                               "2", "0", "0", "0", "0", "x1", "x2"}),
       kHeaderOut +
           Item("(M)ail", "x1", "x2", "M", "Mail", kItemFlags, 1, 2, 0, 1) +
           Command("GO", "Mail", "MAIL")},
      {"a Key of one blank is no empty Key",
       kHeaderIn +
           legacy_menu::Entry({"(M)ail", " ", "M", "Mail", "GO", "MAIL", "1",
                               "2", "0", "0", "0", "0", "x1", "x2"}),
       kHeaderOut +
           Item("(M)ail", "x1", "x2", " ", "Mail", kItemFlags, 1, 2, 0, 1) +
           Command("GO", "Mail", "MAIL")},
      {"a file ending in the middle of an entry still gives the entry",
       kHeaderIn + legacy_menu::Entry(kEntryA) +
           CrLfLines({"(B)ye", "B", "", "Bye", "GO"}),
       kHeaderOut + kItemAOut +
           Item("(B)ye", "", "", "B", "Bye", kItemFlags, 0, 0, 0, 1) +
           Command("GO", "Bye", "")},
      {"a last line without a line end",
       kHeaderIn + legacy_menu::Entry(kEntryA).substr(
                       0, legacy_menu::Entry(kEntryA).size() - 2),
       kHeaderOut + kItemAOut},
      {"one more empty line after the last entry gives an empty entry",
       kHeaderIn + legacy_menu::Entry(kEntryA) + "\r\n",
       kHeaderOut + kItemAOut +
           Item("", "", "", "", "", "10200000000000000000", 0, 0, 0, 0)},
      {"an end-of-file character after the last entry gives no entry",
       kHeaderIn + legacy_menu::Entry(kEntryA) + "\x1A" +
           legacy_menu::Entry(kEntryA),
       kHeaderOut + kItemAOut},
      {"an end-of-file character inside Data ends the data",
       kHeaderIn + legacy_menu::Entry(EntryAWith(6, "DA\x1ATA")) +
           legacy_menu::Entry(kEntryA),
       kHeaderOut + Item("(A)dd", "", "", "A", "Add", kItemFlags, 0, 0, 0, 1) +
           Command("GO", "Add", "DA")},
      {"NUL, TAB and bytes above 127 in an entry pass unchanged",
       kHeaderIn +
           legacy_menu::Entry(EntryAWith(6, std::string("\0\t\xFF\x80", 4))),
       kHeaderOut +
           Item("(A)dd", "x1", "x2", "A", "Add", kItemFlags, 1, 2, 0, 1) +
           Command("GO", "Add", std::string("\0\t\xFF\x80", 4))},
      {"an empty Value1 line moves every later field one line down",
       kHeaderIn + legacy_menu::Entry({"(A)dd", "A", "", "Add", "GO", "DATA",
                                       "", "2", "1", "0", "0", "0", "5", "x2"}),
       kHeaderOut +
           Item("(A)dd", "x2", "", "A", "Add", kItemFlags, 2, 1, 0, 1) +
           Command("GO", "Add", "DATA")},
      {"a link number past eight bits keeps its low eight bits",
       kHeaderIn + legacy_menu::Entry(EntryAWith(9, "257")),
       kHeaderOut +
           Item("(A)dd", "x1", "x2", "A", "Add", kItemFlags, 1, 2, 1, 1) +
           Command("GO", "Add", "DATA")},
      {"a text in a link line",
       kHeaderIn + legacy_menu::Entry(EntryAWith(10, "x")), "", kInvalidInput},
      {"a negative value", kHeaderIn + legacy_menu::Entry(EntryAWith(7, "-3")),
       "", kInvalidInput},
      {"a 101st entry", hundred_and_one, "",
       "Exception : Menu file holds more than 100 commands"},
      {"a 26th command of one key", crowded_item, "",
       "Exception : Menu item holds more than 25 commands"},
  };
}

// The converter announces the menu before it reads it to the end, so these lines are expected both
// when the form converts and when it stops.
const std::string kAnnouncedLines =
    std::string(kStartUpLines) + "Converting: m.mnu\r\n";

// Each form once with keys looked up by their folded bytes and once with
// keys compared pair by pair, the Windows walk's way.
TEST(BadInput, EachMalformedFormHasItsExactOutcome) {
  for (const BadInput& input : Catalogue()) {
    for (const bool keys_fold_ascii_letters_only : {true, false}) {
      // Names the form and the key lookup in a failure message; without it, a failed expectation
      // in this loop would not tell which input it belongs to.
      SCOPED_TRACE(std::string(input.form) +
                   (keys_fold_ascii_letters_only ? "" : ", keys pairwise"));
      // A new platform for each run, so that no file or output of the run before can meet the next
      // one's expectations.
      FakePlatform platform;
      platform.SetKeysFoldAsciiLettersOnly(keys_fold_ascii_letters_only);
      platform.AddFile("/menus/m.mnu", input.legacy);
      const int status = RunConverter(platform);
      // The expectations are not fatal, so one wrong form does not keep the later ones from
      // running.
      if (input.report_line.empty()) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(platform.StandardOutput(), kAnnouncedLines);
        EXPECT_EQ(platform.Contents("/menus/m.mnu"), input.converted);
        // The legacy copy is deleted only once the conversion has gone well, so its absence shows
        // that the clean-up ran.
        EXPECT_FALSE(platform.Exists("/menus/m.oldmnu"));
      } else {
        EXPECT_EQ(status, 217);
        // The report follows the announcement directly, and the comparison is exact, so any extra
        // line fails the test.
        EXPECT_EQ(platform.StandardOutput(),
                  kAnnouncedLines + FailureReportText(input.report_line));
        // Both files are checked because the stop leaves the menu's name on an empty file: the
        // legacy bytes, with their NULs and odd line ends, must then be whole in the copy.
        EXPECT_EQ(platform.Contents("/menus/m.mnu"), "");
        EXPECT_EQ(platform.Contents("/menus/m.oldmnu"), input.legacy);
      }
    }
  }
}

}  // namespace
}  // namespace menuconvert
