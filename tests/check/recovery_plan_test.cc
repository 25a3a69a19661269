// The recovery plan: which legacy copy belongs to which menu, what to do,
// and the script that does it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/walk_refusals.h"
#include "check/check_command.h"
#include "check/directory_preview.h"
#include "check/menu_preview.h"
#include "check/recovery_plan.h"
#include "platform/fake_platform.h"
#include "tests/converted_alone.h"

namespace menuconvert {
namespace {

using State = MenuFileState;

// Converted bytes of the legacy menus A, B and X, as a run writes them.
const std::string kA = "Menu description\r\nA converted";
// The three texts share their first 18 bytes and part at the 19th, the letter after the line
// break. So `kB.substr(0, 20)`, which ends in "B ", begins neither of the other two, while a cut
// of 4 or 8 bytes begins all three and tells nothing about whose it is.
const std::string kB = "Menu description\r\nB converted, longer";
const std::string kX = "Menu description\r\nX converted";

// One directory as a stop may have left it, with the plan expected for it. The rows below are
// filled by position, so a field added or moved here shifts what every row means.
struct PlanCase {
  const char* name;
  bool running;
  // Each entry gives the name, the state, the text the menu now holds and, where it cannot be
  // read, the system's reason. Order counts: the menus before the last one the run wrote count as
  // taken by it too.
  std::vector<RecoveryMenu> menus;  // in the run's order
  // The text beside a copy's name is what the copy converts to, not its legacy bytes, so it can be
  // compared directly with a menu's text.
  std::vector<RecoveryCopy> copies;
  RecoveryAction action;
  std::vector<std::string> steps;  // "copy>menu", or "-copy" for a delete
  // Menus the run converted whose legacy text no readable copy in the directory holds, as when a
  // later menu with the same copy name replaced the copy.
  std::vector<std::string> needs_backup;
  // Menu names formed from a copy's own name where no such menu exists: `MAIN.oldmnu` without a
  // `MAIN.mnu` gives `MAIN.mnu`. It is a guess, since a longer name such as `MAIN.x.mnu` has the
  // same copy name.
  std::vector<std::string> name_unknown;
  // Copies that belong to no menu the run took and whose own menu name is in use, so that a rename
  // would land on another menu.
  std::vector<std::string> copies_left;
  // The files the plan is not sure of; then it has no steps.
  std::vector<std::string> uncertain;
};

// Flattens the steps to strings, so that a row can state them briefly and a mismatch prints
// readably. The order is kept and is part of the comparison.
std::vector<std::string> StepsOf(const RecoveryPlan& plan) {
  std::vector<std::string> steps;
  for (const RecoveryStep& step : plan.steps) {
    // An empty `menu` marks a delete: {"B.oldmnu", ""} gives "-B.oldmnu", while {"a.oldmnu",
    // "a.mnu"} gives "a.oldmnu>a.mnu".
    steps.push_back(step.menu.empty() ? "-" + step.copy
                                      : step.copy + ">" + step.menu);
  }
  return steps;
}

// A copy's name is the menu's name up to its first dot plus `.oldmnu`, so `a.mnu` and `a.x.mnu`
// share `a.oldmnu`. The text decides between them: the copy must convert to what a converted menu
// holds, or to something that begins with what an unfinished one holds. With `a.oldmnu` converting
// to `kX`, `a.x.mnu` holding "Menu des" fits and `a.mnu` holding `kA` does not, so `a.mnu` needs
// the backup.
TEST(RecoveryPlan, PairsEachCopyWithTheMenuTheRunTookLast) {
  // Where every menu present is converted and copies remain, the rows expect kFinish, with one
  // exception: `b.oldmnu` has no `b.mnu` while `a.oldmnu` still stands beside `a.mnu`. There the
  // run may have stopped with a menu moved aside, so it is kPutBack. A legacy or unfinished menu
  // beside a copy gives kPutBack too. An unfinished menu also shows where the run stopped, which
  // makes the pairing of the whole menus before it sure; without one, a matching pair can be in
  // doubt.
  const PlanCase cases[] = {
      {"no legacy copy: nothing to recover", false,
       {{"a.mnu", State::kConverted, kA}}, {}, RecoveryAction::kNone,
       {}, {}, {}, {}, {}},
      {"a conversion running: no plan", true,
       {{"a.mnu", State::kUnfinished, kA.substr(0, 4)}},
       {{"a.oldmnu", kA}}, RecoveryAction::kRunning, {}, {}, {}, {}, {}},
      {"killed in the clean-up: finish it", false,
       {{"a.mnu", State::kConverted, kA}, {"B.MNU", State::kConverted, kB}},
       {{"B.oldmnu", kB}}, RecoveryAction::kFinish, {"-B.oldmnu"}, {}, {},
       {}, {}},
      {"killed in a converted file: put back what the run took", false,
       {{"a.mnu", State::kConverted, kA},
        {"B.MNU", State::kUnfinished, kB.substr(0, 20)},
        {"c.mnu", State::kLegacy, "legacy c"}},
       {{"a.oldmnu", kA}, {"B.oldmnu", kB}}, RecoveryAction::kPutBack,
       {"a.oldmnu>a.mnu", "B.oldmnu>B.MNU"}, {}, {}, {}, {}},
      {"a shared copy name: the later menu's copy replaced the earlier's",
       false,
       {{"a.mnu", State::kConverted, kA},
        {"a.x.mnu", State::kUnfinished, kX.substr(0, 8)}},
       {{"a.oldmnu", kX}}, RecoveryAction::kPutBack, {"a.oldmnu>a.x.mnu"},
       {"a.mnu"}, {}, {}, {}},
      {"a shared copy name the later menu has not reached", false,
       {{"a.mnu", State::kConverted, kA}, {"a.x.mnu", State::kLegacy, "x"},
        {"b.mnu", State::kUnfinished, kB.substr(0, 20)}},
       {{"a.oldmnu", kA}, {"b.oldmnu", kB}}, RecoveryAction::kPutBack,
       {"a.oldmnu>a.mnu", "b.oldmnu>b.mnu"}, {}, {}, {}, {}},
      {"killed between moving a menu aside and creating it", false,
       {{"a.mnu", State::kConverted, kA}, {"c.mnu", State::kLegacy, "c"}},
       {{"a.oldmnu", kA}, {"MAIN.oldmnu", kB}}, RecoveryAction::kPutBack,
       {}, {}, {"MAIN.mnu"}, {}, {"MAIN.oldmnu"}},
      {"the same, the later of a shared copy name: its copy is left", false,
       {{"a.mnu", State::kConverted, kA}, {"b.mnu", State::kLegacy, "b"}},
       {{"a.oldmnu", kX}}, RecoveryAction::kPutBack, {}, {"a.mnu"}, {},
       {"a.oldmnu"}, {"a.oldmnu"}},
      {"all converted but a copy of a menu no longer there", false,
       {{"a.mnu", State::kConverted, kA}},
       {{"a.oldmnu", kA}, {"b.oldmnu", kB}}, RecoveryAction::kPutBack,
       {}, {}, {"b.mnu"}, {}, {"b.oldmnu"}},
      {"a clean-up cut short deleted a copy", false,
       {{"a.mnu", State::kConverted, kA}, {"b.mnu", State::kConverted, kB},
        {"c.mnu", State::kLegacy, "c"}},
       {{"b.oldmnu", kB}}, RecoveryAction::kPutBack, {"b.oldmnu>b.mnu"},
       {"a.mnu"}, {}, {}, {}},
      // Two stops leave each of these; only the backup tells them apart.
      {"the copy converts to the menu: maybe a twin's, moved aside last",
       false, {{"main.mnu", State::kConverted, kA}},
       {{"main.oldmnu", kA}}, RecoveryAction::kFinish, {}, {}, {}, {},
       {"main.mnu"}},
      {"the same between two menus of the run", false,
       {{"a.mnu", State::kConverted, kA}, {"c.mnu", State::kLegacy, "c"}},
       {{"a.oldmnu", kA}}, RecoveryAction::kPutBack, {}, {}, {}, {},
       {"a.mnu"}},
      {"an empty menu: just created, or untouched beside a later one's copy",
       false,
       {{"a.mnu", State::kConverted, kA}, {"b.mnu", State::kEmpty, ""}},
       {{"a.oldmnu", kA}, {"b.oldmnu", ""}}, RecoveryAction::kPutBack,
       {}, {}, {}, {}, {"b.mnu"}},
      {"a shared copy deleted, the later menu not yet moved aside", false,
       {{"a.mnu", State::kConverted, kA}, {"a.b.mnu", State::kLegacy, "b"}},
       {}, RecoveryAction::kPutBack, {}, {"a.mnu"}, {}, {}, {"a.mnu"}},
      {"a later legacy menu of another copy name: nothing to recover", false,
       {{"a.mnu", State::kConverted, kA}, {"b.a.mnu", State::kLegacy, "b"}},
       {}, RecoveryAction::kNone, {}, {}, {}, {}, {}},
      {"a copy beside untouched menus: maybe the operator's own", false,
       {{"a.mnu", State::kLegacy, "a"}}, {{"notes.oldmnu", kB}},
       RecoveryAction::kPutBack, {}, {}, {}, {}, {"notes.oldmnu"}},
      {"stray copies in a converted directory", false,
       {{"a.mnu", State::kConverted, kA}, {"b.mnu", State::kConverted, kB}},
       {{"x.oldmnu", kX}, {"y.oldmnu", kX}}, RecoveryAction::kFinish, {},
       {}, {}, {}, {"x.oldmnu", "y.oldmnu"}},
      {"one stray copy after a clean-up", false,
       {{"a.mnu", State::kConverted, kA}, {"b.mnu", State::kConverted, kB}},
       {{"x.oldmnu", kX}}, RecoveryAction::kFinish, {}, {}, {}, {},
       {"x.oldmnu"}},
      {"a copy no menu owns while a file is being written", false,
       {{"a.mnu", State::kConverted, kA},
        {"b.mnu", State::kUnfinished, kB.substr(0, 20)}},
       {{"a.oldmnu", kA}, {"b.oldmnu", kB}, {"x.oldmnu", kX}},
       RecoveryAction::kPutBack, {}, {}, {}, {}, {"x.oldmnu"}},
      {"a menu that cannot be read", false,
       {{"a.mnu", State::kConverted, kA},
        {"b.mnu", State::kUnknown, "", "permission denied"}},
       {{"a.oldmnu", kA}, {"b.oldmnu", kB}}, RecoveryAction::kPutBack, {},
       {}, {}, {}, {"b.mnu"}},
      {"a copy that cannot be read", false,
       {{"a.mnu", State::kConverted, kA},
        {"b.mnu", State::kUnfinished, kB.substr(0, 20)}},
       {{"a.oldmnu", kA}, {"b.oldmnu", "", "permission denied"}},
       RecoveryAction::kPutBack, {}, {"b.mnu"}, {}, {}, {"b.oldmnu"}},
  };
  for (const PlanCase& row : cases) {
    // A new input for each row, so nothing carries over. The reading callbacks stay unset here
    // because the rows already hold the texts to compare.
    RecoveryInput input;
    input.running = row.running;
    input.menus = row.menus;
    input.copies = row.copies;
    // The identity key makes names differ by letter case, as on a system that tells `B.MNU` from
    // `b.mnu`. Folding is left to the next test.
    input.name_key = [](const std::string& name) { return name; };
    const RecoveryPlan plan = PlanRecovery(input);
    // Compared by name so that a failure prints words. The `std::string` on one side makes it a
    // comparison of contents, not of pointers.
    EXPECT_EQ(RecoveryActionName(plan.action),
              std::string(RecoveryActionName(row.action)))
        << row.name;
    EXPECT_EQ(StepsOf(plan), row.steps) << row.name;
    EXPECT_EQ(plan.needs_backup, row.needs_backup) << row.name;
    EXPECT_EQ(plan.name_unknown, row.name_unknown) << row.name;
    EXPECT_EQ(plan.copies_left, row.copies_left) << row.name;
    // Just the names are compared here, in order; the reasons are checked by the tests further
    // down.
    std::vector<std::string> uncertain;
    for (const RecoveryUncertain& each : plan.uncertain) {
      uncertain.push_back(each.name);
    }
    EXPECT_EQ(uncertain, row.uncertain) << row.name;
  }
}

// Where the system takes names of other letter case for one, a copy pairs
// with its menu by that key, and a copy's own menu name is taken by it
// too. The files are read where the plan compares them, each once.
TEST(RecoveryPlan, PairsByTheKeyTheSystemComparesNamesBy) {
  RecoveryInput input;
  // The texts are left empty on purpose: the plan must get them from the callbacks below, which is
  // what makes the reads countable.
  input.menus = {{"Main.mnu", State::kConverted, ""},
                 {"b.mnu", State::kUnfinished, ""},
                 {"c.mnu", State::kLegacy, ""},
                 {"d.mnu", State::kConverted, ""}};
  // The stems differ from their menus in case, and `B.OLDMNU` in its extension as well, so the key
  // has to cover the whole name and not the stem alone.
  input.copies = {{"MAIN.oldmnu", ""}, {"B.OLDMNU", ""}, {"D.oldmnu", ""}};
  // Folds the ASCII letters alone: "B.OLDMNU" becomes "b.oldmnu", and other bytes stay as they
  // are.
  input.name_key = [](const std::string& name) {
    std::string key = name;
    for (char& character : key) {
      if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    }
    return key;
  };
  // Counts the reads by file name. A file never read has no entry at all, so one needless read of
  // `c.mnu` would add a key and fail the comparison of the maps. The callbacks hold it by
  // reference, so it must outlive every call of PlanRecovery that uses this input.
  std::map<std::string, int> reads;
  input.read_menu = [&](const RecoveryMenu& menu) {
    ++reads[menu.name];
    // `b.mnu` holds the first 20 bytes of what `B.OLDMNU` converts to, as an unfinished menu does;
    // the other menus hold the same whole text as their copies.
    return menu.name == "b.mnu" ? kB.substr(0, 20) : kA;
  };
  input.convert_copy = [&](const RecoveryCopy& copy) {
    ++reads[copy.name];
    return copy.name == "B.OLDMNU" ? kB : kA;
  };
  RecoveryPlan plan = PlanRecovery(input);
  // The steps carry the names as the directory spells them; the folded key serves for comparing
  // and must not leak into a rename.
  EXPECT_EQ(StepsOf(plan),
            (std::vector<std::string>{"MAIN.oldmnu>Main.mnu", "B.OLDMNU>b.mnu",
                                      "D.oldmnu>d.mnu"}));
  EXPECT_TRUE(plan.uncertain.empty());
  // c.mnu was never taken by the run.
  EXPECT_EQ(reads, (std::map<std::string, int>{{"B.OLDMNU", 1},
                                               {"D.oldmnu", 1},
                                               {"MAIN.oldmnu", 1},
                                               {"Main.mnu", 1},
                                               {"b.mnu", 1},
                                               {"d.mnu", 1}}));

  // A copy's own menu name is taken by the key too: C.oldmnu, which no
  // menu the run took owns, is not put onto c.mnu.
  input.menus = {{"Main.mnu", State::kConverted, ""},
                 {"c.mnu", State::kLegacy, ""}};
  // `C.oldmnu` folds to `c.oldmnu`, whose menu name would be `c.mnu`. That one exists and is still
  // legacy, so the rename would overwrite a menu the run never touched.
  input.copies = {{"MAIN.oldmnu", ""}, {"C.oldmnu", ""}};
  // Its menu's name is gone, so no step is sure; putting back the rest
  // still is.
  plan = PlanRecovery(input);
  // `steps` is empty as soon as one file is uncertain, while `put_back` still lists the renames
  // that are sure. A caller that acts on `steps` therefore does nothing by halves.
  EXPECT_TRUE(plan.steps.empty());
  // ASSERT, not EXPECT, because the next line indexes the vector and would read past its end if it
  // were empty.
  ASSERT_EQ(plan.put_back.size(), 1u);
  EXPECT_EQ(plan.put_back[0].copy + ">" + plan.put_back[0].menu,
            "MAIN.oldmnu>Main.mnu");
  // The copy stands in both lists: left, because its menu name is taken, and uncertain, because
  // nothing in the directory tells the name of the menu it came from.
  EXPECT_EQ(plan.copies_left, std::vector<std::string>{"C.oldmnu"});
  ASSERT_EQ(plan.uncertain.size(), 1u);
  EXPECT_EQ(plan.uncertain[0].name, "C.oldmnu");
  EXPECT_EQ(plan.uncertain[0].reason, UncertainReason::kNameGone);
}

// The script's one step is menuconvert-recover, and every name reaches it
// exactly: the script holds no byte a terminal could act on, a name with
// any other byte being built by printf from octal escapes (POSIX) or from
// character numbers (PowerShell). The plan stands in comments, each name
// escaped.
TEST(RecoveryPlan, ScriptsCallTheRecoveryWithEveryByteOfAName) {
  // The plan is built by hand, so the names can hold bytes that test the quoting without
  // PlanRecovery having to pair them.
  RecoveryPlan plan;
  plan.action = RecoveryAction::kPutBack;
  // The names bring an apostrophe, which ends a quoted string in both shells; a line feed, which
  // would end a comment line and leave the rest to run as a command; bytes above 126; and escape
  // and bell, which a terminal acts on.
  plan.steps = {{"it's.oldmnu", "it's.mnu"},
                {"a\nb\xE2\x80\x99.oldmnu", "a\nb\xE2\x80\x99.mnu"},
                {"\x1B]0;%s\\\x07.oldmnu", "c.mnu"}};
  plan.copies_left = {"\x1B[2J.oldmnu"};
  // The directory's name needs quoting as well: it holds a space, an escape byte and an
  // apostrophe. The last argument chooses the shell, false for POSIX sh and true for PowerShell.
  const std::string posix =
      RecoveryScript(plan, "/m e/\x1B[1m'/", "/opt/x y/menuconvert-recover",
                     false);
  // Command substitution drops trailing line feeds, so printf writes a dot after the directory and
  // `${menus%.}` takes it off again; without it, a name ending in a line feed would lose it.
  // `\033` is octal for the escape byte 0x1B, and `'\''` closes the quotes, adds an apostrophe and
  // opens them again. `exec` makes the tool's exit status the script's own, and `--` keeps a
  // directory that begins with a dash from being read as an option.
  EXPECT_EQ(posix,
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /m e/\\x1B[1m'/: put_back\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "# The plan when this script was written:\n"
            "#   rename /m e/\\x1B[1m'/it's.oldmnu to /m e/\\x1B[1m'/it's.mnu\n"
            "#   rename /m e/\\x1B[1m'/a\\x0Ab\\xE2\\x80\\x99.oldmnu to /m "
            "e/\\x1B[1m'/a\\x0Ab\\xE2\\x80\\x99.mnu\n"
            "#   rename /m e/\\x1B[1m'/\\x1B]0;%s\\\\x07.oldmnu to /m "
            "e/\\x1B[1m'/c.mnu\n"
            "#   left for you to name: /m e/\\x1B[1m'/\\x1B[2J.oldmnu\n"
            "menus=$(printf '/m e/\\033[1m'\\''/.'); menus=${menus%.}\n"
            "if [ $# -gt 0 ]; then\n"
            "  exec '/opt/x y/menuconvert-recover' --abort --backup \"$1\" -- "
            "\"$menus\"\n"
            "fi\n"
            "exec '/opt/x y/menuconvert-recover' --abort -- \"$menus\"\n");
  const std::string windows = RecoveryScript(
      plan, "C:\\M \xE2\x80\x99[1]\\", "C:\\P\\menuconvert-recover.exe",
      true);
  // The three bytes at the start are the UTF-8 byte order mark. PowerShell takes U+2019 for a
  // closing single quote, hence `[char]0x2019` joined in from outside the literals. The directory
  // loses its last backslash, since one standing before a closing double quote on a Windows
  // command line would escape that quote. `$Backup` is trimmed for the same reason, but not at 3
  // characters or fewer, so that `C:\` stays the root of the drive.
  EXPECT_EQ(windows,
            "\xEF\xBB\xBF# menuconvert-check recovery of C:\\M "
            "\\xE2\\x80\\x99[1]\\: put_back\n"
            "# Run it as: powershell -File SCRIPT [BACKUP], BACKUP the copy "
            "of the menu\n"
            "# directory taken before the run.\n"
            "param([string]$Backup = '')\n"
            "$ErrorActionPreference = 'Stop'\n"
            "# The plan when this script was written:\n"
            "#   rename C:\\M \\xE2\\x80\\x99[1]\\it's.oldmnu to C:\\M "
            "\\xE2\\x80\\x99[1]\\it's.mnu\n"
            "#   rename C:\\M \\xE2\\x80\\x99[1]\\a\\x0Ab\\xE2\\x80\\x99.oldmn"
            "u to C:\\M \\xE2\\x80\\x99[1]\\a\\x0Ab\\xE2\\x80\\x99.mnu\n"
            "#   rename C:\\M \\xE2\\x80\\x99[1]\\\\x1B]0;%s\\\\x07.oldmnu to "
            "C:\\M \\xE2\\x80\\x99[1]\\c.mnu\n"
            "#   left for you to name: C:\\M \\xE2\\x80\\x99[1]\\\\x1B[2J.oldm"
            "nu\n"
            "$recover = 'C:\\P\\menuconvert-recover.exe'\n"
            "$menus = ('C:\\M ' + [string][char]0x2019 + '[1]')\n"
            "if ($Backup.Length -gt 3) { $Backup = $Backup.TrimEnd('\\') }\n"
            "if ($Backup) { & $recover '--abort' '--backup' $Backup $menus } "
            "else { & $recover '--abort' $menus }\n"
            "exit $LASTEXITCODE\n");
  for (const std::string& script : {posix, windows}) {
    // Starts after the first line, which in the PowerShell script opens with the byte order mark,
    // three bytes above 126. The exact comparisons above cover that line.
    for (std::size_t at = script.find('\n') + 1; at < script.size(); ++at) {
      const auto byte = static_cast<unsigned char>(script[at]);
      // Printable ASCII is 32 (space) to 126 (tilde); a tab, a carriage return or 127 fails too.
      // The offset is printed because the byte itself may not show.
      EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte <= 126)) << at;
    }
  }
  // Where only the backup settles it, the script without one fails.
  plan.needs_backup = {"x\nrm -rf.mnu"};
  // The line feed in `x\nrm -rf.mnu` must come out as `\x0A`, or "rm -rf.mnu" would stand on a
  // line of its own and run. The renames stay listed, yet without an argument the script prints
  // the reason to standard error and ends with 1. The message is an argument to printf's `%s`,
  // never its format, so a percent sign in a name has no effect. A directory of plain characters
  // is quoted in place, without the `menus` variable.
  EXPECT_EQ(RecoveryScript(plan, "/m/", "/p/menuconvert-recover", false),
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /m/: put_back\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "# The plan when this script was written:\n"
            "#   rename /m/it's.oldmnu to /m/it's.mnu\n"
            "#   rename /m/a\\x0Ab\\xE2\\x80\\x99.oldmnu to "
            "/m/a\\x0Ab\\xE2\\x80\\x99.mnu\n"
            "#   rename /m/\\x1B]0;%s\\\\x07.oldmnu to /m/c.mnu\n"
            "#   left for you to name: /m/\\x1B[2J.oldmnu\n"
            "#   only the backup holds the legacy menu of /m/x\\x0Arm -rf.mnu\n"
            "if [ $# -gt 0 ]; then\n"
            "  exec '/p/menuconvert-recover' --abort --backup \"$1\" -- '/m/'\n"
            "fi\n"
            "printf '%s\\n"
            "' 'only the backup holds the legacy menu of x\\x0Arm -rf.mnu in "
            "/m/: nothing was changed; the backup settles it: give it as the "
            "first argument' >&2\n"
            "exit 1\n");
  // A fresh plan drops the steps, the copy left and the backup need set above; any of them would
  // add lines to this script.
  plan = RecoveryPlan{};
  plan.action = RecoveryAction::kFinish;
  plan.steps = {{"a.oldmnu", ""}};
  // kFinish calls the tool with `--continue` where kPutBack uses `--abort`, and a step with no
  // menu reads as a delete.
  EXPECT_EQ(RecoveryScript(plan, "/m/", "/p/menuconvert-recover", false),
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /m/: finish\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "# The plan when this script was written:\n"
            "#   delete /m/a.oldmnu\n"
            "if [ $# -gt 0 ]; then\n"
            "  exec '/p/menuconvert-recover' --continue --backup \"$1\" -- "
            "'/m/'\n"
            "fi\n"
            "exec '/p/menuconvert-recover' --continue -- '/m/'\n");
  plan.action = RecoveryAction::kRunning;
  plan.steps.clear();
  // A running conversion gives no plan comment, no backup branch and no call of the tool: even
  // with an argument the script refuses. The escape byte in the directory is spelled out in the
  // message as well, since that goes to a terminal.
  EXPECT_EQ(RecoveryScript(plan, "/m\x1B/", "/p/menuconvert-recover", false),
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /m\\x1B/: running\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "printf '%s\\n"
            "' 'a conversion is running in /m\\x1B/' >&2\n"
            "exit 1\n");
}

// A legacy menu of one command with a text of `text` letters and data of
// `data` letters.
std::string LegacyMenu(std::size_t text, std::size_t data) {
  // The two lengths let a caller steer the size of the converted file: one test below needs it
  // above 256 bytes, another needs an exact multiple of 256. The line "(A)" opens the command;
  // another one can be appended after the last blank lines.
  return "Top\r\nSecond\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n0\r\n0\r\n"
         "0\r\n0\r\n0\r\n(A)\r\nA\r\n\r\n" +
         std::string(text, 't') + "\r\nGO\r\n" + std::string(data, 'd') +
         "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n";
}

// A run stopped inside b.mnu, after a.mnu and a.x.mnu (sharing a.oldmnu)
// were converted: the preview reads the directory as it is and prints the
// plan, and the script names every file by its full path.
TEST(RecoveryPlan, PreviewOfADirectoryAStopLeft) {
  const std::string legacy_a = "A\r\n\r\n0\r\nTitle\r\n";
  // It differs from `legacy_a` in its first line, so the two convert to different bytes. If they
  // were alike, `a.oldmnu` would fit `a.mnu` just as well as `a.x.mnu`.
  const std::string legacy_x = "X\r\n\r\n0\r\nTitle\r\n";
  const std::string legacy_b = LegacyMenu(79, 79);
  // A separate platform to convert on, so that the one under test starts with the exact files a
  // stop leaves.
  FakePlatform legacy;
  legacy.AddFile("a.mnu", legacy_a);
  legacy.AddFile("x.mnu", legacy_x);
  legacy.AddFile("b.mnu", legacy_b);
  const std::string converted_a = PreviewMenuFile(legacy, "a.mnu").converted;
  const std::string converted_x = PreviewMenuFile(legacy, "x.mnu").converted;
  const std::string converted_b = PreviewMenuFile(legacy, "b.mnu").converted;
  ASSERT_FALSE(converted_a.empty());
  // The cut below takes 256 bytes. Were the converted menu no longer than that, `b.mnu` would be
  // whole and the scene a different one.
  ASSERT_GT(converted_b.size(), 256u);

  FakePlatform platform;
  platform.AddDirectory("/menus");
  platform.AddFile("/menus/a.mnu", converted_a);
  platform.AddFile("/menus/a.x.mnu", converted_x);
  platform.AddFile("/menus/b.mnu", converted_b.substr(0, 256));
  // A menu the run had not reached: it has no copy and must appear in no step.
  platform.AddFile("/menus/c.mnu", legacy_b);
  // Holds the legacy text of `a.x.mnu`, because that menu was moved aside after `a.mnu` and
  // replaced its copy. The legacy `a.mnu` is therefore nowhere in the directory.
  platform.AddFile("/menus/a.oldmnu", legacy_x);
  platform.AddFile("/menus/b.oldmnu", legacy_b);
  // Taken before the first preview and compared after the last, to show that no output form
  // writes, renames or deletes anything.
  const auto before = platform.Snapshot();
  std::string out;
  std::string err;
  RunCheck(platform, {"-q", "/menus"}, &out, &err);
  EXPECT_NE(out.find("recovery: put every legacy menu back:\n"
                     "  rename a.oldmnu to a.x.mnu\n"
                     "  rename b.oldmnu to b.mnu\n"
                     "  only the backup holds the legacy menu of a.mnu\n"),
            std::string::npos)
      << out;
  // The whole of `out` is compared next, so it must not hold the text of the run before.
  out.clear();
  // The return value says nothing of the recovery's need: it is kConvertsWhole, though the script
  // printed ends with 1 when run without a backup.
  EXPECT_EQ(RunCheck(platform, {"--recovery-script", "/menus"}, &out, &err),
            kConvertsWhole);
  EXPECT_EQ(out,
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /menus/: put_back\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "# The plan when this script was written:\n"
            "#   rename /menus/a.oldmnu to /menus/a.x.mnu\n"
            "#   rename /menus/b.oldmnu to /menus/b.mnu\n"
            "#   only the backup holds the legacy menu of /menus/a.mnu\n"
            "if [ $# -gt 0 ]; then\n"
            "  exec '/menus/menuconvert-recover' --abort --backup \"$1\" -- "
            "'/menus/'\n"
            "fi\n"
            "printf '%s\\n"
            "' 'only the backup holds the legacy menu of a.mnu in /menus/: "
            "nothing was changed; the backup settles it: give it as the first "
            "argument' >&2\n"
            "exit 1\n");
  out.clear();
  RunCheck(platform, {"--format=json", "/menus"}, &out, &err);
  // The two ways out differ here. Putting back needs the legacy `a.mnu`, which is in the backup
  // alone, so `abort` reports "needs_backup"; going on does not need it, since `a.mnu` is already
  // converted, so `continue` reports "acts".
  EXPECT_NE(out.find("\"recovery\": {\"action\": \"put_back\", \"steps\": "
                     "[{\"rename\": [\"a.oldmnu\", \"a.x.mnu\"]}, "
                     "{\"rename\": [\"b.oldmnu\", \"b.mnu\"]}], "
                     "\"needs_backup\": [\"a.mnu\"], \"name_unknown\": [], "
                     "\"copies_left\": [], \"uncertain\": [], \"recover\": "
                     "{\"abort\": {\"does\": \"needs_backup\", \"not_sure\": "
                     "[], \"only_in_backup\": [\"a.mnu\"]}, \"continue\": "
                     "{\"does\": \"acts\", \"not_sure\": [], "
                     "\"only_in_backup\": []}}}"),
            std::string::npos)
      << out;
  // `err` is never cleared, so this covers all three runs above.
  EXPECT_EQ(err, "");
  EXPECT_EQ(platform.Snapshot(), before);

  // While another run holds the directory, there is no plan.
  platform.Fail("ProbeDirectoryLock", "/menus/", kErrorLockedByAnotherProcess);
  EXPECT_EQ(PreviewMenuDirectory(platform, "/menus", NameForm::Verbatim())
                .recovery.action,
            RecoveryAction::kRunning);
  // Set again for the RunCheck below, which probes the lock itself.
  platform.Fail("ProbeDirectoryLock", "/menus/", kErrorLockedByAnotherProcess);
  out.clear();
  EXPECT_EQ(RunCheck(platform, {"--recovery-script", "/menus"}, &out, &err),
            kWouldStop);
  EXPECT_EQ(out,
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /menus/: running\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "printf '%s\\n"
            "' 'a conversion is running in /menus/' >&2\n"
            "exit 1\n");
  // A recovery script is for a directory, so naming a single menu is refused; the next call is
  // refused for asking for a script and JSON together. Both return kCannotRead.
  EXPECT_EQ(RunCheck(platform, {"--recovery-script", "/menus/c.mnu"}, &out,
                     &err),
            kCannotRead);
  EXPECT_EQ(RunCheck(platform, {"--recovery-script", "--format=json",
                                "/menus"}, &out, &err),
            kCannotRead);
}

// Where two stops leave the same directory, the preview names the file
// and why, gives no step, and its script takes none and fails.
TEST(RecoveryPlan, AnUnsurePlanTakesNoStep) {
  const std::string legacy_x = "X\r\n\r\n0\r\nTitle\r\n";
  FakePlatform platform;
  platform.AddDirectory("/menus");
  // The run took x.mnu and then e.x.mnu, and stopped before creating it;
  // or e.mnu was an untouched empty menu all along.
  platform.AddFile("/menus/e.mnu", "");
  // The name `e.oldmnu` fits `e.mnu` and any `e.` name alike, and an empty menu has no text to
  // compare with the copy, so neither reading can be ruled out.
  platform.AddFile("/menus/e.oldmnu", legacy_x);
  const auto before = platform.Snapshot();
  std::string out;
  std::string err;
  EXPECT_EQ(RunCheck(platform, {"-q", "/menus"}, &out, &err), kWouldStop);
  // Kept in one string because the text output and the JSON must give the same reason word for
  // word.
  const std::string reason =
      "it is empty: either the run had just created it, its legacy menu in "
      "e.oldmnu, or it is an untouched empty menu, the copy then holding "
      "another menu's";
  // The text sought runs on to "run: ", so it also fails if anything comes between the recovery
  // lines and the part after them. Neither `--abort` nor `--continue` may act here without the
  // backup.
  EXPECT_NE(out.find("recovery: not sure of e.mnu: " + reason +
                     "; the backup settles it\n"
                     "recovery: no step is given while a file is unsure; "
                     "compare these with the backup:\n"
                     "recovery: menuconvert-recover --abort changes nothing "
                     "without --backup and ends with 1\n"
                     "recovery: menuconvert-recover --continue changes "
                     "nothing without --backup and ends with 1\nrun: "),
            std::string::npos)
      << out;
  out.clear();
  EXPECT_EQ(RunCheck(platform, {"--recovery-script", "/menus"}, &out, &err),
            kDropsContent);
  // The uncertain file stands in the plan comment in place of steps. With a backup as its argument
  // the script still calls the tool, as the backup can settle the question.
  EXPECT_EQ(out,
            "#!/bin/sh\n"
            "# menuconvert-check recovery of /menus/: put_back\n"
            "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the menu "
            "directory taken\n"
            "# before the run.\n"
            "set -e\n"
            "# The plan when this script was written:\n"
            "#   not sure of /menus/e.mnu: it is empty: either the run had "
            "just created it, its legacy menu in e.oldmnu, or it is an "
            "untouched empty menu, the copy then holding another menu's\n"
            "if [ $# -gt 0 ]; then\n"
            "  exec '/menus/menuconvert-recover' --abort --backup \"$1\" -- "
            "'/menus/'\n"
            "fi\n"
            "printf '%s\\n"
            "' 'not sure of e.mnu in /menus/: nothing was changed; the backup "
            "settles it: give it as the first argument' >&2\n"
            "exit 1\n");
  out.clear();
  RunCheck(platform, {"--format=json", "/menus"}, &out, &err);
  EXPECT_NE(out.find("\"recovery\": {\"action\": \"put_back\", \"steps\": "
                     "[], \"needs_backup\": [], \"name_unknown\": [], "
                     "\"copies_left\": [], \"uncertain\": [{\"name\": "
                     "\"e.mnu\", \"reason\": \"" + reason + "\"}], "
                     "\"recover\": {\"abort\": {\"does\": \"needs_backup\", "
                     "\"not_sure\": [\"e.mnu\"], \"only_in_backup\": []}, "
                     "\"continue\": {\"does\": \"needs_backup\", "
                     "\"not_sure\": [\"e.mnu\"], \"only_in_backup\": []}}}"),
            std::string::npos)
      << out;
  EXPECT_EQ(err, "");
  EXPECT_EQ(platform.Snapshot(), before);

  // PowerShell: the same, ended by a throw.
  const DirectoryPreview unsure =
      PreviewMenuDirectory(platform, "/menus", NameForm::Verbatim());
  // The plan was made from `/menus`, yet the script names `C:\menus\`: a plan holds file names
  // alone, and RecoveryScript puts the directory before them. Once the throw is passed `$Backup`
  // is set, so the one call left has `--backup` in it.
  EXPECT_EQ(RecoveryScript(unsure.recovery, "C:\\menus\\",
                           "C:\\P\\menuconvert-recover.exe", true),
            "\xEF\xBB\xBF# menuconvert-check recovery of C:\\menus\\: "
            "put_back\n"
            "# Run it as: powershell -File SCRIPT [BACKUP], BACKUP the copy "
            "of the menu\n"
            "# directory taken before the run.\n"
            "param([string]$Backup = '')\n"
            "$ErrorActionPreference = 'Stop'\n"
            "# The plan when this script was written:\n"
            "#   not sure of C:\\menus\\e.mnu: it is empty: either the run "
            "had just created it, its legacy menu in e.oldmnu, or it is an "
            "untouched empty menu, the copy then holding another menu's\n"
            "$recover = 'C:\\P\\menuconvert-recover.exe'\n"
            "$menus = 'C:\\menus'\n"
            "if ($Backup.Length -gt 3) { $Backup = $Backup.TrimEnd('\\') }\n"
            "if (-not $Backup) { throw 'not sure of e.mnu in C:\\menus\\: "
            "nothing was changed; the backup settles it: give it as the first "
            "argument' }\n"
            "& $recover '--abort' '--backup' $Backup $menus\n"
            "exit $LASTEXITCODE\n");

  // A menu that cannot be read is unknown, with the system's reason.
  platform.AddFile("/menus/f.mnu", "F");
  // Opening the file fails while the directory still lists it, so the menu must be reported and
  // not passed over.
  platform.Fail("OpenForSharedReading", "/menus/f.mnu", kErrorAccessDenied);
  const DirectoryPreview preview =
      PreviewMenuDirectory(platform, "/menus", NameForm::Verbatim());
  ASSERT_EQ(preview.recovery.uncertain.size(), 2u);
  // The menu that cannot be read is expected first, though `e.mnu` comes before it by name.
  EXPECT_EQ(preview.recovery.uncertain[0].name, "f.mnu");
  // The second argument turns a file name into the form to print; here it returns the name
  // unchanged.
  EXPECT_EQ(UncertainText(preview.recovery.uncertain[0],
                          [](const std::string& name) { return name; }),
            "it cannot be read (" + UnreadableReason(kErrorAccessDenied) +
                ")");
}

// A whole converted menu whose length is a whole number of blocks reads as
// unfinished; the directory tells which it is.
TEST(RecoveryPlan, AWholeMenuOfWholeBlocksIsConvertedWhereTheDirectoryShowsIt) {
  std::string legacy;
  std::string whole;
  bool found = false;
  // Tries up to 80 times 80 pairs of lengths and stops at the first that fits. Both loops test
  // `found`, so `legacy` and `whole` keep the pair that matched.
  for (std::size_t text = 0; text <= 79 && !found; ++text) {
    for (std::size_t data = 0; data <= 79 && !found; ++data) {
      legacy = LegacyMenu(text, data);
      whole = ConvertedAlone(legacy);
      // A size such as 512 passes and 513 does not. A file that ends on a block's edge looks the
      // same as one cut off there.
      found = whole.size() % 256 == 0;
    }
  }
  // Without a match the two strings would hold the last pair tried, and the rows below would test
  // an ordinary menu.
  ASSERT_TRUE(found);
  // The same menu with one more item after it: `whole` is a beginning of
  // what this one converts to.
  const std::string longer_legacy =
      legacy +
      "(B)\r\nB\r\n\r\nB\r\nGO\r\nY\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n";
  // A result of 0 means the longer menu's conversion begins with all of `whole`. The third row
  // rests on this: `m.mnu` must be a true beginning of what its copy converts to.
  ASSERT_EQ(ConvertedAlone(longer_legacy).compare(0, whole.size(), whole),
            0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    MenuFileState state;
    RecoveryAction action;
  };
  // `m.mnu` has the same bytes in all three rows; the copy beside it, or its absence, is all that
  // changes the state and the action.
  const Case cases[] = {
      {"no copy: a run wrote it whole", {{"m.mnu", whole}},
       MenuFileState::kConverted, RecoveryAction::kNone},
      {"its copy converts to exactly these bytes",
       {{"m.mnu", whole}, {"m.oldmnu", legacy}}, MenuFileState::kConverted,
       RecoveryAction::kFinish},
      {"its copy converts to more: cut short",
       {{"m.mnu", whole}, {"m.oldmnu", longer_legacy}},
       MenuFileState::kUnfinished, RecoveryAction::kPutBack},
  };
  for (const Case& row : cases) {
    // Names the row in each failure below, as the checks themselves do not print it.
    SCOPED_TRACE(row.name);
    // A new platform for each row, or the `m.oldmnu` of one row would still stand in the next.
    FakePlatform platform;
    for (const auto& [name, bytes] : row.files) {
      platform.AddFile("/menus/" + name, bytes);
    }
    const DirectoryPreview preview =
        PreviewMenuDirectory(platform, "/menus", NameForm::Verbatim());
    // One file is expected even where `m.oldmnu` is present: the copy counts as evidence for its
    // menu and not as a menu to preview.
    ASSERT_EQ(preview.files.size(), 1u);
    EXPECT_EQ(preview.files[0].state, row.state);
    // The finding shown to the user must agree with the state; `at(0)` throws if there is none,
    // which fails the test instead of reading past the end.
    EXPECT_EQ(preview.files[0].findings.at(0).kind,
              row.state == MenuFileState::kConverted ? "already_converted"
                                                     : "unfinished_menu");
    EXPECT_EQ(preview.recovery.action, row.action);
  }
}

}  // namespace
}  // namespace menuconvert
