/*
 * Formats previews as a text listing or as one JSON object. Both outputs take the same calls: File
 * for each previewed file, which writes that file's part at once and adds to the counts, then End,
 * which writes what belongs to the directory and the summary. The JSON object is opened in the
 * constructor and closed in End, so End must be called exactly once, after the last File. Text and
 * JSON describe recovery from the same plan and courses and share the helpers that word them, so a
 * change to one often concerns the other.
 */
#include "check/check_output.h"

#include <iterator>

#include "check/json_writer.h"

namespace menuconvert {
namespace {

// Two statuses share the outcome "stops". The switch has no default, so a compiler can warn when a
// new status is not handled.
const char* OutcomeOf(const MenuPreview& file) {
  switch (file.status) {
    case kConvertsWhole: return "converts";
    case kDropsContent: return "converts_with_losses";
    case kWouldStop:
    case kCannotRead: break;
  }
  return "stops";
}

// The order in which the summary lists the states, and the index of each one's count in
// Counts::states. A state missing here would be counted in the total alone.
constexpr MenuFileState kStates[] = {
    MenuFileState::kLegacy, MenuFileState::kConverted,
    MenuFileState::kUnfinished, MenuFileState::kEmpty, MenuFileState::kOther,
    MenuFileState::kUnknown};

struct Counts {
  long long files = 0;
  long long cleanly = 0;
  long long with_losses = 0;
  long long stopping = 0;
  // states[at] counts the files whose state is kStates[at]; the size follows that table.
  long long states[std::size(kStates)] = {};

