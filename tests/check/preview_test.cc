// menuconvert-check on small legacy menus in the in-memory platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "check/check_command.h"
#include "check/directory_preview.h"
#include "check/json_writer.h"
#include "check/menu_preview.h"
#include "check/output_file.h"
#include "platform/fake_platform.h"
#include "tests/converted_alone.h"
#include "tests/legacy_menu.h"

namespace menuconvert {
namespace {

// A legacy menu file from its header and entries, "|" between the fields
// of each. Two entries below hold a fifteenth line, a blank one before their
// Value1, which the reading passes over as it does before any number: so an
// entry is not held to fourteen lines here.
std::string Menu(const std::string& header,
                 const std::vector<std::string>& entries) {
  std::string file = legacy_menu::Header(legacy_menu::Fields(header));
  for (const std::string& entry : entries) {
    file += CrLfLines(legacy_menu::Fields(entry));
  }
  return file;
}

// Headers that drop nothing: mode 0 with the two top texts, and mode 1
// without them.
const char kModeZero[] = "Top|Second|0|Title||Prompt|Name|0|0|0|0|0";
// Field 8 is the mode. With mode 1 a top text that is not empty gets a warning of its own, so both
// are empty here and a case about entries sees the findings of its entries alone.
const char kModeOne[] = "||0|Title||Prompt|Name|1|0|0|0|0";

// `keys_fold_ascii_letters_only` false: the conversion compares keys pair
// by pair, as it does on Windows.
std::string Findings(const std::string& bytes, PreviewStatus* status,
                     bool keys_fold_ascii_letters_only = true) {
  // A platform of its own for each call, with one file named m.mnu, so every expected line starts
  // with that name.
  FakePlatform platform;
  platform.SetKeysFoldAsciiLettersOnly(keys_fold_ascii_letters_only);
  platform.AddFile("m.mnu", bytes);
  const MenuPreview preview = PreviewMenuFile(platform, "m.mnu");
  *status = preview.status;
  // The false leaves out the list of items, commands and links that the default prints. What
  // remains is the findings and the closing line.
  return FormatPreview(preview, NameForm(platform), false);
}

// The findings are compared whole, closing line included, so one finding too many, or two in the
// wrong order, fails the case as surely as a missing one.
struct PreviewCase {
  const char* name;
  std::string file;
  std::string findings;
  PreviewStatus status;
};

// Names the case in test output instead of a byte dump.
void PrintTo(const PreviewCase& preview_case, std::ostream* out) {
  *out << preview_case.name;
}

// GoogleTest builds the test's name from this text and takes only ASCII letters, digits and
// underscores in it, with no name twice in one suite. A new case therefore needs a name such as
// ShortCodes, without spaces or hyphens.
std::string CaseName(const testing::TestParamInfo<PreviewCase>& case_info) {
  return case_info.param.name;
}

class Losses : public testing::TestWithParam<PreviewCase> {};

// Each case with keys looked up folded and compared pair by pair alike.
void ExpectFindingsAndStatus(const PreviewCase& preview_case) {
  // The expected text is the same in both rounds: how keys are compared may change how the
  // conversion finds an item, but not what it reports for these menus.
  for (const bool keys_fold_ascii_letters_only : {true, false}) {
    SCOPED_TRACE(keys_fold_ascii_letters_only ? "keys folded"
                                              : "keys pair by pair");
    // This start value is never judged. Findings overwrites it before the second expectation reads
    // it, and that is why the status has a statement of its own: C++ does not fix the order in
    // which the arguments of one call are evaluated.
    PreviewStatus status = kConvertsWhole;
    EXPECT_EQ(
        Findings(preview_case.file, &status, keys_fold_ascii_letters_only),
        preview_case.findings);
    EXPECT_EQ(status, preview_case.status);
  }
}

TEST_P(Losses, FindingsAndStatus) { ExpectFindingsAndStatus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Check, Losses,
    testing::Values(
        PreviewCase{"NothingDropped",
                 Menu(kModeZero,
                      {"(M)ail|M||Mail|GO|MSGS|3|0|2|0|0|0|Read mail|",
                       "|M||Mail help|DF|MAIL.ANS|0|0|2|0|0|0||",
                       // A heading: no code and no data loses nothing.
                       "-- Files --|H||||||0|0|0|0|0|0||"}),
                 "m.mnu: converts with nothing dropped\n", kConvertsWhole},
        PreviewCase{"KeyDifferingOnlyInCase",
                 Menu(kModeZero, {"(M)ail|M||Mail|GO|MSGS|0|0|2|0|0|0||",
                                  "(m)ore|m||More|GO|MORE|0|0|0|0|0|0||"}),
                 "m.mnu:21: warning: legacy command 1 (key \"M\"): link 1 "
                 "points to legacy command 2 (key \"m\"), which makes no "
                 "item, and becomes 0\n"
                 "m.mnu:28: warning: legacy command 2 (key \"m\") is left "
                 "out: its key differs from the key \"M\" of legacy command "
                 "1 only in letter case, so it makes no item, and links to "
                 "it become 0\n"
                 "m.mnu: converts, but drops what the 2 warnings above say\n",
                 kDropsContent},
        PreviewCase{"ShortCodes",
                 Menu(kModeZero, {"(A)|A||A|G|GAMES|0|0|0|0|0|0||",
                                  "(B)|B||B||B.ANS|0|0|0|0|0|0||",
                                  "|B||B help||||0|0|0|0|0|0||"}),
                 "m.mnu:17: warning: legacy command 1 (key \"A\") has the "
                 "code \"G\", shorter than two characters, so it adds no "
                 "item command: its data \"GAMES\" is dropped\n"
                 "m.mnu:31: warning: legacy command 2 (key \"B\") has no "
                 "code, so it adds no item command: its data \"B.ANS\" is "
                 "dropped\n"
                 "m.mnu:45: warning: legacy command 3 (key \"B\") has no "
                 "code, so it adds no item command\n"
                 "m.mnu: converts, but drops what the 3 warnings above say\n",
                 kDropsContent},
        PreviewCase{"LinksOfLaterCommands",
                 Menu(kModeZero, {"(A)|A||A|GO|X|0|0|2|0|0|0||",
                                  "(B)|B||B|GO|Y|0|0|0|0|0|0||",
                                  // Same link as the item: nothing lost.
                                  "|A||A|DF|Z|0|0|2|0|0|0||",
                                  "|A||A|DF|W|0|0|0|1|0|0||"}),
                 "m.mnu:64: warning: legacy command 4 (key \"A\"): link 2 to "
                 "legacy command 1 is dropped: only the first command of a "
                 "key, legacy command 1, keeps its links\n"
                 "m.mnu: converts, but drops what the warning above says\n",
                 kDropsContent},
        PreviewCase{"LinkPastTheLastCommand",
                 Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|7||"}),
                 "m.mnu:24: warning: legacy command 1 (key \"A\"): link 4 "
                 "points to legacy command 7, past the last legacy command "
                 "(1), and becomes 0\n"
                 "m.mnu: converts, but drops what the warning above says\n",
                 kDropsContent},
        PreviewCase{"HeaderTexts",
                 Menu("Top|Second|0|Title|MAIN|Prompt|Name|2|0|0|0|0", {}),
                 "m.mnu:1: warning: header field 1 \"Top\" is dropped because "
                 "the mode (header field 8) is 2\n"
                 "m.mnu:2: warning: header field 2 \"Second\" is dropped "
                 "because the mode (header field 8) is 2\n"
                 "m.mnu:5: warning: header field 5 \"MAIN\" is never written "
                 "to the converted menu\n"
                 "m.mnu: converts, but drops what the 3 warnings above say\n",
                 kDropsContent},
        // Both findings of one line, in the order the header is read and
        // written.
        PreviewCase{"HeaderTextCutAndDroppedByMode",
                 Menu(std::string(260, 'T') + "||0|Title||Prompt|Name|1|0|0|0|0",
                      {}),
                 "m.mnu:1: warning: header field 1 \"" +
                     std::string(255, 'T') +
                     "\" is dropped because the mode (header field 8) is 1\n"
                     "m.mnu:1: warning: header field 1 line holds 260 "
                     "characters: only the first 255 are kept\n"
                     "m.mnu: converts, but drops what the 2 warnings above "
                     "say\n",
                 kDropsContent},
        PreviewCase{"TextCompletion",
                 Menu(kModeOne,
                      {"(A)|A||A|GO|X|1|2|0|0|0|0|Kept|",
                       "|A||A|DF|Y|0|0|0|0|0|0||Only second",
                       "|A||A|DF|Z|7|8|0|0|0|0|Both|Filled",
                       // Complete already: its group is never taken.
                       "(B)|B||B|GO|X|1|2|0|0|0|0|One|Two",
                       "|B||B|DF|Y|0|0|0|0|0|0|Three|Four"}),
                 "m.mnu:25: warning: legacy command 1 (key \"A\"): text "
                 "completion replaces its extra texts and values (\"Kept\", "
                 "\"\", 1, 2) with those of legacy command 3 (\"Both\", "
                 "\"Filled\", 7, 8)\n"
                 "m.mnu:40: warning: legacy command 2 (key \"A\"): its own "
                 "extra text 2 \"Only second\" is dropped: item 1 keeps those "
                 "of another command of its key\n"
                 "m.mnu:81: warning: legacy command 5 (key \"B\"): its own "
                 "extra text 1 \"Three\" and extra text 2 \"Four\" are "
                 "dropped: item 2 keeps those of another command of its key\n"
                 "m.mnu: converts, but drops what the 3 warnings above say\n",
                 kDropsContent},
        PreviewCase{"LinesLongerThanTheirFields",
                 Menu("Top|Second|300|Title that is longer than thirty "
                      "chars||Prompt|Name|0|0|0|0|0",
                      {"(A)|KEYTOOLONG||A|GOX|X|256|0|0|0|0|0||",
                       // Left out whole: its long lines add nothing.
                       "(a)|keytoolong||A|GOX|X|256|0|0|0|0|0||"}),
                 "m.mnu:3: warning: header field 3 300 is kept as 44, its low "
                 "eight bits\n"
                 "m.mnu:4: warning: header field 4 line holds 38 characters: "
                 "only the first 30 are kept\n"
                 "m.mnu:14: warning: legacy command 1 (key \"KEYTOOLO\"): its "
                 "key line holds 10 characters: only the first 8 are kept\n"
                 "m.mnu:17: warning: legacy command 1 (key \"KEYTOOLO\"): its "
                 "code line holds 3 characters: only the first 2 are kept\n"
                 "m.mnu:19: warning: legacy command 1 (key \"KEYTOOLO\"): its "
                 "value 1 256 is kept as 0, its low eight bits\n"
                 "m.mnu:28: warning: legacy command 2 (key \"keytoolo\") is "
                 "left out: its key differs from the key \"KEYTOOLO\" of "
                 "legacy command 1 only in letter case, so it makes no item, "
                 "and links to it become 0\n"
                 "m.mnu: converts, but drops what the 6 warnings above say\n",
                 kDropsContent},
        PreviewCase{"OwnTextsOfLaterCommandsWithModeZero",
                 Menu(kModeZero, {"(A)|A||A|GO|X|1|0|0|0|0|0|Help|",
                                  "(A) again|A||A|DF|Y|1|4|0|0|0|0|Help|"}),
                 "m.mnu:27: warning: legacy command 2 (key \"A\"): its own "
                 "text \"(A) again\" and value 2 (4) are dropped: item 1 "
                 "keeps those of another command of its key\n"
                 "m.mnu: converts, but drops what the warning above says\n",
                 kDropsContent}),
    CaseName);

// Lines are counted the way the reader takes fields: an empty number line
// moves every later field one line down, and CR alone, LF alone and CR LF
// each end one line.
TEST(CheckLines, FollowTheFieldsThroughShiftsAndMixedLineEnds) {
  const std::string header =
      "Top\rSecond\n\r\n0\r\nTitle\r\nMAIN\r\nPrompt\r\nName\r\n0\r\n0\r\n"
      "0\r\n0\r\n0\r\n";
  // Entry 1 has an empty line before its Value1; its Link4 then holds a
  // link to a missing command, one line further down than usual.
  const std::string entry =
      "(A)\r\nA\r\n\r\nA\r\nGO\r\nX\r\n\r\n1\r\n0\r\n0\r\n0\r\n0\r\n9\r\n"
      "\r\n\r\n";
  PreviewStatus status = kConvertsWhole;
  EXPECT_EQ(Findings(header + entry, &status),
            "m.mnu:6: warning: header field 5 \"MAIN\" is never written to "
            "the converted menu\n"
            "m.mnu:26: warning: legacy command 1 (key \"A\"): link 4 points "
            "to legacy command 9, past the last legacy command (1), and "
            "becomes 0\n"
            "m.mnu: converts, but drops what the 2 warnings above say\n");
}

std::string ManyCommands(int count, const std::string& entry) {
  // The cast matches the vector's unsigned count and avoids an implicit change of sign. Repeating
  // one entry is enough, since a limit on the number of commands does not depend on what they
  // hold.
  return Menu(kModeZero, std::vector<std::string>(
                             static_cast<std::size_t>(count), entry));
}

// Derived so that the same fixture serves under a second suite name: cases that end the conversion
// can then be run or filtered apart from those that merely lose content.
class Stops : public Losses {};
TEST_P(Stops, FindingsAndStatus) { ExpectFindingsAndStatus(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Check, Stops,
    testing::Values(
        PreviewCase{"BadNumberAfterAnEmptyNumberLine",
                 "Top\r\nSecond\r\n\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n"
                 "0\r\n0\r\n0\r\n0\r\n12abc\r\n",
                 "m.mnu:13: error: \"12abc\" is not a number: the conversion "
                 "would stop here with \"EInOutError : Invalid input\"\n"
                 "m.mnu: the conversion would stop at this file\n",
                 kWouldStop},
        PreviewCase{"MoreThan100Commands",
                 ManyCommands(101, "(A)|A||A|GO|X|0|0|0|0|0|0||"),
                 "m.mnu:1413: error: legacy command 101: a menu file holds at "
                 "most 100 commands: the conversion would stop here with "
                 "\"Exception : Menu file holds more than 100 commands\"\n"
                 "m.mnu: the conversion would stop at this file\n",
                 kWouldStop},
        PreviewCase{"MoreThan25CommandsForOneKey",
                 Menu(kModeZero,
                      [] {
                        // The B in front keeps the numbers in the message apart: the command that
                        // breaks the limit is legacy command 27, but command 26 of item 2. Without
                        // it, command 26 would be number 26 in both counts, and a mix-up would not
                        // show.
                        std::vector<std::string> entries = {
                            "(B)|B||B|GO|X|0|0|0|0|0|0||"};
                        for (int n = 0; n < 26; ++n) {
                          entries.push_back("(A)|A||A|GO|X|0|0|0|0|0|0||");
                        }
                        return entries;
                      }()),
                 "m.mnu:377: error: legacy command 27 would be "
                 "command 26 of item 2: an item holds at most 25 commands: "
                 "the conversion would stop here with \"Exception : Menu "
                 "item holds more than 25 commands\"\n"
                 "m.mnu: the conversion would stop at this file\n",
                 kWouldStop}),
    CaseName);

TEST(CheckCommand, WritesNothingAndGivesTheWorstStatusOfAllFiles) {
  FakePlatform platform;
  platform.AddFile("/menus/whole.mnu",
                   Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"}));
  platform.AddFile("/menus/drops.mnu",
                   Menu("Top|Second|0|Title|MAIN|Prompt|Name|0|0|0|0|0", {}));
  const auto before = platform.Snapshot();
  std::string out;
  std::string err;
  // The missing file stands between the two that can be read, so neither the first nor the last
  // file decides the status, and the check must go on after a file it cannot open.
  EXPECT_EQ(RunCheck(platform,
                     {"/menus/whole.mnu", "/menus/missing.mnu",
                      "/menus/drops.mnu"},
                     &out, &err),
            kCannotRead);
  EXPECT_EQ(out,
            "/menus/whole.mnu: state legacy\n"
            "/menus/whole.mnu: 1 legacy command makes 1 item\n"
            "/menus/whole.mnu:13: item 1 key \"A\" text \"(A)\" (legacy "
            "command 1)\n"
            "/menus/whole.mnu:17:   command \"GO\" data \"X\" (legacy "
            "command 1)\n"
            "/menus/whole.mnu:21:   links: none, none, none, none\n"
            "/menus/whole.mnu: converts with nothing dropped\n"
            "/menus/drops.mnu: state legacy\n"
            "/menus/drops.mnu: 0 legacy commands make 0 items\n"
            "/menus/drops.mnu:5: warning: header field 5 \"MAIN\" is never "
            "written to the converted menu\n"
            "/menus/drops.mnu: converts, but drops what the warning above "
            "says\n"
            "summary: 2 files; converting cleanly: 1, with losses: 1, "
            "stopping: 0; legacy: 2, converted: 0, unfinished: 0, empty: 0, "
            "other: 0, unknown: 0\n");
  EXPECT_EQ(err, "menuconvert-check: /menus/missing.mnu does not exist\n");
  EXPECT_EQ(platform.Snapshot(), before);
  for (const std::string& call : platform.CallLog()) {
    // A search with rfind at position 0 asks whether the call starts with that word. The list
    // names the calls the check may make, so a create, rename or delete fails the test even if it
    // was undone and the snapshots agree.
    EXPECT_TRUE(call.rfind("OpenForSharedReading ", 0) == 0 ||
                call.rfind("OpenForFirstLook ", 0) == 0 ||
                call.rfind("ProbeOpenForReading ", 0) == 0 ||
                call.rfind("ReadBlock", 0) == 0 ||
                call.rfind("DirectoryIdentity ", 0) == 0)
        << call;
  }
}

TEST(CheckCommand, DotGraphOnStandardOutputFindingsOnStandardError) {
  FakePlatform platform;
  // Item 1 links to item 2, and item 2 links back twice, by link 1 and by link 2. The third
  // command differs from the second in letter case alone, so it must add no node.
  platform.AddFile("m.mnu",
                   Menu(kModeZero, {"Say \"hi\"|A||A|GO|X|0|0|2|0|0|0||",
                                    "(B)|B||B|GO|Y|0|0|1|1|0|0||",
                                    "|b||b|GO|Y|0|0|0|0|0|0||"}));
  std::string out;
  std::string err;
  EXPECT_EQ(RunCheck(platform, {"--dot", "m.mnu"}, &out, &err),
            kDropsContent);
  // The quotes in the text are escaped twice, once as in the findings and once more for the DOT
  // string, so each stands there as three backslashes and a quote. The two links from item 2 to
  // item 1 stay two edges, told apart by their labels. A node's name is built from the file's
  // place, counted from 0, and the item's number.
  EXPECT_EQ(out,
            "digraph menus {\n"
            "  node [shape=box];\n"
            "  subgraph cluster_0 {\n"
            "    label=\"m.mnu\";\n"
            "    f0_1 [label=\"1 A\\nSay \\\\\\\"hi\\\\\\\"\"];\n"
            "    f0_2 [label=\"2 B\\n(B)\"];\n"
            "    f0_1 -> f0_2 [label=\"1\"];\n"
            "    f0_2 -> f0_1 [label=\"1\"];\n"
            "    f0_2 -> f0_1 [label=\"2\"];\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(err,
            "m.mnu: state legacy\n"
            "m.mnu:42: warning: legacy command 3 (key \"b\") is left out: "
            "its key differs from the key \"B\" of legacy command 2 only in "
            "letter case, so it makes no item, and links to it become 0\n"
            "m.mnu: converts, but drops what the warning above says\n"
            "summary: 1 file; converting cleanly: 0, with losses: 1, "
            "stopping: 0; legacy: 1, converted: 0, unfinished: 0, empty: 0, "
            "other: 0, unknown: 0\n");
}

TEST(CheckCommand, CommandLineWithoutFilesOrWithAnUnknownOption) {
  FakePlatform platform;
  struct Line {
    std::vector<std::string> arguments;
    int status;
    bool help_on_out;
  };
  // A command line without a file is refused even when its option is a known one, and an unknown
  // option is refused although a file name follows it. --help is obeyed after a file name too: the
  // platform is empty, so m.mnu does not exist, and still no error about it may appear.
  for (const Line& line : {Line{{}, kCannotRead, false},
                           Line{{"--dot"}, kCannotRead, false},
                           Line{{"-x", "m.mnu"}, kCannotRead, false},
                           Line{{"m.mnu", "--help"}, kConvertsWhole, true}}) {
    std::string out;
    std::string err;
    EXPECT_EQ(RunCheck(platform, line.arguments, &out, &err), line.status);
    EXPECT_EQ(out, line.help_on_out ? kCheckHelp : "");
    // Exactly one stream speaks: help leaves the error text empty, and a refused command line must
    // say something there.
    EXPECT_EQ(err.empty(), line.help_on_out);
  }
}

// The Windows command line passes "*.mnu" on unexpanded.
TEST(CheckCommand, WildcardsStandForTheMatchingPlainFiles) {
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", Menu(kModeZero, {}));
  platform.AddFile("/menus/B.MNU", Menu(kModeZero, {}));
  platform.AddFile("/menus/notes.txt", "");
  // It bears a menu's ending, so the mask matches its name. Its absence from the output shows that
  // directories are passed over.
  platform.AddDirectory("/menus/old.mnu");
  std::string out;
  std::string err;
  // The first mask also takes B.MNU, since letter case does not count in the match, and leaves
  // notes.txt alone. The second matches nothing, which is an error by itself: the status is
  // kCannotRead although both files found convert with nothing dropped.
  EXPECT_EQ(RunCheck(platform, {"/menus/*.mnu", "/menus/*.zip"}, &out, &err),
            kCannotRead);
  EXPECT_EQ(out,
            "/menus/a.mnu: state legacy\n"
            "/menus/a.mnu: 0 legacy commands make 0 items\n"
            "/menus/a.mnu: converts with nothing dropped\n"
            "/menus/B.MNU: state legacy\n"
            "/menus/B.MNU: 0 legacy commands make 0 items\n"
            "/menus/B.MNU: converts with nothing dropped\n"
            "summary: 2 files; converting cleanly: 2, with losses: 0, "
            "stopping: 0; legacy: 2, converted: 0, unfinished: 0, empty: 0, "
            "other: 0, unknown: 0\n");
  EXPECT_EQ(err, "menuconvert-check: no file matches /menus/*.zip\n");
}

// The directory is walked as the converter walks it, with every change kept
// in memory; files after the stop are still previewed.
TEST(CheckDirectory, PredictsTheRunWritesNothingAndWarnsOfFreeSpace) {
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu",
                   Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"}));
  platform.AddFile("/menus/b.mnu", "Top\r\nSecond\r\nthree\r\n");
  platform.AddFile("/menus/c.mnu", Menu(kModeZero, {}));
  // One block of 4096 bytes is enough for the converted a.mnu. The run therefore reaches b.mnu and
  // stops at its bad number, while the lack of space remains a warning.
  platform.SetFreeSpace(4096);
  const auto before = platform.Snapshot();
  std::string out;
  std::string err;
  EXPECT_EQ(RunCheck(platform, {"-q", "/menus"}, &out, &err), kWouldStop);
  // The files are named without their directory here, and -q leaves out the item lists. The 8192
  // bytes are two blocks, which agrees with the two files that convert. b.mnu is counted as
  // stopping, yet c.mnu behind it still counts as converting cleanly.
  EXPECT_EQ(out,
            "b.mnu:3: error: \"three\" is not a number: the conversion would "
            "stop here with \"EInOutError : Invalid input\"\n"
            "/menus: warning: the file system has 4096 bytes free, but the "
            "converted files need about 8192, since every legacy copy is "
            "kept until the end of the run; this assumes that the file "
            "system keeps each file in whole blocks of 4096 bytes and "
            "nothing else\n"
            "run: stops at b.mnu with \"EInOutError : Invalid input\" and "
            "ends with exit status 217\n"
            "summary: 3 files; converting cleanly: 2, with losses: 0, "
            "stopping: 1; predicted exit status: 217; legacy: 3, converted: "
            "0, unfinished: 0, empty: 0, other: 0, unknown: 0\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(platform.Snapshot(), before);
  // Cleared so that the searches below cannot find their text in what the first call wrote.
  out.clear();
  EXPECT_EQ(RunCheck(platform, {"/menus"}, &out, &err), kWouldStop);
  EXPECT_NE(out.find("a.mnu: legacy copy a.oldmnu\n"), std::string::npos);
  EXPECT_NE(out.find("run: stops at b.mnu with \"EInOutError : Invalid "
                     "input\" and ends with exit status 217\n"),
            std::string::npos)
      << out;
}

// A menu another program holds so that the run cannot look at it, and two
// names of one file: the run refuses, and the preview says why of each.
TEST(CheckDirectory, PredictsTheRefusalOfMenusInTheWay) {
  FakePlatform platform;
  // Without this, Menu.mnu and menu.mnu would be two unrelated files and the clash this test is
  // about could not arise.
  platform.SetNamesIgnoreCase();
  const std::string menu = Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"});
  platform.AddFile("/menus/Menu.mnu", menu);
  platform.AddFile("/menus/held.mnu", menu);
  platform.AddFile("/menus/menu.mnu", menu);
  // A held file cannot be told from its bytes, so its state is unknown and it enters none of the
  // three conversion counts: 2 + 0 + 0 for three files.
  platform.HoldByOtherProcess("/menus/held.mnu");
  std::string out;
  std::string err;
  EXPECT_EQ(RunCheck(platform, {"-q", "/menus"}, &out, &err), kWouldStop);
  // The clash is told once, at the later of the two names, so Menu.mnu has no line of its own. The
  // summary still calls two files clean, since it judges each file by its content, while the
  // predicted exit status speaks for the whole run.
  EXPECT_EQ(out,
            "held.mnu: error: cannot be read (another program holds it "
            "open); the run converts nothing while it is so (\"Cannot read "
            "held.mnu: another program holds it open\")\n"
            "menu.mnu: error: names one file with Menu.mnu for the system, "
            "which ignores letter case in names: converting either would "
            "empty the other; the run converts nothing while both are here "
            "(\"Names equal but for letter case: Menu.mnu and menu.mnu\")\n"
            "menu.mnu: warning: shares the legacy copy name menu.oldmnu with "
            "Menu.mnu: moving it aside deletes the legacy copy of Menu.mnu, "
            "so after a later stop only the backup holds that legacy menu\n"
            "run: stops before its first file with \"Nothing was converted: "
            "restore or move the files above first.\" and ends with exit "
            "status 1\n"
            "summary: 3 files; converting cleanly: 2, with losses: 0, "
            "stopping: 0; predicted exit status: 1; legacy: 2, converted: "
            "0, unfinished: 0, empty: 0, other: 0, unknown: 1\n");
  EXPECT_EQ(err, "");
}

// Room for every byte but for one new file: the second converted menu
// cannot be created.
TEST(CheckDirectory, PredictsDiskFullAtTheFirstFileThatCannotBeCreated) {
  FakePlatform platform;
  const std::string menu = Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"});
  for (const char* name : {"/menus/a.mnu", "/menus/b.mnu", "/menus/c.mnu"}) {
    platform.AddFile(name, menu);
  }
  // Moving a legacy menu aside is a rename and takes no new file, but each converted menu needs
  // one. a.mnu uses up the single free file, and the create for b.mnu finds none left.
  platform.SetFreeFiles(1);
  std::string out;
  std::string err;
  EXPECT_EQ(RunCheck(platform, {"/menus"}, &out, &err), kWouldStop);
  EXPECT_NE(out.find("run: stops at b.mnu with \"EInOutError : Disk Full\" "
                     "and ends with exit status 217\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("/menus: error: the file system lets this user create 1 "
                     "more files"),
            std::string::npos)
      << out;
}

// Symbolic links that lead on through other names: each fixture is
// previewed on one fake directory and run on another like it.
TEST(CheckDirectory, FollowsSymbolicLinksAsTheRunDoes) {
  const std::string menu = Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"});
  struct Link {
    std::string name;
    std::string target;
  };
  // The status and the report are expected of both the preview and the real run, which ties the
  // prediction to what the converter does. The name where it stops is checked on the preview
  // alone.
  struct Fixture {
    const char* label;
    std::vector<Link> links;  // listed after a.mnu, in this order
    int status;
    std::string stops_at;
    std::string report;
  };
  // In the first fixture d.mnu comes before c.mnu in the listing, so c.mnu is still a link when
  // d.mnu is read. The reading then passes through two links and ends at a.mnu, which was
  // converted first and no longer reads as a legacy menu. Swapping the two entries would test
  // another path.
  const Fixture fixtures[] = {
      // d.mnu leads through c.mnu, untouched yet, to the converted a.mnu.
      {"a chain of links to a converted menu",
       {{"d.mnu", "c.mnu"}, {"c.mnu", "a.mnu"}}, 217, "d.mnu",
       "EInOutError : Invalid input"},
      // Moved aside, the link leads to its own name, which is free then.
      {"a link to its own name", {{"s.mnu", "s.mnu"}}, 217, "s.mnu",
       "EInOutError : File not found"},
      {"a link to a name outside the menus", {{"o.mnu", "/other/o.dat"}}, 0,
       "", ""},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.label);
    FakePlatform previewed;
    FakePlatform run;
    // Two disks built alike, because the preview has to leave its own untouched while the run
    // converts the files of the other.
    for (FakePlatform* platform : {&previewed, &run}) {
      platform->AddDirectory("/other");
      platform->AddFile("/other/o.dat", menu);
      platform->AddFile("/menus/a.mnu", menu);
      for (const Link& link : fixture.links) {
        platform->AddSymbolicLink("/menus/" + link.name, link.target);
      }
    }
    const auto before = previewed.Snapshot();
    const DirectoryPreview preview =
        PreviewMenuDirectory(previewed, "/menus", NameForm::Verbatim());
    EXPECT_EQ(previewed.Snapshot(), before);
    EXPECT_EQ(preview.run.exit_status, fixture.status);
    EXPECT_EQ(preview.run.stops_at, fixture.stops_at);
    EXPECT_EQ(preview.run.report, fixture.report);
    // The converter itself is the measure: it must end as the preview foretold, so a change to how
    // one of them follows links fails here until the other agrees.
    EXPECT_EQ(RunConverter(run), fixture.status);
    EXPECT_NE(run.StandardOutput().find(fixture.report), std::string::npos)
        << run.StandardOutput();
  }
}

// The run would stop before its first file: the preview says why, in the
// listing and by its own status.
TEST(CheckDirectory, ADirectoryThatCannotBeListedGivesStatus3) {
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", Menu(kModeZero, {}));
  // Both the run's listing and the preview's own.
  platform.Fail("ListEntries", "/menus/*.mnu", 5, 1);
  // The last argument picks the call that fails, here the second listing of this directory; the
  // line before covers the first.
  platform.Fail("ListEntries", "/menus/*.mnu", 5, 2);
  std::string out;
  std::string err;
  // Two statuses are in play. The run would end with 217, which appears in the text alone, while
  // the check returns its own status for what it could not read.
  EXPECT_EQ(RunCheck(platform, {"/menus"}, &out, &err), kCannotRead);
  EXPECT_EQ(out,
            "/menus: error: the menu directory cannot be read: the run stops "
            "before it touches any file, with \"EInOutError : Access "
            "denied\"\n"
            "run: stops before its first file with \"EInOutError : Access denied\" and ends with exit "
            "status 217\n"
            "summary: 0 files; converting cleanly: 0, with losses: 0, "
            "stopping: 0; predicted exit status: 217; legacy: 0, converted: "
            "0, unfinished: 0, empty: 0, other: 0, unknown: 0\n");
  EXPECT_EQ(err, "");
}

// An --output file replaces the entry under its name; a failure at any call
// leaves the directory as it was, with no new file in it.
TEST(CheckOutputFile, ReplacesTheEntryAndLeavesNothingBehindOnFailure) {
  // The run that fails call `failing`, until one passes all calls.
  for (int failing = 1;; ++failing) {
    // Names the round in a failure message, since one set of expectations serves every step that
    // can fail.
    SCOPED_TRACE(failing);
    FakePlatform platform;
    platform.AddDirectory("/out");
    platform.AddFile("/out/m.mnu", "legacy bytes");
    const auto before = platform.Snapshot();
    DirectoryHandle out = 0;
    ASSERT_EQ(platform.OpenDirectory("/out", &out), kNoError);
    // Opening the directory was call 1, so round 1 fails call 2, the first that WriteOutputFile
    // makes, and each later round fails the call after that. The calls need not be listed here: a
    // step added to the function gets its own round by itself.
    platform.FailCall(failing + 1, 5);  // the calls after the open
    OwnerAndMode model;
    model.known = true;
    model.mode = 0640;
    const IoError error =
        WriteOutputFile(platform, out, "m.mnu", "converted bytes", model);
    platform.CloseDirectory(out);
    // Checked in failed rounds as well as in the last one, so a path that gives up early must
    // still close what it opened.
    EXPECT_EQ(platform.OpenFileCount(), 0);
    if (error == kNoError) {
      // Create, write, owner and mode, rename, each failed once.
      EXPECT_GE(failing, 5);
      // The expected state is the old one with a single entry changed. A temporary file left
      // behind would be an extra name in the snapshot and fail the comparison.
      auto converted = before;
      converted["/out/m.mnu"] = "converted bytes";
      EXPECT_EQ(platform.Snapshot(), converted);
      // The loop has no bound of its own. It ends in the first round whose failing call lies
      // beyond the last one the write makes.
      break;
    }
    // The code must be the 5 that was injected, whichever step met it, so an error from the
    // cleaning up may not take its place.
    EXPECT_EQ(error, 5);
    EXPECT_EQ(platform.Snapshot(), before);
  }
}

// What the disk would refuse the run, asked of it by the dry run: the run's
// line, where it stops, and the directory's finding.
TEST(CheckDirectory, PredictsWhatTheDiskRefuses) {
  // The stage changes the disk after the five menus are in place and before the snapshot is taken.
  // The status has a default, so a row names one only where the run does not stop.
  struct Row {
    const char* name;
    std::function<void(FakePlatform&)> stage;
    const char* run;
    const char* finding;
    int status = kWouldStop;
  };
  // In the second row 2 * 4096 + 100 is 8292 bytes: a.mnu and b.mnu take a block each, and the 100
  // bytes left are too few for c.mnu. In the last row not knowing the locks is a doubt and no
  // stop. The run is predicted to end with 0, but the check still returns kDropsContent, so that a
  // script notices the warning.
  const Row rows[] = {
      {"a rename the system refuses",
       [](FakePlatform& p) { p.Fail("ProbeRename", "/menus/c.mnu", 5); },
       "run: stops at c.mnu with \"Unable to rename menu file: c.mnu\" and "
       "ends with exit status 1\n",
       "c.mnu: error: cannot be moved aside to c.oldmnu: the run stops here "
       "with \"Unable to rename menu file: c.mnu\"\n"},
      {"the third file does not fit",
       [](FakePlatform& p) { p.SetFreeSpace(2 * 4096 + 100); },
       "run: stops at c.mnu with \"EInOutError : Disk Full\" and ends with "
       "exit status 217\n",
       "/menus: error: the file system has 8292 bytes free for this user, "
       "and every legacy copy is kept until the end of the run: the "
       "converted files up to c.mnu need more, and the run stops there with "
       "\"EInOutError : Disk Full\"; this assumes that the file system "
       "keeps each file in whole blocks of 4096 bytes and nothing else\n"},
      {"another conversion is running",
       [](FakePlatform& p) {
         // A legacy copy name without its menu would look like the remains of a stopped run. While
         // another conversion holds the directory it may be that conversion's copy, so the finding
         // must say to leave it alone.
         p.AddFile("/menus/z.oldmnu", "legacy");
         p.Fail("ProbeDirectoryLock", "/menus/", kErrorLockedByAnotherProcess);
       },
       "run: stops before its first file with \"Another conversion is running in this menu directory\" "
       "and ends with exit status 1\n",
       "/menus: error: another conversion is running in this directory now: "
       "the run would stop at once with \"Another conversion is running in "
       "this menu directory\"; restore, move or delete nothing here while it "
       "runs\n"
       "z.oldmnu: error: bears a legacy copy name, maybe of the conversion "
       "running now: leave it as it is while that conversion runs\n"},
      {"the locks cannot be told",
       [](FakePlatform& p) { p.Fail("ProbeDirectoryLock", "/menus/", 2); },
       "run: converts every legacy menu file and ends with exit status 0\n",
       "/menus: warning: the system cannot tell which locks other programs "
       "hold (I/O error 2): the prediction assumes that no other conversion "
       "is running here and that no other program holds a menu file\n",
       kDropsContent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      platform.AddFile(std::string("/menus/") + name + ".mnu",
                       Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"}));
    }
    row.stage(platform);
    const auto before = platform.Snapshot();
    std::string out;
    std::string err;
    EXPECT_EQ(RunCheck(platform, {"/menus"}, &out, &err), row.status);
    EXPECT_NE(out.find(row.run), std::string::npos) << out;
    EXPECT_NE(out.find(row.finding), std::string::npos) << out;
    // Advice to restore z.oldmnu could take the copy away from the conversion that is running. The
    // words are ruled out for the other rows too, none of which has a legacy copy to restore.
    EXPECT_EQ(out.find("restore it"), std::string::npos) << out;
    EXPECT_EQ(platform.Snapshot(), before);
  }
}

// A file's preview is handed on, with its converted bytes, as soon as the
// run is past it: before the run moves the next file aside, so that a
// directory's previews are never all held at once.
TEST(CheckDirectory, HandsEachFileOnBeforeTheRunTakesTheNext) {
  const std::string menu = Menu(kModeZero, {"(A)|A||A|GO|X|0|0|0|0|0|0||"});
  FakePlatform platform;
  const std::vector<std::string> names = {"a.mnu", "b.mnu", "c.mnu"};
  for (const std::string& name : names) platform.AddFile("/menus/" + name, menu);
  // The dry run renames nothing on the disk, so the probe in the call log is the sign that it has
  // reached the point of moving this file aside.
  const auto moved_aside = [&platform](const std::string& name) {
    const std::vector<std::string>& log = platform.CallLog();
    return std::find(log.begin(), log.end(), "ProbeRename /menus/" + name) !=
           log.end();
  };
  std::vector<std::string> handed;
  const DirectoryPreview preview = PreviewMenuDirectory(
      platform, "/menus", NameForm::Verbatim(), [&](MenuPreview& file) {
        // Taken before the name is added, so it is the index of the file in hand, and at + 1 is
        // the next one. The last file has no next, hence the bound below.
        const std::size_t at = handed.size();
        handed.push_back(file.name);
        // The converted bytes must still be there at the moment of handing on, and equal what the
        // conversion makes of this menu by itself.
        EXPECT_EQ(file.converted, ConvertedAlone(menu)) << file.name;
        if (at + 1 < names.size()) {
          EXPECT_FALSE(moved_aside(names[at + 1])) << file.name;
        }
      });
  EXPECT_EQ(handed, names);
  // Shows that the search can succeed at all. If the log never held such lines, the expectations
  // that the next file was not moved would pass without proving anything.
  EXPECT_TRUE(moved_aside("c.mnu"));
  // A caller that takes the previews one by one finds none in the result, which is what keeps them
  // from being held together.
  EXPECT_TRUE(preview.files.empty());
  EXPECT_EQ(preview.run.exit_status, 0);
}

// Each file is told from its bytes; a converted one shows the items read
// back from it, on the lines of the converted file, and never a legacy
// reading of it.
TEST(CheckDirectory, TellsEachFileAndShowsAConvertedMenuReadBack) {
  const std::string done = ConvertedAlone(
      Menu(kModeZero, {"(A)|A||A|GO|X|0|0|2|0|0|0||",
                       "(B)|B||B|GO|Y|0|0|1|0|0|0||"}));
  std::vector<std::string> entries;
  for (int i = 0; i < 20; ++i) {
    // The keys K0 to K19 all differ, so every entry makes an item of its own and the converted
    // file grows with each.
    entries.push_back("(" + std::to_string(i) + ")|K" + std::to_string(i) +
                      "||S|GO|DATA|0|0|0|0|0|0||");
  }
  const std::string long_one = ConvertedAlone(Menu(kModeZero, entries));
  // The cut below has to remove something. If the whole file fitted in 512 bytes, b.mnu would be a
  // complete converted menu and not an unfinished one.
  ASSERT_GT(long_one.size(), 512u);
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", done);
  platform.AddFile("/menus/b.mnu", long_one.substr(0, 512));
  std::string odd = done;
  odd.replace(odd.find("Prompt\r\n0\r\n"), 11, "Prompt\r\nx\r\n");
  platform.AddFile("/menus/c.mnu", odd);
  platform.AddFile("/menus/d.mnu", "");
  platform.AddFile("/menus/e.mnu", Menu(kModeZero, {}));
  const DirectoryPreview preview =
      PreviewMenuDirectory(platform, "/menus", NameForm::Verbatim());
  // An assertion that ends the test, since the indexes up to 4 below would otherwise reach past
  // the end of a shorter list.
  ASSERT_EQ(preview.files.size(), 5u);
  const MenuFileState states[] = {
      MenuFileState::kConverted, MenuFileState::kUnfinished,
      MenuFileState::kOther, MenuFileState::kEmpty, MenuFileState::kLegacy};
  for (std::size_t at = 0; at < 5; ++at) {
    EXPECT_EQ(preview.files[at].state, states[at]) << preview.files[at].name;
  }
  EXPECT_EQ(FormatPreview(preview.files[0], NameForm::Verbatim()),
            "a.mnu: holds 2 items\n"
            "a.mnu:15: item 1 key \"A\" text \"(A)\"\n"
            "a.mnu:38:   command \"GO\" data \"X\"\n"
            "a.mnu:27:   links: item 2 (key \"B\"), none, none, none\n"
            "a.mnu:44: item 2 key \"B\" text \"(B)\"\n"
            "a.mnu:67:   command \"GO\" data \"Y\"\n"
            "a.mnu:56:   links: item 1 (key \"A\"), none, none, none\n"
            "a.mnu: error: is a converted menu already: converting it again "
            "would destroy it; the run converts nothing while it is here "
            "(\"Already converted:\")\n"
            "a.mnu: the run converts nothing while this file is here\n");
  EXPECT_EQ(preview.run.exit_status, 1);
  EXPECT_EQ(preview.run.report,
            "Nothing was converted: restore or move the files above first.");
  EXPECT_EQ(preview.files[1].findings.at(0).kind, "unfinished_menu");
  EXPECT_EQ(preview.files[2].findings.at(0).kind, "not_a_menu");
  EXPECT_EQ(preview.files[2].findings.at(0).line, 10);
  // e.mnu is still judged by its own content and would convert whole, although the files before it
  // keep the run from converting anything.
  EXPECT_EQ(preview.files[4].status, kConvertsWhole);
}

TEST(CheckQuoting, EscapesWhatWouldBreakALine) {
  // The length of 10 is needed because the text ends in a zero byte, at which a string made from
  // the bare literal would stop. That byte has to appear as an escape like the others, and a
  // backslash is doubled so that it cannot be read as the start of one.
  EXPECT_EQ(Quoted(std::string("a\"b\\c\td\x8E\x7F\0", 10)),
            "\"a\\\"b\\\\c\\x09d\\x8E\\x7F\\x00\"");
}

// A path as the console shows it: separators as they are, an escape only
// for what the console cannot show or what would break the line.
TEST(CheckQuoting, NamesShowAsTheConsoleShowsThem) {
  struct Row {
    bool windows_paths;
    ConsoleCharacters characters;
    std::string name;
    std::string shown;
  };
  // In the first two rows a backslash would be part of a name and is doubled; in the Windows row
  // it is a separator and stays single. The UTF-8 row keeps the valid letter and escapes the
  // control C2 9B, the stray FF and the sequence that breaks off after E8 8F. In the code page row
  // the single byte DC is a character and is shown as it is.
  const Row rows[] = {
      {false, ConsoleCharacters::kAscii, "/m/a\\b\"c\td\xC3\x9C\x7F.mnu",
       "/m/a\\\\b\\\"c\\x09d\\xC3\\x9C\\x7F.mnu"},
      {false, ConsoleCharacters::kUtf8, "/m/\xC3\x9C \xC2\x9B \xFF \xE8\x8F",
       "/m/\xC3\x9C \\xC2\\x9B \\xFF \\xE8\\x8F"},
      {true, ConsoleCharacters::kCodePage, "C:\\BBS\\MENUS/\xDC\x7F\x1B.mnu",
       "C:\\BBS\\MENUS/\xDC\\x7F\\x1B.mnu"},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    if (row.windows_paths) platform.UseWindowsPaths();
    platform.SetConsoleCharacters(row.characters);
    EXPECT_EQ(NameForm(platform).Shown(row.name), row.shown) << row.name;
    // Checked for each row's name, because tests that compare paths rely on this form changing
    // nothing, not even control bytes.
    EXPECT_EQ(NameForm::Verbatim().Shown(row.name), row.name);
  }
}

// On a terminal a bidirectional control is escaped too, byte by byte; on a
// code page console it is told in the name before the conversion.
TEST(CheckQuoting, OnATerminalNamesLoseWhatSteersIt) {
  // The bytes E2 80 AE are U+202E, which makes a terminal lay out what follows from right to left:
  // unm would look like mnu, and the name would seem to end elsewhere.
  const std::string name = "/m/d\xE2\x80\xAEunm \xC3\x9C.mnu";
  for (const ConsoleCharacters characters :
       {ConsoleCharacters::kUtf8, ConsoleCharacters::kCodePage}) {
    FakePlatform platform;
    platform.SetConsoleCharacters(characters);
    EXPECT_EQ(NameForm(platform).Shown(name), name);
    // Only the three bytes of the control become escapes. The letter after it stays as it was, on
    // both kinds of console.
    EXPECT_EQ(NameForm(platform, true).Shown(name),
              "/m/d\\xE2\\x80\\xAEunm \xC3\x9C.mnu");
  }
}

// JSON on a terminal: the same value, with its controls as escapes, and
// ASCII alone where the terminal is not UTF-8.
TEST(CheckQuoting, JsonOnATerminalEscapesWhatSteersIt) {
  // The last byte, 9B, does not belong to any UTF-8 sequence. It becomes a lone surrogate, DC00 +
  // 9B = DC9B, so its value is not lost. The first 9B follows C2 and forms the character U+009B
  // with it, which remains two raw bytes at this stage.
  const std::string json =
      JsonString("\xC2\x9B\xE2\x81\xA6\xC3\x9C\xF0\x9F\x98\x80\x9B");
  EXPECT_EQ(json, "\"\xC2\x9B\xE2\x81\xA6\xC3\x9C\xF0\x9F\x98\x80\\udc9b\"");
  EXPECT_EQ(JsonForTerminal(json, ConsoleCharacters::kUtf8),
            "\"\\u009b\\u2066\xC3\x9C\xF0\x9F\x98\x80\\udc9b\"");
  // A character above FFFF needs two escapes. U+1F600 less 10000 is F600, whose upper ten bits are
  // 3D and lower ten 200, in hexadecimal, which gives D83D and DE00. The escape already present
  // for the stray byte passes through unchanged.
  EXPECT_EQ(JsonForTerminal(json, ConsoleCharacters::kAscii),
            "\"\\u009b\\u2066\\u00dc\\ud83d\\ude00\\udc9b\"");
}

}  // namespace
}  // namespace menuconvert
