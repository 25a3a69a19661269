// The converter stopped at every call of its run, by a kill (every write up
// to there on the disk) and by a power cut (only what a file system must
// keep), over directories whose menus share legacy copy names, hold the
// same bytes or are empty; then menuconvert-recover, both ways, with and
// without the backup. With the backup it must give exactly the directory
// before the run (--abort) or exactly the clean run's (--continue); without
// it, exactly that, or status 1 and nothing changed. A recovery that is
// itself cut short, then run again, must end the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/fake_platform.h"
#include "recover/recover_command.h"
#include "tests/legacy_menu.h"

namespace menuconvert {
namespace {

using Tree = std::map<std::string, std::string>;

// `commands` commands with the keys `first_key`, `first_key` + 1, ...
std::string LegacyMenu(int commands, char first_key) {
  std::string menu =
      legacy_menu::Header({"Welcome", "Pick one", "3", "Main menu", "MAIN",
                           "Command", "Main", "0", "1", "10", "11", "0"});
  for (int n = 0; n < commands; ++n) {
    const std::string key(1, static_cast<char>(first_key + n));
    menu += legacy_menu::Entry({"(" + key + ") entry", key, "", "Short " + key,
                                "G1", "data " + std::to_string(n + 1), "1", "2",
                                std::to_string(n + 1 < commands ? n + 2 : 0),
                                "0", "0", "0", "extra 1", "extra 2"});
  }
  return menu;
}

std::string WithLfLines(std::string menu) {
  std::string lf;
  for (const char character : menu) {
    if (character != '\r') lf += character;
  }
  return lf;
}

struct Directory {
  const char* name;
  Tree menus;  // bare name to bytes
};

void PrintTo(const Directory& directory, std::ostream* out) {
  *out << directory.name;
}

const Tree& MenusOnly(const Tree& tree, Tree* kept) {
  kept->clear();
  for (const auto& [path, bytes] : tree) {
    if (path.rfind("/menus/", 0) == 0 && path != "/menus/menuconvert") {
      (*kept)[path] = bytes;
    }
  }
  return *kept;
}

FakePlatform FromTree(const Tree& tree, const Tree* backup) {
  FakePlatform platform;
  platform.AddDirectory("/menus");
  for (const auto& [path, bytes] : tree) {
    if (bytes == "<directory>") {
      if (path != "/menus") platform.AddDirectory(path);
    } else {
      platform.AddFile(path, bytes);
    }
  }
  if (backup != nullptr) {
    platform.AddDirectory("/backup");
    for (const auto& [name, bytes] : *backup) {
      platform.AddFile("/backup/" + name, bytes);
    }
  }
  return platform;
}

Tree Prefixed(const Tree& menus) {
  Tree tree;
  for (const auto& [name, bytes] : menus) tree["/menus/" + name] = bytes;
  return tree;
}

struct Ran {
  int status = 0;
  Tree menus;
  std::string output;
};

Ran Recover(const Tree& tree, const Tree* backup, bool abort,
            int cut_at = 0, Tree* killed = nullptr, Tree* cut = nullptr) {
  FakePlatform platform = FromTree(tree, backup);
  if (cut_at > 0) platform.CutPowerAt(cut_at);
  std::vector<std::string> arguments = {abort ? "--abort" : "--continue"};
  if (backup != nullptr) {
    arguments.push_back("--backup");
    arguments.push_back("/backup");
  }
  arguments.push_back("/menus");
  std::string err;
  Ran ran;
  ran.status = RunRecover(platform, arguments, &err);
  EXPECT_EQ(err, "");
  MenusOnly(platform.Snapshot(), &ran.menus);
  ran.output = platform.StandardOutput();
  if (killed != nullptr) MenusOnly(platform.TreeAtCut(), killed);
  if (cut != nullptr) MenusOnly(platform.TreeAfterPowerCut(), cut);
  return ran;
}

class RecoverSweep : public testing::TestWithParam<Directory> {};

TEST_P(RecoverSweep, EndsExactlyOrChangesNothing) {
  const Directory& directory = GetParam();
  const Tree before = Prefixed(directory.menus);
  FakePlatform clean = FromTree(before, nullptr);
  ASSERT_EQ(RunConverter(clean), 0) << clean.StandardOutput();
  Tree converted;
  MenusOnly(clean.Snapshot(), &converted);
  const int calls = clean.CallCount();

  int exact_without_backup = 0;
  for (int at = 1; at <= calls; ++at) {
    FakePlatform stopped = FromTree(before, nullptr);
    stopped.CutPowerAt(at);
    RunConverter(stopped);
    Tree kill_state;
    Tree cut_state;
    MenusOnly(stopped.TreeAtCut(), &kill_state);
    MenusOnly(stopped.TreeAfterPowerCut(), &cut_state);
    for (const Tree* state : {&kill_state, &cut_state}) {
      const char* how = state == &kill_state ? "killed" : "power cut";
      for (const bool abort : {true, false}) {
        SCOPED_TRACE(std::string(how) + " at call " + std::to_string(at) +
                     ": " + stopped.CallLog()[static_cast<std::size_t>(at - 1)] +
                     (abort ? ", --abort" : ", --continue"));
        const Tree& wanted = abort ? before : converted;
        const Ran with = Recover(*state, &directory.menus, abort);
        EXPECT_EQ(with.status, 0) << with.output;
        EXPECT_EQ(with.menus, wanted) << with.output;
        const Ran without = Recover(*state, nullptr, abort);
        if (without.status == 0) {
          EXPECT_EQ(without.menus, wanted) << without.output;
          ++exact_without_backup;
        } else {
          EXPECT_EQ(without.status, 1) << without.output;
          EXPECT_EQ(without.menus, *state) << without.output;
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("%s: %d calls, %d exact without the backup\n", directory.name, calls, exact_without_backup);
  // The sweep also reaches states a recovery finishes without the backup.
  EXPECT_GT(exact_without_backup, 0);
}

// A recovery cut short at each of its own calls, by a kill or a power cut,
// and then run again, ends exactly as one that was never cut short: with
// the backup from every state of the run, and without it from a state it
// finishes alone, where the second run either finishes or, unsure, changes
// nothing.
TEST_P(RecoverSweep, ARecoveryCutShortIsFinishedByTheNext) {
  const Directory& directory = GetParam();
  const Tree before = Prefixed(directory.menus);
  FakePlatform clean = FromTree(before, nullptr);
  ASSERT_EQ(RunConverter(clean), 0);
  Tree converted;
  MenusOnly(clean.Snapshot(), &converted);
  const int calls = clean.CallCount();
  // Every third stop of the run keeps the sweep short; each holds a
  // different point of it.
  int recoveries_cut = 0;
  for (int at = 1; at <= calls; at += 3) {
    FakePlatform stopped = FromTree(before, nullptr);
    stopped.CutPowerAt(at);
    RunConverter(stopped);
    Tree state;
    MenusOnly(stopped.TreeAtCut(), &state);
    for (const bool abort : {true, false}) {
      const Tree& wanted = abort ? before : converted;
      for (const bool backup : {true, false}) {
        const Tree* given = backup ? &directory.menus : nullptr;
        const Ran whole = Recover(state, given, abort);
        if (whole.status != 0) continue;
        for (int own = 1;; ++own) {
          Tree killed;
          Tree cut;
          const Ran first = Recover(state, given, abort, own, &killed, &cut);
          if (killed.empty() && cut.empty()) break;  // never reached
          for (const Tree* left : {&killed, &cut}) {
            SCOPED_TRACE("run stopped at call " + std::to_string(at) +
                         (abort ? ", --abort" : ", --continue") +
                         (backup ? " with" : " without") +
                         " the backup, itself stopped at call " +
                         std::to_string(own) +
                         (left == &killed ? " by a kill" : " by a power cut"));
            const Ran second = Recover(*left, given, abort);
            if (backup || second.status == 0) {
              EXPECT_EQ(second.status, 0) << second.output;
              EXPECT_EQ(second.menus, wanted) << second.output;
            } else {
              EXPECT_EQ(second.status, 1) << second.output;
              EXPECT_EQ(second.menus, *left) << second.output;
            }
            if (::testing::Test::HasFailure()) return;
          }
          (void)first;
          ++recoveries_cut;
        }
      }
    }
  }
  std::printf("%s: %d recoveries cut short\n", directory.name,
              recoveries_cut);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, RecoverSweep,
    testing::Values(
        Directory{"TwoOfOneCopyName",
                  {{"a.mnu", LegacyMenu(8, 'A')},
                   {"a.b.mnu", LegacyMenu(5, 'K')},
                   {"z.mnu", LegacyMenu(3, 'P')}}},
        Directory{"ThreeOfOneCopyName",
                  {{"m.mnu", LegacyMenu(6, 'A')},
                   {"m.1.mnu", LegacyMenu(4, 'K')},
                   {"m.2.mnu", LegacyMenu(2, 'P')}}},
        Directory{"SameBytesUnderOneCopyName",
                  {{"main.mnu", LegacyMenu(4, 'A')},
                   {"main.b.mnu", LegacyMenu(4, 'A')},
                   {"other.mnu", LegacyMenu(3, 'K')}}},
        Directory{"AnLfTwin",
                  {{"main.mnu", LegacyMenu(4, 'A')},
                   {"main.lf.mnu", WithLfLines(LegacyMenu(4, 'A'))}}},
        Directory{"AnEmptyMenuSharingACopyName",
                  {{"e.mnu", ""}, {"e.x.mnu", LegacyMenu(5, 'A')}}}),
    [](const testing::TestParamInfo<Directory>& directory_info) {
      return std::string(directory_info.param.name);
    });

}  // namespace
}  // namespace menuconvert
