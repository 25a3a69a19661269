// The converter from start to end on the in-memory platform: the ways a run
// ends before it touches anything, the order of its platform calls, and how
// file names are printed.
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/failure_report_text.h"
#include "tests/start_up_lines.h"

namespace menuconvert {
namespace {

// The calls of a run other than its console hand-overs.
std::vector<std::string> FileCalls(const FakePlatform& platform) {
  // A log entry is the call's name, a space and its path. Console output has no path, so its entry
  // ends in the space, and the comparison below needs that space to match.
  std::vector<std::string> calls = platform.CallLog();
  calls.erase(std::remove(calls.begin(), calls.end(), "WriteStandardOutput "),
              calls.end());
  return calls;
}

// With no menu to convert the run counts as a success, with status 0 and no closing message.
TEST(Program, EmptyMenuDirectoryPrintsOnlyTheStartUpLines) {
  FakePlatform platform;
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.StandardOutput(), kStartUpLines);
}

// The rename comes before the attempt to read, and it works on a directory too. The directory
// therefore ends up under the .oldmnu name and stays there after the stop.
TEST(Program, DirectoryNamedLikeAMenuStopsWithAccessDenied) {
  FakePlatform platform;
  platform.AddDirectory("/menus/x.mnu");
  EXPECT_EQ(RunConverter(platform), 217);
  EXPECT_EQ(platform.StandardOutput(),
            std::string(kStartUpLines) + "Converting: x.mnu\r\n" +
                FailureReportText("EInOutError : Access denied"));
  EXPECT_TRUE(platform.IsDirectory("/menus/x.oldmnu"));
}

TEST(Program, AnUnknownProgramPathTouchesNothing) {
  // Neither the root nor the working directory stands in for it.
  FakePlatform platform("");
  // Menus and a legacy copy lie in both places a fallback could pick, so converting or renaming
  // there would change the snapshot.
  platform.AddDirectory("/");
  platform.AddFile("/root.mnu", "root");
  platform.AddFile("/root.oldmnu", "old");
  platform.AddFile("here.mnu", "here");
  const auto before = platform.Snapshot();
  EXPECT_EQ(RunConverter(platform), 1);
  EXPECT_EQ(platform.StandardOutput(),
            std::string(kStartUpLines) +
                "Unable to find the directory of this program\r\n");
  EXPECT_EQ(platform.Snapshot(), before);
  // The snapshot would not show a mere look at a directory; the empty call list does, and it also
  // shows that no lock was tried.
  EXPECT_TRUE(FileCalls(platform).empty());
}

TEST(Program, ALockThatCannotBeTakenTouchesNothing) {
  struct Row {
    IoError error;
    int status;
    std::string after_start_up;
  };
  // Only the error for a lock held by another process gets its own message and status 1. The other
  // two errors end as an ordinary input/output failure with status 217.
  const Row rows[] = {
      {kErrorLockedByAnotherProcess, 1,
       "Another conversion is running in this menu directory\r\n"},
      {5, 217, FailureReportText("EInOutError : Access denied")},
      {3, 217, FailureReportText("EInOutError : Invalid filename")},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    platform.AddFile("/menus/main.mnu", "legacy");
    const auto before = platform.Snapshot();
    platform.Fail("LockDirectory", "/menus/", row.error);
    EXPECT_EQ(RunConverter(platform), row.status) << row.error;
    EXPECT_EQ(platform.StandardOutput(), kStartUpLines + row.after_start_up)
        << row.error;
    EXPECT_EQ(platform.Snapshot(), before) << row.error;
    // The lock is the first call on the files, and nothing follows once it fails, not even the
    // listing of the menus.
    EXPECT_EQ(FileCalls(platform),
              std::vector<std::string>{"LockDirectory /menus/"});
  }
}

TEST(Program, RootRefusesADirectoryOrProgramOtherUsersControl) {
  // Each reason a line, in the order the system tells them; the advice names
  // the first owner, or asks for the write access to go.
  using Who = OtherUsersControl::Who;
  using Over = OtherUsersControl::Over;
  struct Row {
    std::vector<OtherUsersControl> others;
    std::string after_start_up;
  };
  // The rows cover each form of the advice. An owner with a name gets runuser; one without a name
  // gets setpriv with the user and group numbers, here 4321 and 77. In the third row the owner
  // comes second in the list and is still the one advised. The last row has no owner, so the
  // advice is chmod.
  const Row rows[] = {
      {{{Who::kOwner, Over::kMenuDirectory, 1001, "bbs", 1001}},
       "Refusing to run as root: user bbs owns the menu directory\r\n"
       "Nothing was converted: run it as user bbs instead: "
       "runuser -u bbs -- ./menuconvert\r\n"},
      {{{Who::kOwner, Over::kMenuDirectory, 4321, "", 77},
        {Who::kEveryUser, Over::kMenuDirectory, 0, "", 77}},
       "Refusing to run as root: user 4321 owns the menu directory\r\n"
       "Refusing to run as root: every user may write to the menu "
       "directory\r\n"
       "Nothing was converted: run it as user 4321 instead: setpriv "
       "--reuid=4321 --regid=77 --clear-groups -- ./menuconvert\r\n"},
      {{{Who::kGroup, Over::kMenuDirectory, 50, "staff", 50},
        {Who::kOwner, Over::kProgramFile, 1001, "bbs", 1001}},
       "Refusing to run as root: group staff may write to the menu "
       "directory\r\n"
       "Refusing to run as root: user bbs owns this program's file\r\n"
       "Nothing was converted: run it as user bbs instead: "
       "runuser -u bbs -- ./menuconvert\r\n"},
      {{{Who::kEveryUser, Over::kProgramFile, 0, "", 0}},
       "Refusing to run as root: every user may write to this program's "
       "file\r\n"
       "Nothing was converted: take the write access of other users away "
       "first (chmod go-w), or run it as a user other than root.\r\n"},
  };
  for (const Row& row : rows) {
    FakePlatform platform;
    platform.AddFile("/menus/main.mnu", "legacy");
    // A leftover legacy copy has a refusal of its own. Its message is missing from the expected
    // output, which shows that the check for other users' control comes first.
    platform.AddFile("/menus/main.oldmnu", "left by a stop");
    const auto before = platform.Snapshot();
    platform.SetOtherUsersControl(row.others);
    EXPECT_EQ(RunConverter(platform), 1);
    EXPECT_EQ(platform.StandardOutput(), kStartUpLines + row.after_start_up);
    EXPECT_EQ(platform.Snapshot(), before);
    // The lock is already held when the check runs, and the refusal comes before any directory is
    // listed.
    EXPECT_EQ(FileCalls(platform),
              (std::vector<std::string>{"LockDirectory /menus/",
                                        "FindOtherUsersControl /menus/"}));
  }
}

// Only the escape byte turns into a question mark; the printable rest of the sequence, [2J, stays.
// The name appears three times, in the reason and twice in the advice, and each place must be
// masked.
TEST(Program, ARefusalShowsANameOfControlBytesMasked) {
  FakePlatform platform;
  platform.SetStandardOutputIsCharacterDevice(true);
  platform.SetOtherUsersControl({{OtherUsersControl::Who::kOwner,
                                  OtherUsersControl::Over::kMenuDirectory, 7,
                                  "ev\x1b[2Jil", 7}});
  EXPECT_EQ(RunConverter(platform), 1);
  EXPECT_EQ(platform.StandardOutput(),
            std::string(kStartUpLines) +
                "Refusing to run as root: user ev?[2Jil owns the menu "
                "directory\r\n"
                "Nothing was converted: run it as user ev?[2Jil instead: "
                "runuser -u ev?[2Jil -- ./menuconvert\r\n");
}

// The order protects the menu's data. Both listings come before any file is opened, and the old
// file is renamed before a new one is created under its name. The legacy copy is removed last,
// after the new file and its directory were flushed, so a stop before then leaves the old bytes in
// place.
TEST(Program, LockCheckConvertFlushHandOverThenCleanUp) {
  FakePlatform platform;
  // The file is empty, so one block read of the legacy copy is enough and the log stays short.
  platform.AddFile("/menus/main.mnu", "");
  EXPECT_EQ(RunConverter(platform), 0);
  EXPECT_EQ(platform.CallLog(),
            (std::vector<std::string>{
                "LockDirectory /menus/",
                "FindOtherUsersControl /menus/",
                "ListEntries /menus/*.mnu",
                "ListEntries /menus/*.oldmnu",
                "OpenForFirstLook /menus/main.mnu",
                "ReadBlock /menus/main.mnu",
                "RenameNoReplace /menus/main.mnu",
                "OpenForReading /menus/main.oldmnu",
                "CreateForWriting /menus/main.mnu",
                "CopyOwnerAndMode /menus/main.mnu",
                "ReadBlock /menus/main.oldmnu",
                "WriteBlock /menus/main.mnu",
                "FlushFile /menus/main.mnu",
                "FlushDirectory /menus/",
                "WriteStandardOutput ",
                "ListEntries /menus/*.oldmnu",
                "SetAttributeBits /menus/main.oldmnu",
                "RemoveFile /menus/main.oldmnu",
            }));
}

// Shows every name in angle brackets, as a system whose names need
// converting for its console would change them.
class BracketingPlatform : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  std::string NameForConsole(std::string_view name) const override {
    return "<" + std::string(name) + ">";
  }
};

