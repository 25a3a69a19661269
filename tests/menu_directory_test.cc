// The walk over the menu directory on the in-memory platform: the path
// helpers, what each legacy menu file becomes, and what every early end
// leaves behind. A failure at each platform call is fault_sweep_test.cc's.
#include "app/menu_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/fake_platform.h"
#include "tests/converted_alone.h"
#include "tests/failure_report_text.h"
#include "tests/legacy_menu.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

using Tree = std::map<std::string, std::string>;

// Standard output of a run that printed `lines` after the start-up lines.
std::string Output(std::initializer_list<std::string> lines) {
  // The start-up lines come first because a run prints them before it looks at any menu. An empty
  // list gives them alone, which is the expected text for a run that ends before its first
  // message.
  std::string output = kStartUpLines;
  for (const std::string& line : lines) output += line + "\r\n";
  return output;
}

// A legacy menu file: its twelve header lines, then `commands` entries with
// the keys `first_key`, `first_key` + 1, ..., each linked to the next.
std::string LegacyMenu(int commands, char first_key) {
  // These header values are fixed, so two menus built here differ just by their entries. Tests
  // pass different counts or first keys to tell which menu's text ended up under which name.
  std::string menu =
      legacy_menu::Header({"Main menu", "Pick one", "0", "Main", "main",
                           "Prompt: ", "Title", "0", "1", "2", "3", "0"});
  for (int i = 0; i < commands; ++i) {
    // Entries count from one, so LegacyMenu(3, 'A') gives the keys A, B and C and the first links
    // 2, 3 and 0. The last entry has no successor and gets 0.
    const std::string number = std::to_string(i + 1);
    menu += legacy_menu::Entry(
        {"Item " + number, std::string(1, static_cast<char>(first_key + i)), "",
         "Short " + number, "G1", "data " + number, "1", "2",
         i + 1 < commands ? std::to_string(i + 2) : "0", "0", "0", "0",
         "first extra", "second extra"});
  }
  return menu;
}

// The whole logged text must match: the call's name, one space, then its path. A path that merely
// starts the same does not count.
bool Logged(const FakePlatform& platform, const std::string& call) {
  for (const std::string& logged : platform.CallLog()) {
    if (logged == call) return true;
  }
  return false;
}

// The directory part keeps its last separator, and a path without a separator comes back unchanged
// instead of empty. On Windows both slashes separate but the drive colon does not; with POSIX
// syntax a backslash is an ordinary character.
TEST(MenuDirectoryPaths, ExtractDirectory) {
  FakePlatform windows;
  windows.UseWindowsPaths();
  const PathSyntax posix = FakePlatform().Syntax();
  // The first slash, 300 letters and the second slash make 302 characters, the length the expected
  // directory is cut to. The row shows that a directory name this long is not shortened.
  const std::string long_path = "/" + std::string(300, 'd') + "/menuconvert";
  struct Row {
    PathSyntax syntax;
    std::string path, directory;
  };
  const Row rows[] = {
      {posix, "/menus/menuconvert", "/menus/"},
      {posix, "/menuconvert", "/"},
      {posix, "/a/b/", "/a/b/"},
      {posix, "menuconvert", "menuconvert"},
      {posix, "", ""},
      {posix, "/me\\nus\\menuconvert", "/"},
      {posix, long_path, long_path.substr(0, 302)},
      {windows.Syntax(), "C:\\BBS\\MENUS\\CONVERT.EXE", "C:\\BBS\\MENUS\\"},
      {windows.Syntax(), "C:/BBS/MENUS/CONVERT.EXE", "C:/BBS/MENUS/"},
      {windows.Syntax(), "C:\\BBS/MENUS\\CONVERT.EXE", "C:\\BBS/MENUS\\"},
      {windows.Syntax(), "C:\\BBS\\MENUS/CONVERT.EXE", "C:\\BBS\\MENUS/"},
      {windows.Syntax(), "C:CONVERT.EXE", "C:CONVERT.EXE"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ExtractDirectory(row.path, row.syntax), row.directory)
        << row.path;
  }
}