  // The three outcome counts need not add up to `files`. A clean legacy file and a kConverted one
  // with status kWouldStop give files 2, cleanly 1 and stopping 0.
  void Add(const MenuPreview& file) {
    ++files;
    for (std::size_t at = 0; at < std::size(kStates); ++at) {
      if (file.state == kStates[at]) ++states[at];
    }
    if (file.status == kConvertsWhole) {
      ++cleanly;
    } else if (file.status == kDropsContent) {
      ++with_losses;
    } else if (file.state == MenuFileState::kLegacy ||
               file.state == MenuFileState::kEmpty) {
      // A converted menu, or one that cannot be read, keeps the run from
      // starting: its state counts it, not a stop the run never reaches.
      ++stopping;
    }
  }
};

// `report` is put through ShownLine and set in quotes, apart from the words around it.
std::string RunLine(const RunPrediction& run, const NameForm& names) {
  if (run.exit_status == 0) {
    return "run: converts every legacy menu file and ends with exit status "
           "0\n";
  }
  // A run that ends before its first file (refused, locked out, the
  // directory unreadable) stops too, at no file.
  std::string line = "run: stops ";
  line += run.stops_at.empty() ? "before its first file"
                               : "at " + names.Shown(run.stops_at);
  return line + " with \"" + names.ShownLine(run.report) +
         "\" and ends with exit status " + Number(run.exit_status) + "\n";
}

// Lets a reader of the JSON tell a missing value from text: a finding about the whole directory
// has file null, and a run that stops before its first file has stops_at null.
std::string JsonOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

std::string JsonItem(const ItemPreview& item) {
  JsonList commands('[');
  for (const ItemPreview::Command& command : item.commands) {
    // Element and Member take finished JSON, not plain text. A string must go through JsonString
    // first, and a nested list must be closed before it is passed on.
    commands.Element(JsonList('{')
                         .Member("code", JsonString(command.code))
                         .Member("data", JsonString(command.data))
                         .Member("legacy_command",
                                 Number(command.legacy_command))
                         .Member("line", Number(command.line))
                         .Close('}'));
  }
  JsonList links('[');
  for (const int link : item.links) links.Element(Number(link));
  return JsonList('{')
      .Member("key", JsonString(item.key))
      .Member("text", JsonString(item.text))
      .Member("legacy_command", Number(item.first_command))
      .Member("line", Number(item.line))
      .Member("commands", commands.Close(']'))
      .Member("links", links.Close(']'))
      .Close('}');
}

// A finding without a line of its own carries 0 or less, which becomes null and not a line number.
std::string JsonFinding(const std::string& file, const Finding& finding) {
  return JsonList('{')
      .Member("file", JsonOrNull(file))
      .Member("line", finding.line > 0 ? Number(finding.line) : "null")
      .Member("severity", finding.error ? "\"error\"" : "\"warning\"")
      .Member("kind", JsonString(finding.kind))
      .Member("message", JsonString(finding.text))
      .Close('}');
}

std::string NotSureLine(const RecoveryUncertain& uncertain,
                        const NameForm& names) {
  // The reason can name other files. UncertainText passes those names through the callback, so
  // they are shown in the same form as the name at the start of the line.
  return "recovery: not sure of " + names.Shown(uncertain.name) + ": " +
         UncertainText(uncertain,
                       [&names](const std::string& name) {
                         return names.Shown(name);
                       }) +
         "; the backup settles it\n";
}

std::string RecoveryLines(const RecoveryPlan& plan, const NameForm& names) {
  std::string out;
  switch (plan.action) {
    // An empty result, so the listing has no recovery lines from the plan.
    case RecoveryAction::kNone: return out;
    case RecoveryAction::kRunning:
      return "recovery: a conversion is running in this directory; no plan "
             "while it runs\n";
    case RecoveryAction::kFinish:
      out = "recovery: every menu is converted; finish the clean-up:\n";
      break;
    case RecoveryAction::kPutBack:
      out = "recovery: put every legacy menu back:\n";
      break;
  }
  // No step is given where a file is unsure: only the backup tells what
  // it holds.
  if (!plan.uncertain.empty()) {
    // Drops the heading set above, which announces steps; the lines about the uncertain files take
    // its place.
    out.clear();
    for (const RecoveryUncertain& uncertain : plan.uncertain) {
      out += NotSureLine(uncertain, names);
    }
    out += "recovery: no step is given while a file is unsure; compare "
           "these with the backup:\n";
  }
  for (const RecoveryStep& step : plan.steps) {
    // An empty `menu` marks a copy to delete. Otherwise the copy is renamed to the menu: copy A
    // and menu B give "rename A to B".
    out += step.menu.empty()
               ? "  delete " + names.Shown(step.copy) + "\n"
               : "  rename " + names.Shown(step.copy) + " to " +
                     names.Shown(step.menu) + "\n";
  }
  for (const std::string& menu : plan.name_unknown) {
    out += "  no menu in the directory matches its copy: " + names.Shown(menu) +
           " is its name unless it had more dots or other letter case\n";
  }
  for (const std::string& copy : plan.copies_left) {
    out += "  left as it is: " + names.Shown(copy) + " matches no menu the run "
           "took, and its own name is a legacy menu's: name it yourself\n";
  }
  for (const std::string& menu : plan.needs_backup) {
    out += "  only the backup holds the legacy menu of " + names.Shown(menu) +
           "\n";
  }
  return out;
}

// What each way of menuconvert-recover does without a backup, where a run
// has left copies to recover from.
const char* CourseName(const RecoveryCourse& course) {
  // Tested first, so a course that lacks something from the backup is "needs_backup" even if
  // `nothing_to_do` is set as well. CourseLines compares these words and the JSON prints them, so
  // they must change together.
  if (!course.not_sure.empty() || !course.only_in_backup.empty()) {
    return "needs_backup";
  }
  return course.nothing_to_do ? "nothing_to_do" : "acts";
}

// Shown wherever a run has changed the directory: where --abort has
// something to put back, or needs the backup for it.
bool ShowsCourses(const DirectoryPreview& preview) {
  // The --abort course alone decides for both ways. When this is false, the listing leaves the
  // courses out and the JSON has null.
  return preview.recovery.action != RecoveryAction::kRunning &&
         !preview.abort_course.nothing_to_do;
}

std::string CourseLines(const DirectoryPreview& preview,
                        const NameForm& names) {
  if (!ShowsCourses(preview)) return std::string();
  std::string out;
  // Files no plan step could touch that no recovery is sure of either: one
  // that cannot be read, one that is no menu.
  for (const RecoveryUncertain& unsure : preview.abort_course.not_sure) {
    // RecoveryLines, whose text comes just before, has already named the plan's uncertain files.
    // Matching by name keeps a file from being listed twice.
    bool told = false;
    for (const RecoveryUncertain& listed : preview.recovery.uncertain) {
      told |= listed.name == unsure.name;
    }
    if (told) continue;
    out += NotSureLine(unsure, names);
  }
  for (const bool abort : {true, false}) {
    const RecoveryCourse& course =
        abort ? preview.abort_course : preview.continue_course;
    const std::string command =
        abort ? "recovery: menuconvert-recover --abort "
              : "recovery: menuconvert-recover --continue ";
    // Must be a std::string: CourseName returns a char pointer, and comparing that with a literal
    // would compare addresses.
    const std::string name = CourseName(course);
    if (name == "needs_backup") {
      out += command + "changes nothing without --backup and ends with 1";
      std::string lost;
      for (const std::string& menu : course.only_in_backup) {
        // The first menu brings the introduction and later ones a comma, so menus A and B end in
        // "legacy menu of A, B". When uncertain files are the only reason, `lost` stays empty and
        // the line ends after the exit status.
        lost += (lost.empty() ? ": only the backup holds the legacy menu of "
                              : ", ") +
                names.Shown(menu);
      }
      out += lost + "\n";
    } else if (name == "nothing_to_do") {
      out += command + "has nothing to do\n";
    } else if (abort) {
      out += command + "puts every menu back: " +
             std::to_string(course.put_back.size()) + " renamed\n";
    } else {
      out += command + "finishes the run: " +
             std::to_string(course.put_back.size()) + " put back, " +
             std::to_string(course.convert.size()) +
             " converted, then the clean-up\n";
    }
  }
  return out;
}

// Each way: what it does, and the files that keep it from acting without
// the backup.
std::string JsonCourses(const DirectoryPreview& preview) {
  // Both ways appear as members even if one has nothing to do. Uncertain files are given by name
  // here, without their reasons.
  JsonList courses('{');
  for (const bool abort : {true, false}) {
    const RecoveryCourse& course =
        abort ? preview.abort_course : preview.continue_course;
    JsonList not_sure('[');
    for (const RecoveryUncertain& unsure : course.not_sure) {
      not_sure.Element(JsonString(unsure.name));
    }
    JsonList only_in_backup('[');
    for (const std::string& menu : course.only_in_backup) {
      only_in_backup.Element(JsonString(menu));
    }
    courses.Member(abort ? "abort" : "continue",
                   JsonList('{')
                       .Member("does", JsonString(CourseName(course)))
                       .Member("not_sure", not_sure.Close(']'))
                       .Member("only_in_backup", only_in_backup.Close(']'))
                       .Close('}'));
  }
  return courses.Close('}');
}

std::string JsonRecovery(const RecoveryPlan& plan) {
  JsonList steps('[');
  for (const RecoveryStep& step : plan.steps) {
    // A step is {"delete": copy} or {"rename": [copy, menu]}, the present name first and the new
    // one second.
    steps.Element(
        step.menu.empty()
            ? JsonList('{').Member("delete", JsonString(step.copy)).Close('}')
            : JsonList('{')
                  .Member("rename", JsonList('[')
                                        .Element(JsonString(step.copy))
                                        .Element(JsonString(step.menu))
                                        .Close(']'))
                  .Close('}'));
  }
  JsonList needs_backup('[');
  for (const std::string& menu : plan.needs_backup) {
    needs_backup.Element(JsonString(menu));
  }
  JsonList name_unknown('[');
  for (const std::string& menu : plan.name_unknown) {
    name_unknown.Element(JsonString(menu));
  }
  JsonList uncertain('[');
  for (const RecoveryUncertain& each : plan.uncertain) {
    // The callback returns names unchanged, because JsonString escapes the whole reason
    // afterwards.
    uncertain.Element(
        JsonList('{')
            .Member("name", JsonString(each.name))
            .Member("reason",
                    JsonString(UncertainText(
                        each, [](const std::string& name) { return name; })))
            .Close('}'));
  }
  JsonList copies_left('[');
  for (const std::string& copy : plan.copies_left) {
    copies_left.Element(JsonString(copy));
  }
  // Json::End takes the last character off this text to add a member, so it must end with the
  // object's closing brace.
  return JsonList('{')
      .Member("action", JsonString(RecoveryActionName(plan.action)))
      .Member("steps", steps.Close(']'))
      .Member("needs_backup", needs_backup.Close(']'))
      .Member("name_unknown", name_unknown.Close(']'))
      .Member("copies_left", copies_left.Close(']'))
      .Member("uncertain", uncertain.Close(']'))
      .Close('}');
}

std::string SummaryLine(const Counts& counts, const DirectoryPreview& preview) {
  std::string line =
      "summary: " + Counted(counts.files, "file") +
      "; converting cleanly: " + Number(counts.cleanly) +
      ", with losses: " + Number(counts.with_losses) +
      ", stopping: " + Number(counts.stopping);
  // Named files have no predicted run, so the exit status is left out for them.
  if (!preview.directory.empty()) {
    line += "; predicted exit status: " + Number(preview.run.exit_status);
  }
  // Every state is listed, those with a count of 0 as well, so the line keeps the same fields from
  // run to run.
  for (std::size_t at = 0; at < std::size(kStates); ++at) {
    line += std::string(at == 0 ? "; " : ", ") +
            std::string(MenuFileStateName(kStates[at])) + ": " +
            Number(counts.states[at]);
  }
  return line + "\n";
}

class Listing final : public PreviewOutput {
 public:
  // Of `directory`, only whether it was given is kept; End takes the name itself from the preview.
  Listing(TextSink& out, const std::string& directory, ListingStyle style,
          const NameForm& names)
      : out_(out), directory_(!directory.empty()), style_(style),
        names_(names) {}

