// menuconvert-recover's whole output and exit status, from its command line
// to the last line, over small directories that a stopped run left.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "platform/fake_platform.h"
#include "recover/recover_command.h"
#include "tests/crlf_lines.h"

namespace menuconvert {
namespace {

// The first twelve lines are the header and the fourteen after them one command, so a menu of one
// command has 26 lines. The key appears only in the command, which makes Legacy('a') and
// Legacy('b') differ in bytes, so a test can tell whose content ended up under which name.
std::string Legacy(char key) {
  return CrLfLines({"Welcome", "Pick one", "3", "Main menu", "MAIN",
                    "Command", "Main", "0", "1", "10", "11", "0",
                    std::string("(") + key + ") entry", std::string(1, key),
                    "", "Short", "G1", "data", "1", "2", "0", "0", "0", "0",
                    "extra 1", "extra 2"});
}

// A legacy menu of `count` commands, whose converted menu spans several
// blocks.
std::string Legacy(char key, int count) {
  // The entries of the loop follow the one command that Legacy(key) already holds, so a count of
  // 12 gives 13 commands in the menu.
  std::string menu = Legacy(key);
  for (int n = 0; n < count; ++n) {
    // The key is the last digit of n, so keys come round again after ten entries: n = 10 has key 0
    // and n = 11 has key 1. The long data line is there for size, because a test that fails the
    // second block needs a menu that reaches it.
    menu += CrLfLines({"(" + std::to_string(n) + ") entry",
                       std::to_string(n % 10), "", "Short", "G1",
                       "a data line long enough to fill the blocks", "1",
                       "2", "0", "0", "0", "0", "extra 1", "extra 2"});
  }
  return menu;
}

// a.mnu, b.mnu and c.mnu, the run stopped by a full disk at its second
// block of b.mnu: a.mnu converted, b.mnu cut short, both with their
// copies.
FakePlatform StoppedInB() {
  // Only b.mnu is long. The names matter too: a.mnu must be finished and c.mnu not yet started
  // when the write to b.mnu fails.
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", Legacy('a'));
  platform.AddFile("/menus/b.mnu", Legacy('b', 12));
  platform.AddFile("/menus/c.mnu", Legacy('c'));
  // The failure hits the second block alone, so the first one is already in b.mnu. It does not
  // strike again later: a --continue over this same platform writes b.mnu in full.
  platform.Fail("WriteBlock", "/menus/b.mnu", kErrorDiskFull, 2);
  // These are EXPECT and not ASSERT because a fatal assertion can only stand in a function that
  // returns void, and this one returns the platform.
  EXPECT_EQ(RunConverter(platform), 217);
  // Makes sure that b.mnu really is cut short. Were it empty, the tests would be starting from a
  // different kind of stop.
  EXPECT_NE(platform.Contents("/menus/b.mnu"), "");
  return platform;
}

// What one recovery gave: its exit status, the lines it added to standard output, and the text it
// handed back for standard error.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

Ran Recover(FakePlatform& platform, const std::vector<std::string>& arguments) {
  // The fake keeps one standard output for its whole life, and the converter may already have
  // written to it. Remembering the length first lets the result hold the recovery's own lines
  // only.
  const std::size_t before = platform.StandardOutput().size();
  std::string err;
  const int status = RunRecover(platform, arguments, &err);
  return Ran{status, platform.StandardOutput().substr(before), err};
}

// Lines here end in a bare LF, unlike the CRLF lines that the tests expect on standard output.
constexpr char kUsage[] =
    "Usage: menuconvert-recover --abort|--continue [--backup BACKUP] [-q] "
    "MENUDIR\nTry menuconvert-recover --help\n";

// Each refusal of the command line gives status 3, prints nothing on standard output and leaves
// the menu as it was. The rows also fix which complaint wins: with no arguments at all, both the
// mode and the directory are absent, and the mode is the one named.
TEST(RecoverCommand, CommandLinesItCannotFollow) {
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{}, "say --abort or --continue"},
      {{"/menus"}, "say --abort or --continue"},
      {{"--abort", "--continue", "/menus"},
       "--abort and --continue exclude each other"},
      {{"--abort"}, "give one menu directory"},
      {{"--abort", "/menus", "/backup"}, "give one menu directory"},
      {{"--abort", "--force", "/menus"}, "unknown option --force"},
      {{"--continue", "/nowhere"}, "/nowhere is no directory"},
      {{"--continue", "--backup", "/nowhere", "/menus"},
       "the backup /nowhere is no directory"},
      {{"--continue", "--backup=", "/menus"}, "--backup needs a folder"},
  };
  for (const Row& row : rows) {
    // A new platform for each row, so that no row depends on what an earlier one did. Adding the
    // menu also makes /menus a directory, which the rows about the backup need to get as far as
    // their own complaint.
    FakePlatform platform;
    platform.AddFile("/menus/a.mnu", Legacy('A'));
    const Ran ran = Recover(platform, row.arguments);
    EXPECT_EQ(ran.status, 3) << row.message;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "menuconvert-recover: " + row.message + "\n" + kUsage);
    // If the menu had lost its name, at() would throw and the test would fail, instead of
    // comparing with an empty string.
    EXPECT_EQ(platform.Snapshot().at("/menus/a.mnu"), Legacy('A'));
  }
}