// An empty path becomes the separator alone. With Windows syntax just a final backslash counts as
// already there, so "C:/MENUS/" gains one more, although ExtractDirectory splits at either slash.
TEST(MenuDirectoryPaths, AddTrailingSeparator) {
  FakePlatform windows;
  windows.UseWindowsPaths();
  const PathSyntax posix = FakePlatform().Syntax();
  const std::string long_path = "/" + std::string(300, 'd');
  struct Row {
    PathSyntax syntax;
    std::string path, directory;
  };
  const Row rows[] = {
      {posix, "", "/"},
      {posix, "/menus", "/menus/"},
      {posix, "/menus/", "/menus/"},
      {posix, "/menus\\", "/menus\\/"},
      {posix, long_path, long_path + "/"},
      {windows.Syntax(), "", "\\"},
      {windows.Syntax(), "C:\\MENUS", "C:\\MENUS\\"},
      {windows.Syntax(), "C:\\MENUS\\", "C:\\MENUS\\"},
      {windows.Syntax(), "C:/MENUS/", "C:/MENUS/\\"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AddTrailingSeparator(row.path, row.syntax), row.directory)
        << row.path;
  }
}

// The cut is at the first dot, not at the extension: "a.b.c.mnu" gives "a" and ".mnu" gives the
// empty string. Menus that agree up to that dot therefore get the same legacy copy name, which
// later tests depend on.
TEST(MenuDirectoryPaths, StripFromFirstDot) {
  const std::pair<const char*, const char*> rows[] = {
      {"main.mnu", "main"},   {"MAIN.MNU", "MAIN"}, {"a.b.c.mnu", "a"},
      {".mnu", ""},           {"a..mnu", "a"},      {"noext", "noext"},
      {"", ""},               {"trailing.", "trailing"},
  };
  for (const auto& [name, stripped] : rows) {
    EXPECT_EQ(StripFromFirstDot(name), stripped) << name;
  }
}

// A full run over names that are easy to get wrong: upper case, several dots, nothing before the
// dot, and hidden, read-only and system attributes. The two files that do not end in ".mnu" must
// come through unchanged.
TEST(MenuDirectory, EveryLegacyFileIsConvertedUnderItsOwnName) {
  const std::string main_menu = LegacyMenu(3, 'A');
  const std::string upper_menu = LegacyMenu(2, 'M');
  const std::string dotted_menu = LegacyMenu(1, 'X');
  const std::string hidden_menu = LegacyMenu(4, 'a');
  FakePlatform platform;
  platform.AddFile("/menus/main.mnu", main_menu);
  platform.AddFile("/menus/notes.txt", "notes");
  platform.AddFile("/menus/UPPER.MNU", upper_menu);
  platform.AddFile("/menus/a.b.c.mnu", dotted_menu);
  platform.AddFile("/menus/hidden.mnu", hidden_menu,
                   kAttributeHidden | kAttributeReadOnly | kAttributeSystem);
  platform.AddFile("/menus/.mnu", "");
  platform.AddFile("/menus/main.mnu.bak", "backup");

  EXPECT_EQ(RunConverter(platform), 0);
  // The menus are converted in the order in which they were added, and each is named as the
  // directory spells it, whatever its legacy copy is called.
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Converting: main.mnu", "Converting: UPPER.MNU",
                    "Converting: a.b.c.mnu", "Converting: hidden.mnu",
                    "Converting: .mnu"}));
  // No ".oldmnu" name is left in the expected tree, because a run that converts everything ends by
  // deleting the legacy copies.
  EXPECT_EQ(platform.Snapshot(),
            (Tree{{"/menus", "<directory>"},
                  {"/menus/main.mnu", ConvertedAlone(main_menu)},
                  {"/menus/notes.txt", "notes"},
                  {"/menus/UPPER.MNU", ConvertedAlone(upper_menu)},
                  {"/menus/a.b.c.mnu", ConvertedAlone(dotted_menu)},
                  {"/menus/hidden.mnu", ConvertedAlone(hidden_menu)},
                  {"/menus/.mnu", ConvertedAlone("")},
                  {"/menus/main.mnu.bak", "backup"}}));
  // The legacy copy takes the name up to the first dot.
  EXPECT_TRUE(Logged(platform, "OpenForReading /menus/a.oldmnu"));
  EXPECT_TRUE(Logged(platform, "OpenForReading /menus/UPPER.oldmnu"));
  EXPECT_TRUE(Logged(platform, "OpenForReading /menus/.oldmnu"));
  // The converted menu is a new file, so it does not take over the hidden, read-only and system
  // attributes of the legacy one.
  EXPECT_EQ(platform.AttributesOf("/menus/hidden.mnu"), kAttributeArchive);
  // Each menu file is opened once for its first block before any rename,
  // and no converted file is taken up again as a legacy one.
  int opened_menus = 0;
  int opened_copies = 0;
  for (const std::string& call : platform.CallLog()) {
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    if (call.rfind("OpenForFirstLook ", 0) == 0) ++opened_menus;
    if (call.rfind("OpenForReading ", 0) != 0) continue;
    // Seven is the length of ".oldmnu"; the size check keeps the subtraction from wrapping round
    // on a shorter entry.
    const bool copy = call.size() > 7 && call.substr(call.size() - 7) == ".oldmnu";
    ++(copy ? opened_copies : opened_menus);
  }
  // Five first looks already account for the five menus. An OpenForReading on a ".mnu" name would
  // raise this count to six, so the contents must have been read from the legacy copies alone.
  EXPECT_EQ(opened_menus, 5);
  EXPECT_EQ(opened_copies, 5);
}