TEST(Program, NamesAreShownThroughThePlatformAndMaskedOnAConsole) {
  // The newline in the second name would forge a progress line for b.mnu on a console. The last
  // name holds a byte above 127, which is not a control byte and passes unmasked.
  const std::string names[] = {"\x1b[2J.mnu", "a\nConverting: b.mnu",
                               "del\x7f\t.mnu", "caf\xe9.mnu"};
  const std::string masked[] = {"?[2J.mnu", "a?Converting: b.mnu",
                                "del??.mnu", "caf\xe9.mnu"};
  // Masking depends on the output being a character device. Without one, the same names are
  // expected byte for byte, control bytes included.
  for (const bool console : {false, true}) {
    FakePlatform platform;
    platform.SetStandardOutputIsCharacterDevice(console);
    for (const std::string& name : names) platform.AddFile("/menus/" + name, "");
    // The rename of the last file fails, so that the error message, too, is checked for how it
    // shows a name. That failure makes the status 1, although the other files meet no error.
    platform.Fail("RenameNoReplace", "/menus/" + names[3], 5);
    EXPECT_EQ(RunConverter(platform), 1);
    std::string expected = kStartUpLines;
    // The lines are expected in the order the files were added, not sorted: the name starting with
    // del comes before the one starting with caf.
    for (std::size_t n = 0; n < 4; ++n) {
      expected += "Converting: " + (console ? masked : names)[n] + "\r\n";
    }
    expected += "Unable to rename menu file: " +
                (console ? masked : names)[3] + "\r\n";
    EXPECT_EQ(platform.StandardOutput(), expected) << console;
  }
  {
    FakePlatform platform;
    platform.SetStandardOutputIsCharacterDevice(true);
    // Carriage return and escape are masked one by one, which gives the two question marks. No
    // .mnu file exists here, so the leftover copy alone is enough to end the run with status 1.
    platform.AddFile("/menus/\r\x1b[1A.oldmnu", "");
    EXPECT_EQ(RunConverter(platform), 1);
    EXPECT_EQ(platform.StandardOutput(),
              std::string(kStartUpLines) +
                  "Found a legacy copy of an earlier run: ??[1A.oldmnu\r\n"
                  "Nothing was converted: restore or move the files above "
                  "first.\r\n");
  }
  {
    FakePlatform platform;
    platform.AddFile("/menus/main.mnu", "");
    // The wrapper hands its calls on to the inner platform, so output and files are looked up
    // there.
    BracketingPlatform bracketing(platform);
    EXPECT_EQ(RunConverter(bracketing), 0);
    EXPECT_EQ(platform.StandardOutput(),
              std::string(kStartUpLines) + "Converting: <main.mnu>\r\n");
    // The brackets belong to the display only: the converted menu lies under its real name, and
    // its first 16 bytes are the start of the new format's text.
    EXPECT_EQ(platform.Contents("/menus/main.mnu").substr(0, 16),
              "Menu description");
  }
}

}  // namespace
}  // namespace menuconvert