  void File(const MenuPreview& file) override {
    // Counted before `quiet` is looked at, so -q shortens the listing but not the summary's
    // numbers.
    counts_.Add(file);
    std::string text;
    // RunCheck also fills in the legacy copy of files named one by one, but the listing shows it
    // only for a menu directory.
    if (directory_ && !style_.quiet) {
      text += names_.Shown(file.name) + ": legacy copy " +
              names_.Shown(file.legacy_copy) + "\n";
    }
    if (!style_.quiet) {
      text += names_.Shown(file.name) + ": state " +
              std::string(MenuFileStateName(file.state)) + "\n";
    }
    // With -q both switches are off; with --dot the first is off and the second stays on unless -q
    // is given too.
    text += FormatPreview(file, names_, style_.list_items && !style_.quiet,
                          !style_.quiet);
    out_.Put(text);
  }

  void End(const DirectoryPreview& preview) override {
    std::string text;
    for (const DirectoryFinding& found : preview.findings) {
      // A finding with no file concerns the directory as a whole and is shown under the
      // directory's name.
      text += FormatFinding(found.file.empty() ? preview.directory : found.file,
                            found.finding, names_);
    }
    if (directory_) {
      text += RecoveryLines(preview.recovery, names_) +
              CourseLines(preview, names_);
    }
    // Kept by -q too: the one line every operator must read before a run.
    if (directory_) text += RunLine(preview.run, names_);
    out_.Put(text + SummaryLine(counts_, preview));
  }