// A second run would read each converted menu as a legacy one: garbage, or
// a stop, and the clean-up would delete its only copy.
TEST(MenuDirectory, MenusThatBeginAsConvertedOnesStopARunBeforeAnyChange) {
  // Twelve entries make the converted text longer than 512 bytes. The assertion below guards that,
  // so that cut.mnu really is a menu broken off part way.
  const std::string converted = ConvertedAlone(LegacyMenu(12, 'A'));
  ASSERT_GT(converted.size(), 512u);
  std::string edited = converted;  // an editor's LF line ends
  // Each round erases the CR of the first remaining pair and leaves its LF, until no pair is
  // found. The result has the same lines with LF ends and must still be recognised as converted.
  for (std::size_t at; (at = edited.find("\r\n")) != std::string::npos;) {
    edited.erase(at, 1);
  }
  // A legacy menu whose first line reads "Menu description" and whose
  // fourth is twenty digits, but whose fifth is its header text 5.
  const std::string legacy_lookalike =
      "Menu description\r\nPick one\r\n0\r\n00100000000000000000\r\n"
      "main\r\n\r\nTitle\r\n0\r\n1\r\n2\r\n3\r\n0\r\n";
  for (const bool earlier_copy : {false, true}) {
    SCOPED_TRACE(earlier_copy ? "with a legacy copy" : "alone");
    FakePlatform platform;
    platform.AddFile("/menus/main.mnu", converted);
    // This genuine legacy menu gets no message, but the run leaves it alone too: one converted
    // menu in the directory is enough to stop everything.
    platform.AddFile("/menus/files.mnu", LegacyMenu(2, 'F'));
    platform.AddFile("/menus/EDITED.MNU", edited);
    platform.AddFile("/menus/cut.mnu", converted.substr(0, 512));
    platform.AddFile("/menus/look.mnu", legacy_lookalike);
    if (earlier_copy) platform.AddFile("/menus/old.oldmnu", "legacy");
    // The tree is taken before the run and compared whole afterwards, so a rename, a new file or a
    // changed byte in it would show.
    const Tree before = platform.Snapshot();
    EXPECT_EQ(RunConverter(platform), 1);
    std::string expected =
        Output({"Already converted: main.mnu", "Already converted: EDITED.MNU",
                "Already converted: cut.mnu",
                "Nothing was converted: restore or move the files above "
                "first."});
    if (earlier_copy) {
      // Legacy copies are reported ahead of converted menus, so the extra line goes in directly
      // after the start-up lines.
      expected.insert(std::string(kStartUpLines).size(),
                      "Found a legacy copy of an earlier run: old.oldmnu\r\n");
    }
    EXPECT_EQ(platform.StandardOutput(), expected);
    EXPECT_EQ(platform.Snapshot(), before);
  }
}

