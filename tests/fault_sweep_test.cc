// A fault at every platform call of a whole conversion, in turn.
//
// A menu directory, of four legacy menu files (an ordinary one, one of 100
// commands, one of zero length, one with a nonzero Mode) beside a file and a
// folder that are no menus, or of two menus of several blocks alone, is
// converted once without faults, which gives the calls of a clean run. Then
// it is converted anew once for each call and each error that call can give,
// with just that call failing. After each run the exit status, the whole
// standard output and the whole directory must be what an operator is
// promised: the failure stop's report names the failure and nothing follows
// it; every menu converted before the fault is complete; the menu being
// converted is whole in its legacy copy; nothing else changed. A failure
// before the first rename (the lock, a listing) touches nothing (a failed
// look at a menu's first block is passed over), and no legacy copy is
// deleted unless the flush and the console hand-over before the clean-up
// both succeeded. A power cut at every call of runs whose menus share
// legacy copy names leaves each menu its legacy bytes or its converted ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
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

std::string LegacyHeader(int mode) {
  return legacy_menu::Header({"Welcome", "Pick one", "3", "Main menu", "MAIN",
                              "Command", "Main", std::to_string(mode), "1",
                              "10", "11", "0"});
}

std::string LegacyEntry(const std::string& key, const std::string& code,
                        int link, const std::string& data) {
  return legacy_menu::Entry({"(" + key + ") entry", key, "", "Short " + key,
                             code, data, "1", "2", std::to_string(link), "0",
                             "0", "0", "extra 1", "extra 2"});
}

struct LegacyMenu {
  std::string name;
  std::string bytes;
};

// In listing order. Every name differs before its first dot, so each menu
// has a legacy copy of its own.
std::vector<LegacyMenu> FourMenus() {
  std::string hundred = LegacyHeader(0);
  for (int n = 1; n <= 100; ++n) {
    hundred += LegacyEntry("K" + std::to_string(n % 10), "GO", n % 100 + 1,
                           "data line of command " + std::to_string(n) +
                               " that is long enough to fill blocks");
  }
  return {
      {"main.mnu", LegacyHeader(0) + LegacyEntry("M", "GO", 2, "MSGS") +
                       LegacyEntry("F", "GO", 1, "FILES") +
                       LegacyEntry("m", "MS", 0, "more")},
      {"hundred.mnu", hundred},
      {"empty.mnu", ""},
      {"sysop.mnu", LegacyHeader(1) + LegacyEntry("S", "SY", 1, "SYSOP")},
  };
}

// `commands` commands with the keys `first_key`, `first_key` + 1, ..., each
// linked to the next.
std::string LinkedChain(int commands, char first_key) {
  std::string menu = LegacyHeader(0);
  for (int n = 0; n < commands; ++n) {
    menu += LegacyEntry(std::string(1, static_cast<char>(first_key + n)), "G1",
                        n + 1 < commands ? n + 2 : 0,
                        "data " + std::to_string(n + 1));
  }
  return menu;
}

std::vector<LegacyMenu> TwoMenus() {
  return {{"a.mnu", LinkedChain(8, 'A')}, {"b.mnu", LinkedChain(5, 'K')}};
}

