// What the item assembly and the writer report of the legacy content they
// leave out, told in the order a whole conversion tells it: the preview
// takes every such loss from these reports alone.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/menu_directory.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "platform/fake_platform.h"
#include "tests/legacy_menu.h"

namespace menuconvert {
namespace {

const char kLegacyCopyPath[] = "/menus/menu.oldmnu";
const char kMenuPath[] = "/menus/menu.mnu";

// Writes down the reports of losses, and when the record is done and the
// header laid out; every other report passes unwritten.
class LossRecorder : public WalkObserver {
 public:
  std::vector<std::string> told;

  void OnField(const FieldRead&) override {}
  void OnDataEnd(LineNumber, std::uint64_t) override {}
  void OnJoined(int, int) override {}
  void OnCollected(int command, int) override {
    told.push_back("collected " + std::to_string(command));
  }
  void OnCaseTwin(int, int) override {}
  void OnTextCompletion(int, int) override {}
  void OnLinkLost(int command, int link, LinkLoss why) override {
    const char* const reason = why == LinkLoss::kPastLastCommand ? "past last"
                               : why == LinkLoss::kNoItem        ? "no item"
                                                                 : "not first";
    told.push_back("link " + std::to_string(link) + " of " +
                   std::to_string(command) + " lost: " + reason);
  }
  void OnAssembled(const ConversionRecord&) override {
    told.push_back("assembled");
  }
  void OnHeaderFieldDropped(int field, std::string_view text,
                            HeaderDrop why) override {
    told.push_back("header field " + std::to_string(field + 1) + " \"" +
                   std::string(text) + "\" " +
                   (why == HeaderDrop::kNeverWritten ? "never written"
                                                     : "dropped by mode"));
  }
  void OnHeaderWritten() override { told.push_back("header written"); }
  void OnMenuFile(const std::string&, const std::string&) override {}
  void OnWalkEnd(WalkOutcome) override {}
  void OnStop(const IoFailure&) override {}
};

// One legacy command: its key, its code and its four links.
struct Command {
  const char* key;
  const char* code;
  int links[kLinkCount];
};

std::string LegacyMenu(int mode, const std::vector<Command>& commands) {
  std::vector<legacy_menu::Lines> entries;
  for (const Command& command : commands) {
    legacy_menu::Lines entry = {"Text",       command.key, "",  "Short",
                                command.code, "DATA",      "0", "0"};
    for (int link : command.links) entry.push_back(std::to_string(link));
    entry.insert(entry.end(), {"", ""});
    entries.push_back(entry);
  }
  return legacy_menu::File({"Top", "Second", "0", "Title", "MAIN", "Prompt",
                            "Name", std::to_string(mode), "0", "0", "0", "0"},
                           entries);
}

struct ReportCase {
  const char* name;
  int mode;
  std::vector<Command> commands;
  std::vector<std::string> told;
};

void PrintTo(const ReportCase& report_case, std::ostream* out) {
  *out << report_case.name;
}

class DropReports : public testing::TestWithParam<ReportCase> {};

TEST_P(DropReports, TellWhatTheConversionLeavesOut) {
  FakePlatform platform;
  platform.AddFile(kLegacyCopyPath,
                   LegacyMenu(GetParam().mode, GetParam().commands));
  LossRecorder recorder;
  auto record = std::make_unique<ConversionRecord>();
  LineReader reader(platform);
  LineWriter writer(platform);
  ConvertMenuFile(platform, reader, writer, *record, kLegacyCopyPath,
                  kMenuPath, &recorder);
  EXPECT_EQ(recorder.told, GetParam().told);
}

const char kFieldFive[] = "header field 5 \"MAIN\" never written";
const char kWritten[] = "header written";

INSTANTIATE_TEST_SUITE_P(
    Conversion, DropReports,
    testing::Values(
        ReportCase{"ModeZeroKeepsTheTopTexts",
                   0,
                   {{"A", "GO", {1, 0, 0, 0}}},
                   {"collected 1", "assembled", kFieldFive, kWritten}},
        ReportCase{"NonzeroModeDropsTheTopTexts",
                   2,
                   {{"A", "GO", {0, 0, 0, 0}}},
                   {"collected 1", "assembled", kFieldFive,
                    "header field 1 \"Top\" dropped by mode",
                    "header field 2 \"Second\" dropped by mode", kWritten}},
        ReportCase{"OnlyTwoCharacterCodesAreCollected",
                   0,
                   {{"A", "", {0, 0, 0, 0}},
                    {"A", "G", {0, 0, 0, 0}},
                    {"A", "GO", {0, 0, 0, 0}}},
                   {"collected 3", "assembled", kFieldFive, kWritten}},
        ReportCase{"FirstCommandLinksThatLeadNowhere",
                   0,
                   // Link 1 to a case twin, link 2 past the last command,
                   // link 3 kept, link 4 none.
                   {{"A", "GO", {3, 4, 2, 0}},
                    {"B", "GO", {0, 0, 0, 0}},
                    {"a", "GO", {0, 0, 0, 0}}},
                   {"collected 1", "collected 2",
                    "link 1 of 1 lost: no item", "link 2 of 1 lost: past last",
                    "assembled", kFieldFive, kWritten}},
        ReportCase{"LaterCommandLinksLostWhereTheyDiffer",
                   0,
                   // Command 2 agrees with the item on link 1, and its
                   // link 4, past the last, leads nowhere as the item's
                   // does. Command 3's link 2 leads where the item's does
                   // not, and its link 3, past the last, loses to the
                   // item's.
                   {{"A", "GO", {4, 0, 4, 0}},
                    {"A", "DF", {4, 0, 0, 9}},
                    {"A", "DF", {0, 4, 9, 0}},
                    {"B", "GO", {0, 0, 0, 0}}},
                   {"collected 1", "collected 2", "collected 3", "collected 4",
                    "link 2 of 3 lost: not first",
                    "link 3 of 3 lost: not first", "assembled", kFieldFive,
                    kWritten}}),
    [](const testing::TestParamInfo<ReportCase>& case_info) {
      return std::string(case_info.param.name);
    });

}  // namespace
}  // namespace menuconvert