// A menu held by another program that does not share reading, and names
// one file to the system though the directory tells them apart: converting
// either would leave the directory half done, or empty the other menu.
TEST(MenuDirectory, MenusInTheWayStopARunBeforeAnyChange) {
  FakePlatform platform;
  // The directory still lists all three spellings as separate entries, while the system takes them
  // for one name.
  platform.SetNamesIgnoreCase();
  platform.AddFile("/menus/Menu.mnu", LegacyMenu(2, 'F'));
  // The contents are those of a converted menu, yet the expected message is that it cannot be
  // read: with the file held open, its beginning cannot be judged.
  platform.AddFile("/menus/held.mnu", ConvertedAlone(LegacyMenu(1, 'H')));
  platform.AddFile("/menus/x.mnu", LegacyMenu(1, 'X'));
  platform.AddFile("/menus/menu.mnu", LegacyMenu(3, 'M'));
  platform.AddFile("/menus/MENU.MNU", LegacyMenu(1, 'U'));
  // Neither a directory nor a link to nothing is reported by this check, even though both names
  // match the listing.
  platform.AddDirectory("/menus/dir.mnu");
  platform.AddSymbolicLink("/menus/gone.mnu", "/menus/nowhere");
  platform.HoldByOtherProcess("/menus/held.mnu");
  const Tree before = platform.Snapshot();
  EXPECT_EQ(RunConverter(platform), 1);
  // Each later spelling is paired with the first one listed. Three names therefore give two lines,
  // both starting from Menu.mnu, and menu.mnu is not set against MENU.MNU.
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Cannot read held.mnu: another program holds it open",
                    "Names equal but for letter case: Menu.mnu and menu.mnu",
                    "Names equal but for letter case: Menu.mnu and MENU.MNU",
                    "Nothing was converted: restore or move the files above "
                    "first."}));
  EXPECT_EQ(platform.Snapshot(), before);
}

// Where names are told apart by letter case, two such names are two menus.
TEST(MenuDirectory, NamesEqualButForCaseAreTwoMenusWhereTheSystemTellsThem) {
  // The setting for ignoring case is left off here, so the legacy copies have different names as
  // well and neither menu can overwrite the other.
  FakePlatform platform;
  platform.AddFile("/menus/Menu.mnu", LegacyMenu(2, 'F'));
  platform.AddFile("/menus/menu.mnu", LegacyMenu(3, 'M'));
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.Contents("/menus/Menu.mnu"),
            ConvertedAlone(LegacyMenu(2, 'F')));
  EXPECT_EQ(platform.Contents("/menus/menu.mnu"),
            ConvertedAlone(LegacyMenu(3, 'M')));
}

TEST(MenuDirectory, LegacyCopiesOfAnEarlierRunStopItBeforeAnyChange) {
  // After a stop, a legacy copy may be the only copy of its menu; a name of
  // the operator's own, a directory among them, is named like one too.
  FakePlatform platform;
  platform.AddFile("/menus/main.mnu", LegacyMenu(2, 'A'));
  // The attributes are there to show that a hidden, read-only system file is still found by the
  // check for earlier copies.
  platform.AddFile("/menus/main.oldmnu", LegacyMenu(5, 'Q'),
                   kAttributeReadOnly | kAttributeHidden | kAttributeSystem);
  platform.AddFile("/menus/files.mnu", LegacyMenu(1, 'F'));
  platform.AddDirectory("/menus/KEEP.OLDMNU");
  // The suffix has to end the name, so this file is not taken for a legacy copy and is missing
  // from the messages below.
  platform.AddFile("/menus/notes.oldmnu.txt", "notes");
  const Tree before = platform.Snapshot();
  EXPECT_EQ(RunConverter(platform), 1);
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Found a legacy copy of an earlier run: main.oldmnu",
                    "Found a legacy copy of an earlier run: KEEP.OLDMNU",
                    "Nothing was converted: restore or move the files above "
                    "first."}));
  EXPECT_EQ(platform.Snapshot(), before);
  std::vector<std::string> calls = platform.CallLog();
  // These calls depend on how the console output is buffered, not on what the run does to the
  // directory, so they are dropped. The entry ends in a space because the call has no path.
  calls.erase(std::remove(calls.begin(), calls.end(), "WriteStandardOutput "),
              calls.end());
  // The menu files are only read, to name converted ones too.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "LockDirectory /menus/", "FindOtherUsersControl /menus/",
                       "ListEntries /menus/*.mnu",
                       "ListEntries /menus/*.oldmnu",
                       "OpenForFirstLook /menus/main.mnu",
                       "ReadBlock /menus/main.mnu", "ReadBlock /menus/main.mnu",
                       "OpenForFirstLook /menus/files.mnu",
                       "ReadBlock /menus/files.mnu",
                       "ReadBlock /menus/files.mnu"}));
}