// One directory the sweep runs over, and how its output is handed over.
struct Sweep {
  const char* name;
  bool console;
  std::vector<LegacyMenu> menus;
  bool beside_other_entries;  // a file and a folder that are no menus
  // Converted menus at least this long, so that faults land in the middle
  // of a converted file too.
  std::size_t longer_than;
  std::vector<std::string> spanning_several_blocks;
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

FakePlatform MakeMenuDirectory(const Sweep& sweep) {
  FakePlatform platform;
  platform.SetStandardOutputIsCharacterDevice(sweep.console);
  if (sweep.beside_other_entries) {
    platform.AddFile("/menus/readme.txt", "not a menu\r\n");
    platform.AddDirectory("/menus/archive");
  }
  for (const LegacyMenu& menu : sweep.menus) {
    platform.AddFile("/menus/" + menu.name, menu.bytes);
  }
  return platform;
}

std::string LegacyCopyPath(const std::string& name) {
  return "/menus/" + name.substr(0, name.find('.')) + ".oldmnu";
}

// The errors each call is failed with: not found, invalid filename, too many
// open files, access denied, invalid handle, disk full and a read fault, as
// fits the call.
const std::map<std::string, std::vector<IoError>> kErrorsOfCall = {
    {"LockDirectory", {kErrorLockedByAnotherProcess, 3, 5}},
    {"FindOtherUsersControl", {2, 5}},
    {"WriteStandardOutput", {5, 101, 161}},
    {"ListEntries", {2, 3, 5}},
    {"RenameNoReplace", {2, 5}},
    {"SetAttributeBits", {2, 5}},
    {"RemoveFile", {2, 5}},
    {"OpenForFirstLook", {2, 3, 4, 5}},
    {"OpenForReading", {2, 3, 4, 5}},
    {"CreateForWriting", {3, 4, 5, 101}},
    {"CopyOwnerAndMode", {5, 6}},
    {"ReadBlock", {5, 6, 161}},
    {"WriteBlock", {5, 101, 161}},
    {"FlushFile", {5, 101, 162}},
    {"FlushDirectory", {5, 101, 162}},
};

const std::map<IoError, std::string> kReportLineOf = {
    {2, "EInOutError : File not found"},
    {3, "EInOutError : Invalid filename"},
    {4, "EInOutError : Too many open files"},
    {5, "EInOutError : Access denied"},
    {6, "EInOutError : Invalid file handle"},
    {101, "EInOutError : Disk Full"},
    {161, "Exception : Unknown Run-Time error : 161"},
    {162, "Exception : Unknown Run-Time error : 162"},
};

// How the refusal names the error that kept a menu from being looked at.
const std::map<IoError, std::string> kCannotReadReasonOf = {
    {2, "File not found"},      {3, "Invalid filename"},
    {4, "Too many open files"}, {5, "Access denied"},
    {6, "Invalid file handle"}, {161, "I/O error 161"},
};

struct Call {
  std::string name;
  std::string path;
};

Call ParseLogLine(const std::string& line) {
  const std::size_t blank = line.find(' ');
  return {line.substr(0, blank), line.substr(blank + 1)};
}

struct Outcome {
  int status = 0;
  std::string output;
  Tree tree;
};

// What a clean run did, call by call.
struct CleanRun {
  std::vector<Call> calls;
  std::vector<std::size_t> output_blocks;
  Outcome outcome;
  Tree initial_tree;
};

CleanRun RunClean(const Sweep& sweep) {
  CleanRun clean;
  FakePlatform platform = MakeMenuDirectory(sweep);
  clean.initial_tree = platform.Snapshot();
  clean.outcome.status = RunConverter(platform);
  clean.outcome.output = platform.StandardOutput();
  clean.outcome.tree = platform.Snapshot();
  for (const std::string& line : platform.CallLog()) {
    clean.calls.push_back(ParseLogLine(line));
  }
  EXPECT_EQ(platform.CallCount(), static_cast<int>(clean.calls.size()));
  clean.output_blocks = platform.StandardOutputBlocks();
  return clean;
}

// The outcome promised when the clean run's call `index` (from 0) fails with
// `error`, worked out from where that call stands in the clean run.
Outcome Expected(const std::vector<LegacyMenu>& menus, const CleanRun& clean,
                 std::size_t index, IoError error) {
  const Call& failing = clean.calls[index];
  Outcome expected;
  expected.tree = clean.initial_tree;

  // Menus moved aside before the failing call, and the output lines that
  // announced them. The clean-up begins once the directory is flushed.
  std::size_t renamed = 0;
  std::size_t written_blocks = 0;
  std::string announced = kStartUpLines;
  bool cleaning_up = false;
  for (std::size_t n = 0; n < index; ++n) {
    const Call& call = clean.calls[n];
    if (call.name == "FlushDirectory") cleaning_up = true;
    if (call.name == "RenameNoReplace") ++renamed;
    if (call.name == "WriteBlock" && call.path == failing.path) {
      ++written_blocks;
    }
  }
  for (std::size_t m = 0; m < renamed; ++m) {
    announced += "Converting: " + menus[m].name + "\r\n";
  }

  // A menu converted before the fault: complete, and its legacy copy kept
  // since the clean-up never ran.
  const auto complete = [&](std::size_t m) {
    expected.tree["/menus/" + menus[m].name] =
        clean.outcome.tree.at("/menus/" + menus[m].name);
    expected.tree[LegacyCopyPath(menus[m].name)] = menus[m].bytes;
  };
  const auto stop = [&](const std::string& output) {
    expected.status = 217;
    expected.output = output + FailureReportText(kReportLineOf.at(error));
    return expected;
  };

  if (failing.name == "WriteStandardOutput") {
    // Nothing can report a console that fails: the output holds the blocks
    // handed over before, and the walk stops where the line was written, at
    // the latest just before the clean-up.
    std::size_t ordinal = 0;
    for (std::size_t n = 0; n < index; ++n) {
      if (clean.calls[n].name == "WriteStandardOutput") ++ordinal;
    }
    std::size_t length = 0;
    for (std::size_t b = 0; b < ordinal; ++b) length += clean.output_blocks[b];
    expected.status = 217;
    expected.output = clean.outcome.output.substr(0, length);
    for (std::size_t m = 0; m < renamed; ++m) complete(m);
    return expected;
  }

  if (failing.name == "LockDirectory") {
    if (error != kErrorLockedByAnotherProcess) return stop(kStartUpLines);
    expected.status = 1;
    expected.output = std::string(kStartUpLines) +
                      "Another conversion is running in this menu directory\r\n";
    return expected;
  }

  if ((failing.name == "OpenForFirstLook" || failing.name == "ReadBlock") &&
      renamed == 0) {
    // The look at each menu's first block, for a converted menu, before the
    // first rename: a file it cannot read refuses the run, which touches
    // nothing.
    expected.status = 1;
    expected.output = std::string(kStartUpLines) + "Cannot read " +
                      failing.path.substr(std::string("/menus/").size()) +
                      ": " + kCannotReadReasonOf.at(error) + "\r\n" +
                      "Nothing was converted: restore or move the files "
                      "above first.\r\n";
    return expected;
  }

  if (failing.name == "FindOtherUsersControl") return stop(kStartUpLines);

  if (failing.name == "ListEntries" && !cleaning_up) {
    // The menu listing, or the look for legacy copies of an earlier run.
    return stop(kStartUpLines);
  }

  if (failing.name == "ListEntries") {
    // The clean-up's listing: every menu is converted, and every legacy copy
    // is still there.
    for (std::size_t m = 0; m < menus.size(); ++m) complete(m);
    return stop(clean.outcome.output);
  }

  if (cleaning_up ||
      ((failing.name == "SetAttributeBits" || failing.name == "RemoveFile") &&
       clean.initial_tree.count(failing.path) == 0)) {
    // A failed delete in the clean-up, or a failed delete of a legacy copy
    // that is not there anyway, is silent: the run ends as a clean one, less
    // the deletes that did not happen.
    expected = clean.outcome;
    if (failing.name == "RemoveFile" && cleaning_up) {
      for (std::size_t m = 0; m < menus.size(); ++m) {
        if (LegacyCopyPath(menus[m].name) == failing.path) complete(m);
      }
    }
    return expected;
  }

  if (failing.name == "FlushDirectory") {
    // Every menu is converted, and every legacy copy is still there.
    for (std::size_t m = 0; m < menus.size(); ++m) complete(m);
    return stop(announced);
  }

  if (failing.name == "RenameNoReplace") {
    // The menu that cannot be moved aside, and every one after it, stays
    // untouched under its name.
    for (std::size_t m = 0; m < renamed; ++m) complete(m);
    expected.status = 1;
    expected.output = announced + "Converting: " + menus[renamed].name +
                      "\r\nUnable to rename menu file: " +
                      menus[renamed].name + "\r\n";
    return expected;
  }
  for (std::size_t m = 0; m + 1 < renamed; ++m) complete(m);

  // The failure stop, while the last menu moved aside was being converted.
  const LegacyMenu& current = menus[renamed - 1];
  const std::string menu_path = "/menus/" + current.name;
  expected.tree.erase(menu_path);
  expected.tree[LegacyCopyPath(current.name)] = current.bytes;
  if (failing.name == "CopyOwnerAndMode" || failing.name == "ReadBlock") {
    expected.tree[menu_path] = "";
  } else if (failing.name == "WriteBlock") {
    expected.tree[menu_path] =
        clean.outcome.tree.at(menu_path).substr(0, 256 * written_blocks);
    error = 101;
  } else if (failing.name == "FlushFile") {
    expected.tree[menu_path] = clean.outcome.tree.at(menu_path);
  }
  return stop(announced);
}

// The paths whose entries differ, each with both versions, in place of two
// whole directories.
std::string DifferingPaths(const Tree& actual, const Tree& expected) {
  std::string differences;
  Tree every_path = actual;
  every_path.insert(expected.begin(), expected.end());
  for (const auto& entry : every_path) {
    const auto in_actual = actual.find(entry.first);
    const auto in_expected = expected.find(entry.first);
    const std::string is = in_actual == actual.end()
                               ? "<absent>"
                               : ::testing::PrintToString(in_actual->second);
    const std::string should = in_expected == expected.end()
                                   ? "<absent>"
                                   : ::testing::PrintToString(in_expected->second);
    if (is != should) {
      differences += entry.first + "\n  is        " + is +
                     "\n  should be " + should + "\n";
    }
  }
  return differences;
}

class FaultSweep : public testing::TestWithParam<Sweep> {};

TEST_P(FaultSweep, EveryCallFailsInTurn) {
  const Sweep& sweep = GetParam();
  const CleanRun clean = RunClean(sweep);
  // The clean run converts each menu as a run of that menu alone does, and
  // changes nothing else.
  Tree converted = clean.initial_tree;
  std::string announced = kStartUpLines;
  for (const LegacyMenu& menu : sweep.menus) {
    converted["/menus/" + menu.name] = ConvertedAlone(menu.bytes);
    announced += "Converting: " + menu.name + "\r\n";
  }
  ASSERT_EQ(clean.outcome.status, 0);
  ASSERT_EQ(clean.outcome.output, announced);
  ASSERT_TRUE(clean.outcome.tree == converted)
      << DifferingPaths(clean.outcome.tree, converted);
  for (const std::string& name : sweep.spanning_several_blocks) {
    ASSERT_GT(clean.outcome.tree.at("/menus/" + name).size(),
              sweep.longer_than)
        << name;
  }
  // Every call the sweep knows is made, so each one is failed in turn.
  for (const auto& [name, errors] : kErrorsOfCall) {
    bool made = false;
    for (const Call& call : clean.calls) made = made || call.name == name;
    ASSERT_TRUE(made) << name;
  }
  if (!sweep.console) {
    // Redirected output is handed over once, after the flush and before the
    // clean-up.
    std::vector<std::size_t> hand_overs;
    for (std::size_t n = 0; n < clean.calls.size(); ++n) {
      if (clean.calls[n].name == "WriteStandardOutput") hand_overs.push_back(n);
    }
    ASSERT_EQ(hand_overs.size(), 1u);
    const std::size_t at = hand_overs[0];
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 1, clean.calls.size());
    ASSERT_EQ(clean.calls[at - 1].name + " " + clean.calls[at - 1].path,
              "FlushDirectory /menus/");
    ASSERT_EQ(clean.calls[at + 1].name + " " + clean.calls[at + 1].path,
              "ListEntries /menus/*.oldmnu");
  }