TEST(RecoverCommand, EachOutcomeWithItsLinesAndStatus) {
  const std::string kNeedsBackup =
      "Nothing was changed: give the copy of the menu directory taken "
      "before the run with --backup DIR";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> lines;
  };
  // c.mnu was never reached by the stopped run, so --abort has no line for it. a.mnu was already
  // converted, so --continue has none for that one. With -q the recovery's own lines go, but the
  // converter's "Converting" lines stay.
  const std::vector<Row> rows = {
      {"abort: the copies go back, the file being written last",
       {"--abort", "/menus"},
       0,
       {"Putting back: a.mnu from a.oldmnu",
        "Putting back: b.mnu from b.oldmnu",
        "Done: the menu directory is as it was before the run"}},
      {"continue: the file being written is put back and converted anew",
       {"--continue", "/menus"},
       0,
       {"Putting back: b.mnu from b.oldmnu", "Converting: b.mnu",
        "Converting: c.mnu", "Done: every menu is converted"}},
      {"quiet: the converter's own lines alone",
       {"-q", "--continue", "/menus"},
       0,
       {"Converting: b.mnu", "Converting: c.mnu"}},
  };
  for (const Row& row : rows) {
    // Stopped afresh for each row, since a successful recovery changes the directory and would
    // leave the next row nothing to do.
    FakePlatform platform = StoppedInB();
    const Ran ran = Recover(platform, row.arguments);
    EXPECT_EQ(ran.status, row.status) << row.name;
    EXPECT_EQ(ran.out, CrLfLines(row.lines)) << row.name;
    EXPECT_EQ(ran.err, "") << row.name;
  }

  // Nothing to do, either way.
  FakePlatform untouched;
  untouched.AddFile("/menus/a.mnu", Legacy('A'));
  EXPECT_EQ(Recover(untouched, {"--abort", "/menus"}).out,
            CrLfLines({"Nothing to do: no run has changed this directory"}));
  FakePlatform converted;
  converted.AddFile("/menus/a.mnu", Legacy('A'));
  // A whole run deletes the legacy copies at its end. That is why --continue below finds nothing
  // to do, while --abort on the same directory cannot work without the backup.
  ASSERT_EQ(RunConverter(converted), 0);
  Ran ran = Recover(converted, {"--continue", "/menus"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, CrLfLines({"Nothing to do: every menu is converted"}));
  // Putting back a whole run needs the legacy bytes it deleted.
  ran = Recover(converted, {"--abort", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            CrLfLines({"Only the backup holds the legacy menu of a.mnu",
                       kNeedsBackup}));

  // Two names that name one file to the system: converting one would
  // empty the other.
  FakePlatform cases;
  cases.SetNamesIgnoreCase();
  cases.AddFile("/menus/Menu.mnu", Legacy('a'));
  cases.AddFile("/menus/menu.mnu", Legacy('b'));
  ran = Recover(cases, {"--continue", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, CrLfLines({"Names equal but for letter case: Menu.mnu "
                                "and menu.mnu",
                                "Nothing was changed"}));

  // Another process holds the directory.
  FakePlatform locked = StoppedInB();
  // Planted after the stopped run, so the converter itself still got its lock. The recovery is
  // given "/menus" but locks "/menus/", and the failure is tied to that spelling.
  locked.Fail("LockDirectory", "/menus/", kErrorLockedByAnotherProcess);
  // The snapshot comes after the failure is planted and before the recovery, so comparing it at
  // the end shows that a refused lock leaves every file alone.
  const auto before = locked.Snapshot();
  ran = Recover(locked, {"--continue", "/menus"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out,
            CrLfLines({"A conversion is running in this menu directory"}));
  EXPECT_EQ(locked.Snapshot(), before);
}

TEST(RecoverCommand, NotSureWithoutTheBackupExactWithIt) {
  // Stopped right after b.mnu was moved aside: its name is gone.
  FakePlatform platform;
  platform.AddFile("/menus/a.mnu", Legacy('A'));
  platform.AddFile("/menus/b.mnu", Legacy('B'));
  platform.AddDirectory("/backup");
  platform.AddFile("/backup/a.mnu", Legacy('A'));
  platform.AddFile("/backup/b.mnu", Legacy('B'));
  // The converter moves the menu aside first and then creates its name anew. Refusing the create
  // leaves b.oldmnu with no b.mnu beside it.
  platform.Fail("CreateForWriting", "/menus/b.mnu", kErrorAccessDenied);
  ASSERT_EQ(RunConverter(platform), 217);
  const auto stopped = platform.Snapshot();
  ASSERT_EQ(stopped.count("/menus/b.mnu"), 0u);
  // A copy's name does not tell its menu's name for certain: b.mnu and b.x.mnu would both have
  // b.oldmnu as their copy. With b.mnu gone, the recovery can only name the likeliest and stop
  // with status 1.
  Ran ran = Recover(platform, {"--abort", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(
      ran.out,
      CrLfLines({"Not sure of b.oldmnu: no menu here owns it: it is the "
                 "legacy menu the run had just moved aside, and its name is "
                 "gone; b.mnu is the likeliest, but the name may have had "
                 "more dots or other letter case",
                 "Nothing was changed: give the copy of the menu directory "
                 "taken before the run with --backup DIR"}));
  EXPECT_EQ(platform.Snapshot(), stopped);

  // The backup lists b.mnu with the very bytes that b.oldmnu holds, which settles the name, so the
  // same --abort now goes through.
  ran = Recover(platform, {"--abort", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            CrLfLines({"Putting back: a.mnu from a.oldmnu",
                       "Putting back: b.mnu from b.oldmnu",
                       "Done: the menu directory is as it was before the run"}));
  EXPECT_EQ(platform.Contents("/menus/a.mnu"), Legacy('A'));
  EXPECT_EQ(platform.Contents("/menus/b.mnu"), Legacy('B'));
  EXPECT_FALSE(platform.Exists("/menus/a.oldmnu"));
  EXPECT_FALSE(platform.Exists("/menus/b.oldmnu"));

  // A backup that does not fit is named, and nothing is changed.
  platform.AddFile("/menus/x.mnu", Legacy('X'));
  // Replaces the backup's a.mnu, while /menus holds the legacy a.mnu again after the --abort
  // above. With x.mnu there are two misfits, and both must be reported in one run, not just the
  // first.
  platform.AddFile("/backup/a.mnu", Legacy('Z'));
  const auto unfit = platform.Snapshot();
  ran = Recover(platform, {"--continue", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            CrLfLines({"Does not fit the backup: a.mnu: it holds neither the "
                       "backup's legacy menu nor what the run writes for it",
                       "Does not fit the backup: x.mnu: the backup has no "
                       "menu of that name",
                       "Nothing was changed"}));
  EXPECT_EQ(platform.Snapshot(), unfit);
}

// Changes a file of the menu directory at the first flush, which comes
// after the files are read and before the first step: each step looks at
// its files once its line is out, since printing may wait.
class ChangingAtFlush : public FakePlatform {
 public:
  // Takes over the state of a platform on which the converter has already been stopped, so the
  // override only acts during the recovery.
  ChangingAtFlush(FakePlatform fake, std::string path)
      : FakePlatform(std::move(fake)), path_(std::move(path)) {}
  IoError FlushDirectory(const std::string& directory) override {
    // The change is made once, before the real flush. Later flushes pass straight through, so the
    // file is not written over a second time.
    if (!changed_) AddFile(path_, "changed by someone else\r\n");
    changed_ = true;
    return FakePlatform::FlushDirectory(directory);
  }

 private:
  std::string path_;
  bool changed_ = false;
};

TEST(RecoverCommand, AFileChangedSinceItWasReadStopsIt) {
  struct Row {
    const char* changed;
    int status;
    std::vector<std::string> lines;
  };
  // The status tells whether anything was done. A changed b.oldmnu stops the first step, so
  // nothing has changed and the status is 1. A changed c.mnu is found at the third of four steps
  // (put back b.mnu, convert b.mnu, convert c.mnu, delete the copies), so two are done and the
  // status is 217.
  const std::vector<Row> rows = {
      {"/menus/b.oldmnu", 1,
       {"Putting back: b.mnu from b.oldmnu",
        "Changed since it was read: b.oldmnu", "Nothing was changed"}},
      {"/menus/c.mnu", 217,
       {"Putting back: b.mnu from b.oldmnu", "Converting: b.mnu",
        "Converting: c.mnu", "Changed since it was read: c.mnu",
        "Stopped after 2 of 4 steps: mend what the lines above name, then "
        "run menuconvert-recover again",
        "Left to do: convert c.mnu", "Left to do: delete the legacy copies"}},
  };
  for (const Row& row : rows) {
    ChangingAtFlush platform(StoppedInB(), row.changed);
    const std::size_t before = platform.StandardOutput().size();
    std::string err;
    const int status =
        RunRecover(platform, {"--continue", "/menus"}, &err);
    EXPECT_EQ(status, row.status) << row.changed;
    EXPECT_EQ(platform.StandardOutput().substr(before), CrLfLines(row.lines))
        << row.changed;
    // The other program's bytes must survive: the recovery may stop on them but not overwrite
    // them.
    EXPECT_EQ(platform.Contents(row.changed), "changed by someone else\r\n");
  }
}

// A menu that stops the conversion stops --continue just as it stops the
// run; once it is mended in the backup and in its legacy copy alike, the
// next --continue finishes exactly as a clean run of the mended menus.
TEST(RecoverCommand, AMenuThatStopsTheConversionStopsContinueTheSameWay) {
  std::string broken = Legacy('b');
  // Turns the third header line from 3 into x, which the converter cannot read as a number. Five
  // characters replace five, so nothing else in the menu moves.
  broken.replace(broken.find("\r\n3\r\n"), 5, "\r\nx\r\n");
  FakePlatform platform;
  platform.AddDirectory("/backup");
  for (const char* directory : {"/menus/", "/backup/"}) {
    platform.AddFile(directory + std::string("a.mnu"), Legacy('a'));
    platform.AddFile(directory + std::string("b.mnu"), broken);
    platform.AddFile(directory + std::string("c.mnu"), Legacy('c'));
  }
  ASSERT_EQ(RunConverter(platform), 217);
  const std::string run = platform.StandardOutput();
  // The converter's output from b.mnu onward, including its complaint about the menu. The recovery
  // is expected to print exactly the same text when it meets that menu.
  const std::string report = run.substr(run.find("Converting: b.mnu\r\n"));
  const auto stopped = platform.Snapshot();

  Ran ran = Recover(platform, {"--continue", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 217);
  EXPECT_EQ(ran.out, "Putting back: b.mnu from b.oldmnu\r\n" + report +
                         "Stopped after 1 of 4 steps: mend what the lines "
                         "above name, then run menuconvert-recover again\r\n"
                         "Left to do: convert b.mnu\r\n"
                         "Left to do: convert c.mnu\r\n"
                         "Left to do: delete the legacy copies\r\n");
  // The recovery did put b.mnu back, but converting it failed at the same place as before, so the
  // directory ends up just as the first run left it.
  EXPECT_EQ(platform.Snapshot(), stopped);

  // Both must change together, because the recovery compares the menu directory with the backup
  // and refuses when they do not fit.
  platform.AddFile("/backup/b.mnu", Legacy('b'));
  platform.AddFile("/menus/b.oldmnu", Legacy('b'));
  ran = Recover(platform, {"--continue", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  FakePlatform mended;
  mended.AddFile("/menus/a.mnu", Legacy('a'));
  mended.AddFile("/menus/b.mnu", Legacy('b'));
  mended.AddFile("/menus/c.mnu", Legacy('c'));
  ASSERT_EQ(RunConverter(mended), 0);
  // Compared file by file, since this platform also has a /backup directory that the reference
  // does not, and whole snapshots would differ.
  for (const char* name : {"a.mnu", "b.mnu", "c.mnu"}) {
    EXPECT_EQ(platform.Contents(std::string("/menus/") + name),
              mended.Contents(std::string("/menus/") + name))
        << name;
  }
  EXPECT_FALSE(platform.Exists("/menus/a.oldmnu"));
  EXPECT_FALSE(platform.Exists("/menus/b.oldmnu"));
}

// A symbolic link named like a menu is moved aside as the link: put back,
// it is the link again; what it leads to now is no legacy menu, and only
// the backup tells that it was one.
TEST(RecoverCommand, ALinkNamedLikeAMenuComesBackAsTheLink) {
  // Only lays out the files, the link and its target alike in both directories. The stop comes
  // from the failure planted further down.
  const auto stopped_before_the_clean_up = [](FakePlatform& platform) {
    platform.AddDirectory("/backup");
    for (const char* directory : {"/menus/", "/backup/"}) {
      platform.AddSymbolicLink(directory + std::string("alias.mnu"),
                               "main.mnu");
      platform.AddFile(directory + std::string("main.mnu"), Legacy('m'));
    }
  };
  FakePlatform clean;
  // The reference gets the backup directory as well, so that its whole snapshot can be compared
  // with the recovered one at the end.
  stopped_before_the_clean_up(clean);
  ASSERT_EQ(RunConverter(clean), 0);

  FakePlatform platform;
  stopped_before_the_clean_up(platform);
  // Stops the run while alias.oldmnu is still there, before the legacy copies are deleted.
  platform.Fail("FlushDirectory", "/menus/", kErrorDeviceFailure);
  ASSERT_EQ(RunConverter(platform), 217);
  Ran ran = Recover(platform, {"--abort", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.out.find("Not sure of alias.oldmnu: it is a symbolic link "
                         "the run moved aside: what it led to then cannot be "
                         "read now\r\n"),
            std::string::npos)
      << ran.out;
  // A copy taken before the backup is used, so that --abort and --continue both start from the
  // same stopped directory.
  FakePlatform converted = platform;
  ran = Recover(platform, {"--abort", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  bool is_link = false;
  std::string target;
  ASSERT_EQ(platform.ReadSymbolicLink("/menus/alias.mnu", &is_link, &target),
            kNoError);
  EXPECT_TRUE(is_link);
  // The link was made with the relative target main.mnu; the platform reports it joined to the
  // link's own directory.
  EXPECT_EQ(target, "/menus/main.mnu");
  EXPECT_EQ(platform.Contents("/menus/main.mnu"), Legacy('m'));
  EXPECT_FALSE(platform.Exists("/menus/alias.oldmnu"));

  ran = Recover(converted, {"--continue", "--backup", "/backup", "/menus"});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(converted.Snapshot(), clean.Snapshot());
}

TEST(RecoverCommand, RootRefusesADirectoryAnotherUserControls) {
  FakePlatform platform = StoppedInB();
  // Set only after the converter has been stopped, so the refusal comes from the recovery alone.
  // The suggested command repeats the mode and directory given here.
  platform.SetOtherUsersControl({{OtherUsersControl::Who::kOwner,
                                  OtherUsersControl::Over::kMenuDirectory,
                                  1000, "sysop", 1000}});
  const auto before = platform.Snapshot();
  const Ran ran = Recover(platform, {"--continue", "/menus"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            CrLfLines({"Refusing to run as root: user sysop owns the menu "
                       "directory",
                       "Nothing was changed: run it as user sysop instead: "
                       "runuser -u sysop -- menuconvert-recover --continue "
                       "/menus"}));
  EXPECT_EQ(platform.Snapshot(), before);
}

}  // namespace
}  // namespace menuconvert