TEST(MenuDirectory, AMenuWhoseCopyALaterMenuDeletesIsOnTheDiskFirst) {
  // Only these converted files are flushed to the disk on their own, each
  // before the rename that deletes its legacy copy; the rest wait for the
  // directory's flush.
  struct Row {
    std::vector<std::string> names;
    std::vector<std::string> flushed_to_disk;
  };
  // In the last row m.1.mnu deletes the copy of m.mnu, and m.2.mnu deletes that of m.1.mnu, so
  // both earlier menus are flushed; m.2.mnu has no such successor and is not. The third row shows
  // that the comparison ignores letter case: A.b.mnu causes a flush of a.mnu.
  const Row rows[] = {
      {{"a.mnu", "b.mnu", "c.mnu"}, {}},
      {{"a.mnu", "a.b.mnu", "z.mnu"}, {"/menus/a.mnu"}},
      {{"a.mnu", "z.mnu", "A.b.mnu"}, {"/menus/a.mnu"}},
      {{"m.mnu", "m.1.mnu", "m.2.mnu", "n.mnu", "n.x.mnu"},
       {"/menus/m.mnu", "/menus/m.1.mnu", "/menus/n.mnu"}},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    // The names are added in the order of the row, since which menu deletes whose copy depends on
    // the order in which they are taken up.
    for (const std::string& name : row.names) {
      platform.AddFile("/menus/" + name, LegacyMenu(2, 'A'));
    }
    EXPECT_EQ(RunConverter(platform), 0);
    EXPECT_EQ(platform.FilesFlushedToDisk(), row.flushed_to_disk);
    const std::vector<std::string> calls = platform.CallLog();
    for (const std::string& flushed : row.flushed_to_disk) {
      // "/menus/" is seven characters long. For "/menus/m.1.mnu" the first dot is at index 8,
      // which leaves "m" and gives "/menus/m.oldmnu".
      const std::string copy =
          "/menus/" + flushed.substr(7, flushed.find('.') - 7) + ".oldmnu";
      const auto created =
          std::find(calls.begin(), calls.end(), "CreateForWriting " + flushed);
      // Both searches start at the creation of the converted file, because the same copy name may
      // have been removed earlier for the menu before. A flush that is not found gives the end of
      // the log, and the comparison then fails.
      const auto flush = std::find(created, calls.end(), "FlushFile " + flushed);
      const auto remove = std::find(created, calls.end(), "RemoveFile " + copy);
      EXPECT_LT(flush, remove) << flushed;
    }
  }
}

TEST(MenuDirectory, ARenameThatFailsStopsWithStatus1) {
  const std::string a = LegacyMenu(2, 'A');
  const std::string b = LegacyMenu(3, 'B');
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", a);
  platform.AddFile("/menus/b.mnu", b);
  platform.AddFile("/menus/c.mnu", "c");
  // The fault is tied to the source path, so the rename of a.mnu still succeeds. The run reports
  // this failure itself and returns 1, unlike the failed opens in other tests, which end with 217.
  platform.Fail("RenameNoReplace", "/menus/b.mnu", 5);
  EXPECT_EQ(RunConverter(platform), 1);
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Converting: a.mnu", "Converting: b.mnu",
                    "Unable to rename menu file: b.mnu"}));
  // The file before stays converted with its legacy copy, the file that
  // failed and those after it are untouched, and nothing is cleaned up.
  EXPECT_EQ(platform.Snapshot(), (Tree{{"/menus", "<directory>"},
                                       {"/menus/a.mnu", ConvertedAlone(a)},
                                       {"/menus/a.oldmnu", a},
                                       {"/menus/b.mnu", b},
                                       {"/menus/c.mnu", "c"}}));
}