  int fault_points = 0;
  for (std::size_t index = 0; index < clean.calls.size(); ++index) {
    const Call& call = clean.calls[index];
    for (const IoError error : kErrorsOfCall.at(call.name)) {
      SCOPED_TRACE("call " + std::to_string(index + 1) + ": " + call.name +
                   " " + call.path + ", error " + std::to_string(error));
      FakePlatform platform = MakeMenuDirectory(sweep);
      platform.FailCall(static_cast<int>(index + 1), error);
      Outcome actual;
      actual.status = RunConverter(platform);
      actual.output = platform.StandardOutput();
      actual.tree = platform.Snapshot();
      const Outcome expected = Expected(sweep.menus, clean, index, error);
      EXPECT_EQ(actual.status, expected.status);
      EXPECT_EQ(actual.output, expected.output);
      EXPECT_TRUE(actual.tree == expected.tree)
          << DifferingPaths(actual.tree, expected.tree);
      ++fault_points;
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::printf("%s: %zu calls, %d fault points\n", sweep.name,
              clean.calls.size(), fault_points);
}

// On a console every line is handed over on its own, so every line is a
// fault point of its own.
INSTANTIATE_TEST_SUITE_P(
    Directories, FaultSweep,
    testing::Values(
        Sweep{"FourMenusWithOutputRedirected", false, FourMenus(), true,
              4 * 256, {"hundred.mnu"}},
        Sweep{"FourMenusOnAConsole", true, FourMenus(), true, 4 * 256,
              {"hundred.mnu"}},
        Sweep{"TwoMenusAloneWithOutputRedirected", false, TwoMenus(), false,
              2 * 256, {"a.mnu", "b.mnu"}}),
    [](const testing::TestParamInfo<Sweep>& sweep_info) {
      return std::string(sweep_info.param.name);
    });

// A power cut at every call in turn, of runs whose menus share legacy copy
// names: moving the second menu of a copy name aside deletes the first
// one's legacy copy long before the run's flush. The disk keeps only what a
// file system must (TreeAfterPowerCut): after any cut, each menu's legacy
// bytes or its whole converted menu are still on it.
class PowerCutSweep : public testing::TestWithParam<Sweep> {};

TEST_P(PowerCutSweep, NoMenuIsLostAtAnyCall) {
  const Sweep& sweep = GetParam();
  const CleanRun clean = RunClean(sweep);
  ASSERT_EQ(clean.outcome.status, 0);
  for (std::size_t index = 0; index < clean.calls.size(); ++index) {
    const Call& call = clean.calls[index];
    SCOPED_TRACE("cut at call " + std::to_string(index + 1) + ": " +
                 call.name + " " + call.path);
    FakePlatform platform = MakeMenuDirectory(sweep);
    platform.CutPowerAt(static_cast<int>(index + 1));
    RunConverter(platform);
    const Tree& disk = platform.TreeAfterPowerCut();
    for (const LegacyMenu& menu : sweep.menus) {
      const auto named = disk.find("/menus/" + menu.name);
      bool kept = named != disk.end() &&
                  named->second == ConvertedAlone(menu.bytes);
      for (const auto& [path, bytes] : disk) kept = kept || bytes == menu.bytes;
      EXPECT_TRUE(kept) << menu.name << " is lost:\n"
                        << DifferingPaths(disk, clean.initial_tree);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SharedLegacyCopies, PowerCutSweep,
    testing::Values(
        Sweep{"TwoOfOneCopyName",
              false,
              {{"a.mnu", LinkedChain(8, 'A')},
               {"a.b.mnu", LinkedChain(5, 'K')},
               {"z.mnu", LinkedChain(3, 'P')}},
              false,
              0,
              {}},
        Sweep{"ThreeOfOneCopyName",
              false,
              {{"m.mnu", LinkedChain(6, 'A')},
               {"m.1.mnu", LinkedChain(4, 'K')},
               {"m.2.mnu", LinkedChain(2, 'P')}},
              false,
              0,
              {}}),
    [](const testing::TestParamInfo<Sweep>& sweep_info) {
      return std::string(sweep_info.param.name);
    });

}  // namespace
}  // namespace menuconvert