 private:
  TextSink& out_;
  bool directory_;
  ListingStyle style_;
  const NameForm& names_;
  Counts counts_;
};

// The object's members up to its files are written first, each file as it
// comes; the findings follow the files, so only theirs are kept.
class Json final : public PreviewOutput {
 public:
  // Writes the opening as soon as the object is made, before any file is previewed, and leaves the
  // "files" array open for File to fill.
  Json(TextSink& out, const std::string& directory) : out_(out) {
    out_.Put("{" + JsonString("directory") + ": " + JsonOrNull(directory) +
             ", " + JsonString("files") + ": [");
  }

  void File(const MenuPreview& file) override {
    // Must come before the comma is chosen below: this file is counted already, so a count above 1
    // means that another one was written before it.
    counts_.Add(file);
    JsonList items('[');
    for (const ItemPreview& item : file.items) items.Element(JsonItem(item));
    out_.Put((counts_.files > 1 ? ", " : "") +
             JsonList('{')
                 .Member("name", JsonString(file.name))
                 .Member("legacy_copy", JsonString(file.legacy_copy))
                 .Member("state", JsonString(std::string(
                                      MenuFileStateName(file.state))))
                 .Member("outcome", JsonString(OutcomeOf(file)))
                 .Member("legacy_commands", Number(file.command_count))
                 .Member("items", items.Close(']'))
                 .Close('}'));
    // The "findings" member can start only once the "files" array has ended, so these wait in
    // memory until End.
    for (const Finding& finding : file.findings) {
      findings_.Element(JsonFinding(file.name, finding));
    }
  }