// The second of two menus whose names agree up to the first dot meets the
// first one's legacy copy: that copy is deleted then, and only then, and both
// menus are converted.
TEST(MenuDirectory, TwoMenusSharingALegacyCopyNameAreBothConverted) {
  const std::string a = LegacyMenu(2, 'A');
  const std::string b = LegacyMenu(3, 'B');
  FakePlatform platform;
  platform.AddFile("/menus/main.mnu", a);
  platform.AddFile("/menus/main.old.mnu", b);
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Converting: main.mnu", "Converting: main.old.mnu"}));
  EXPECT_EQ(platform.Snapshot(),
            (Tree{{"/menus", "<directory>"},
                  {"/menus/main.mnu", ConvertedAlone(a)},
                  {"/menus/main.old.mnu", ConvertedAlone(b)}}));
  std::vector<std::string> moves;
  // Renames are logged under their source name and removals under the name removed. Filtering for
  // these two leaves just the order in which names were moved and freed.
  for (const std::string& call : platform.CallLog()) {
    if (call.rfind("RenameNoReplace", 0) == 0 ||
        call.rfind("RemoveFile", 0) == 0) {
      moves.push_back(call);
    }
  }
  // The rename of main.old.mnu appears twice: the first attempt finds main.oldmnu taken, that copy
  // is removed, and the second attempt succeeds. The last removal is the clean-up at the end of
  // the run.
  EXPECT_EQ(moves, (std::vector<std::string>{
                       "RenameNoReplace /menus/main.mnu",
                       "RenameNoReplace /menus/main.old.mnu",
                       "RemoveFile /menus/main.oldmnu",
                       "RenameNoReplace /menus/main.old.mnu",
                       "RemoveFile /menus/main.oldmnu",
                   }));
}

// The listing includes directories, and renaming one works, so the failure comes at the open that
// follows. The directory stays under its new name, and y.mnu is not reached.
TEST(MenuDirectory, ADirectoryNamedLikeALegacyFileStopsAtItsOpen) {
  FakePlatform platform;
  platform.AddDirectory("/menus/x.mnu");
  platform.AddFile("/menus/y.mnu", "y");
  EXPECT_EQ(RunConverter(platform), 217);
  EXPECT_EQ(platform.StandardOutput(),
            Output({"Converting: x.mnu"}) +
                FailureReportText("EInOutError : Access denied"));
  EXPECT_EQ(platform.Snapshot(), (Tree{{"/menus", "<directory>"},
                                       {"/menus/x.oldmnu", "<directory>"},
                                       {"/menus/y.mnu", "y"}}));
}

// Plants an entry at a menu's name once the run has moved the menu aside,
// as another process may in that instant.
class PlantingPlatform : public PlatformWrapper {
 public:
  // The wrapper keeps a reference to the disk, which must outlive it. The planting function gets
  // the disk itself, so what it does bypasses the wrapper.
  PlantingPlatform(FakePlatform& disk, std::function<void(FakePlatform&)> plant)
      : PlatformWrapper(disk), disk_(disk), plant_(std::move(plant)) {}
  IoError RenameNoReplace(const std::string& source,
                          const std::string& target) override {
    const IoError error = PlatformWrapper::RenameNoReplace(source, target);
    // Planting waits for a successful rename, because only then is the menu's own name free. It
    // would happen after every such rename; the test below has one menu and so one planting.
    if (error == kNoError) plant_(disk_);
    return error;
  }

 private:
  FakePlatform& disk_;
  std::function<void(FakePlatform&)> plant_;
};

TEST(MenuDirectory, AnEntryPlantedAtTheMenuNameStopsTheRunUntouched) {
  const std::string legacy = LegacyMenu(2, 'A');
  struct Row {
    const char* name;
    std::function<void(FakePlatform&)> plant;
    std::string planted;  // as the snapshot shows it
  };
  const Row rows[] = {
      {"a symbolic link to another file",
       [](FakePlatform& p) {
         // The link leads to an existing file. If the converted menu were written through it, the
         // contents "root" checked at the end would change.
         p.AddSymbolicLink("/menus/main.mnu", "/etc/passwd");
       },
       ""},
      {"a symbolic link to nothing",
       [](FakePlatform& p) {
         // The link's target does not exist, but its directory does. A run that created its output
         // through the link would leave "/etc/made" in the snapshot.
         p.AddSymbolicLink("/menus/main.mnu", "/etc/made");
       },
       ""},
      {"a file",
       [](FakePlatform& p) { p.AddFile("/menus/main.mnu", "theirs"); },
       "theirs"},
      {"a directory",
       [](FakePlatform& p) { p.AddDirectory("/menus/main.mnu"); },
       "<directory>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    platform.AddFile("/menus/main.mnu", legacy);
    platform.AddDirectory("/etc");
    platform.AddFile("/etc/passwd", "root");
    PlantingPlatform planting(platform, row.plant);
    EXPECT_EQ(RunConverter(planting), 217);
    EXPECT_EQ(platform.StandardOutput(),
              Output({"Converting: main.mnu"}) +
                  FailureReportText("EInOutError : Access denied"));
    // The planted entry is neither replaced nor removed, and the legacy menu survives under its
    // copy name because the clean-up is not reached.
    EXPECT_EQ(platform.Snapshot(), (Tree{{"/menus", "<directory>"},
                                         {"/menus/main.mnu", row.planted},
                                         {"/menus/main.oldmnu", legacy},
                                         {"/etc", "<directory>"},
                                         {"/etc/passwd", "root"}}));
  }
}

TEST(MenuDirectory, AZeroLengthLegacyFileGivesTheHeaderAlone) {
  FakePlatform platform;
  platform.AddFile("/menus/empty.mnu", "");
  EXPECT_EQ(RunConverter(platform), 0);
  // The output has fourteen lines, two more than a legacy header. Fields that the empty file
  // cannot supply come out as empty lines or zeros, and no entry follows.
  EXPECT_EQ(platform.Contents("/menus/empty.mnu"),
            "Menu description\r\n\r\n\r\n00000000000000000000\r\n\r\n\r\n"
            "\r\n\r\n\r\n0\r\n0\r\n\r\n\r\n\r\n");
}

TEST(MenuDirectory, TheCleanUpDeletesLegacyCopiesOfTheMenuDirectoryOnly) {
  FakePlatform platform;
  platform.AddFile("/menus/main.oldmnu", "old");
  platform.AddDirectory("/menus/keep.oldmnu");
  // Read-only and hidden copies are deleted as well, and the upper-case suffix of the next file
  // matches too. The directory named keep.oldmnu is left standing.
  platform.AddFile("/menus/read-only.oldmnu", "old", kAttributeReadOnly);
  platform.AddFile("/menus/HIDDEN.OLDMNU", "old", kAttributeHidden);
  platform.AddFile("/menus/other.old", "other");
  platform.AddDirectory("/menus/sub");
  platform.AddFile("/menus/sub/deep.oldmnu", "deep");
  platform.AddDirectory("/home/sysop");
  platform.AddFile("/home/sysop/elsewhere.oldmnu", "elsewhere");
  // A clean-up that removed a listed name without putting the directory in front of it would act
  // on relative names such as this one.
  platform.AddFile("relative.oldmnu", "relative");
  DeleteMatchingFiles(platform, "/menus/", "*.oldmnu");
  EXPECT_EQ(platform.Snapshot(),
            (Tree{{"/menus", "<directory>"},
                  {"/menus/keep.oldmnu", "<directory>"},
                  {"/menus/other.old", "other"},
                  {"/menus/sub", "<directory>"},
                  {"/menus/sub/deep.oldmnu", "deep"},
                  {"/home/sysop", "<directory>"},
                  {"/home/sysop/elsewhere.oldmnu", "elsewhere"},
                  {"relative.oldmnu", "relative"}}));
}

// Lists what the platform lists, but only its first entry makes it before
// the listing fails.
class BrokenListingPlatform : public PlatformWrapper {
 public:
  // The disk is kept here as well as in the base class because ListEntries reads the complete
  // listing from it before deciding how much to pass on.
  explicit BrokenListingPlatform(Platform& disk)
      : PlatformWrapper(disk), disk_(disk) {}
  IoError ListEntries(const std::string& mask, std::uint32_t attribute_mask,
                      EntrySink& sink) override {
    std::vector<DirectoryEntry> entries;
    const IoError error =
        CollectEntries(disk_, mask, attribute_mask, &entries);
    // Another mask, or a listing that has already failed, is passed on unchanged, including the
    // entries gathered before the error. Just the listing of the menus is cut short.
    if (error != kNoError || mask != "/menus/*.mnu") {
      for (const DirectoryEntry& entry : entries) {
        sink.Take(entry.name, entry.attributes);
      }
      return error;
    }
    // The sink has accepted a real entry by the time the error is returned. A caller that acted on
    // entries as they arrived would already have touched that menu.
    if (!entries.empty()) sink.Take(entries[0].name, entries[0].attributes);
    return 162;
  }

 private:
  Platform& disk_;
};

TEST(MenuDirectory, AFailedListingStopsBeforeTheFirstRename) {
  const std::string a = LegacyMenu(1, 'A');
  const auto make_directory = [&](FakePlatform& platform) {
    platform.AddFile("/menus/a.mnu", a);
    platform.AddFile("/menus/b.mnu", "b");
  };
  struct Row {
    std::string mask;
    IoError error;
    std::string description;
  };
  // The first two rows show that the error code decides the description. The third fails the
  // second listing, which must also happen before any change, although the list of menus is
  // complete by then.
  const Row rows[] = {
      {"/menus/*.mnu", 5, "EInOutError : Access denied"},
      {"/menus/*.mnu", 3, "EInOutError : Invalid filename"},
      {"/menus/*.oldmnu", 5, "EInOutError : Access denied"},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    make_directory(platform);
    const Tree before = platform.Snapshot();
    platform.Fail("ListEntries", row.mask, row.error);
    EXPECT_EQ(RunConverter(platform), 217) << row.mask;
    EXPECT_EQ(platform.StandardOutput(), Output({}) + FailureReportText(row.description))
        << row.mask;
    EXPECT_EQ(platform.Snapshot(), before) << row.mask;
  }
  // A listing that breaks off part way converts nothing of what it gave.
  FakePlatform platform;
  make_directory(platform);
  const Tree before = platform.Snapshot();
  // The broken listing hands over a.mnu and then fails. Since a.mnu is not renamed, the list must
  // be gathered to its end before the first conversion.
  BrokenListingPlatform broken(platform);
  EXPECT_EQ(RunConverter(broken), 217);
  EXPECT_EQ(platform.StandardOutput(),
            Output({}) + FailureReportText("Exception : Unknown Run-Time error : 162"));
  EXPECT_EQ(platform.Snapshot(), before);
}

TEST(MenuDirectory, WindowsPathsJoinWithABackslash) {
  const std::string legacy = LegacyMenu(2, 'A');
  // The menu directory is taken from the program's own path: up to the last backslash it is
  // "C:\BBS\MENUS\", and the masks and file names are appended to that.
  FakePlatform platform("C:\\BBS\\MENUS\\CONVERT.EXE");
  platform.UseWindowsPaths();
  platform.AddDirectory("C:\\BBS\\MENUS");
  platform.AddFile("C:\\BBS\\MENUS\\MAIN.MNU", legacy);
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.Snapshot(),
            (Tree{{"C:\\BBS\\MENUS", "<directory>"},
                  {"C:\\BBS\\MENUS\\MAIN.MNU", ConvertedAlone(legacy)}}));
  EXPECT_TRUE(Logged(platform, "ListEntries C:\\BBS\\MENUS\\*.mnu"));
  // The copy keeps the upper case of "MAIN" and takes the suffix in lower case.
  EXPECT_TRUE(Logged(platform, "OpenForReading C:\\BBS\\MENUS\\MAIN.oldmnu"));
  EXPECT_TRUE(Logged(platform, "ListEntries C:\\BBS\\MENUS\\*.oldmnu"));
}