  void End(const DirectoryPreview& preview) override {
    for (const DirectoryFinding& found : preview.findings) {
      // Added after the findings of the files, which File has put in already.
      findings_.Element(JsonFinding(found.file, found.finding));
    }
    JsonList states('{');
    for (std::size_t at = 0; at < std::size(kStates); ++at) {
      states.Member(std::string(MenuFileStateName(kStates[at])),
                    Number(counts_.states[at]));
    }
    // The first "]" closes the "files" array that the constructor opened.
    std::string text = "], " + JsonString("findings") + ": " +
                       findings_.Close(']');
    // When files were named one by one, "run" and "recovery" are absent rather than null.
    if (!preview.directory.empty()) {
      text += ", " + JsonString("run") + ": " +
              JsonList('{')
                  .Member("exit_status", Number(preview.run.exit_status))
                  .Member("stops_at", JsonOrNull(preview.run.stops_at))
                  .Member("report", JsonOrNull(preview.run.report))
                  .Close('}');
      // JsonRecovery returns a finished object. Its closing brace is removed below, so that
      // "recover" can become one more member, and is then put back.
      std::string recovery = JsonRecovery(preview.recovery);
      // Where a run left copies, what menuconvert-recover does without a
      // backup, each way: "acts", "needs_backup" or "nothing_to_do".
      recovery.pop_back();
      recovery += ", " + JsonString("recover") + ": " +
                  (ShowsCourses(preview) ? JsonCourses(preview)
                                         : std::string("null")) +
                  "}";
      text += ", " + JsonString("recovery") + ": " + recovery;
    }
    text += ", " + JsonString("summary") + ": " +
            JsonList('{')
                .Member("files", Number(counts_.files))
                .Member("converts", Number(counts_.cleanly))
                .Member("converts_with_losses", Number(counts_.with_losses))
                .Member("stops", Number(counts_.stopping))
                .Member("states", states.Close('}'))
                .Close('}');
    out_.Put(text + "}\n");
  }

 private:
  TextSink& out_;
  Counts counts_;
  // Opened here and closed in End, after which nothing more can be added.
  JsonList findings_{'['};
};

}  // namespace

std::unique_ptr<PreviewOutput> ListingOutput(TextSink& out,
                                             const std::string& directory,
                                             ListingStyle style,
                                             const NameForm& names) {
  // The listing keeps references to the sink and to `names`, so both must outlive it.
  return std::make_unique<Listing>(out, directory, style, names);
}

std::unique_ptr<PreviewOutput> JsonOutput(TextSink& out,
                                          const std::string& directory) {
  // The sink is written to during this call already, and it must outlive the returned output.
  return std::make_unique<Json>(out, directory);
}

}  // namespace menuconvert