TEST(MenuDirectory, AFailedConsoleWriteStopsBeforeTheNextFileIsTouched) {
  // Long names, so that the second "Converting: " line fills the console
  // buffer and its hand-over is the first write to standard output.
  const std::string first = std::string(80, 'f') + ".mnu";
  const std::string second = std::string(80, 's') + ".mnu";
  // The sum is the start-up text without its terminating zero, the 12 characters of "Converting:
  // ", the 84 of the name and 2 for the line end. It has to stay below 256, or the first write
  // would come before the first menu is converted.
  ASSERT_LT(sizeof kStartUpLines - 1 + 12 + first.size() + 2, 256u);
  const std::string legacy = LegacyMenu(1, 'A');
  FakePlatform platform;
  platform.AddFile("/menus/" + first, legacy);
  platform.AddFile("/menus/" + second, "second");
  // A write to standard output has no path, so the fault is registered under the empty one.
  platform.Fail("WriteStandardOutput", "", 5);
  EXPECT_EQ(RunConverter(platform), 217);
  // Nothing arrives at all, not even the report of the failure; the status of 217 is the one sign
  // of it.
  EXPECT_EQ(platform.StandardOutput(), "");
  // The first menu was finished before the write failed, and its legacy copy remains because the
  // run stopped short of the clean-up. The second is unchanged because its line is written before
  // its rename.
  EXPECT_EQ(platform.Snapshot(),
            (Tree{{"/menus", "<directory>"},
                  {"/menus/" + first, ConvertedAlone(legacy)},
                  {"/menus/" + std::string(80, 'f') + ".oldmnu", legacy},
                  {"/menus/" + second, "second"}}));
}

}  // namespace
}  // namespace menuconvert
