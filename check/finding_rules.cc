/*
 * Turns what a finished conversion record and the reading trace tell about lost legacy content
 * into worded findings, each with the line of the file where the loss lies. The Find functions do
 * not change the record: each compares it with the trace, leaves out what loses nothing, and adds
 * the rest through Findings::Warn. Some leave a loss to another rule, so that the same content is
 * not told twice. AddStopFinding stands apart: it works on the preview itself, for a conversion
 * that ends early, and also sets its status. Legacy commands are numbered from 1 and items are
 * passed by index from 0, so entries are read at number - 1 and items are printed as item + 1.
 */
#include "check/finding_rules.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/failure_stop.h"
#include "formats/number_word.h"

namespace menuconvert {

namespace {

// Positions count from 0 and the shown numbers from 1: position 0 reads "header field 1".
std::string HeaderField(int position) {
  return "header field " + Number(position + 1);
}

// The position indexes the table unchecked, so it must be that of a field within a command entry.
std::string EntryFieldName(int position) {
  return std::string(
      kLegacyEntryLines[static_cast<std::size_t>(position)].name);
}

// The number is not checked here: it must be that of a command the list holds, from 1 up to its
// count. Callers with a number that may lie past the end test it first.
std::string CommandName(const LegacyCommandList& commands, int number) {
  return "legacy command " + Number(number) + " (key " +
         Quoted(commands.Entries[number - 1].Key.View()) + ")";
}

// Puts the four values in one fixed order, so that the replaced and the replacing group in a
// text_completion warning can be compared place by place.
std::string ExtraGroup(std::string_view text1, std::string_view text2,
                       int value1, int value2) {
  return "(" + Quoted(text1) + ", " + Quoted(text2) + ", " + Number(value1) +
         ", " + Number(value2) + ")";
}

}  // namespace

// The header fields the writer leaves out, where they hold something.
void FindHeaderLosses(const LegacyMenuHeader& header, Findings& found) {
  for (const PreviewCollector::Trace::DroppedField& dropped :
       found.trace().dropped_header_fields) {
    // The trace also lists dropped fields that were empty; losing those changes nothing.
    if (dropped.text.empty()) continue;
    const std::string what =
        HeaderField(dropped.field) + " " + Quoted(dropped.text);
    if (dropped.why == HeaderDrop::kNeverWritten) {
      found.Warn(found.HeaderLine(dropped.field), "header_field_never_written",
                 what + " is never written to the converted menu");
    } else {
      found.Warn(found.HeaderLine(dropped.field),
                 "header_text_dropped_by_mode",
                 what + " is dropped because the mode (" +
                     HeaderField(kHeaderMode) + ") is " + Number(header.Mode));
    }
  }
}

// A command whose code is too short to become an item command loses
// something only when it holds a code, data, or (for a command that does
// not make the item) a short text of its own.
void FindShortCode(const LegacyCommandList& commands, int number,
                   bool makes_item, Findings& found) {
  const LegacyCommand& command = commands.Entries[number - 1];
  // A command that became an item command keeps its code, short text and data there, so nothing is
  // lost. The lookup is unchecked and needs a number within the traced commands.
  if (found.Collected(number)) return;
  // A command with a one-character code always warns, one with no code warns if it has data, and
  // one with neither warns only for a short text that did not go to the item it makes.
  const bool loses = !command.Code.Empty() || !command.Data.Empty() ||
                     (!makes_item && !command.ShortText.Empty());
  if (!loses) return;
  const std::string what =
      command.Code.Empty() ? "has no code"
                           : "has the code " + Quoted(command.Code.View()) +
                                 ", shorter than two characters";
  std::string text = CommandName(commands, number) + " " + what +
                     ", so it adds no item command";
  if (!command.Data.Empty()) {
    text += ": its data " + Quoted(command.Data.View()) + " is dropped";
  }
  // The warning stands on the line of the code even when that line is empty, since the code is
  // what keeps the command out.
  found.Warn(found.EntryLine(number, kEntryCode), "short_code", text);
}

// Links of the first command that lead nowhere in the converted menu.
void FindLostFirstLinks(const LegacyCommandList& commands, int number,
                        Findings& found) {
  const LegacyCommand& command = commands.Entries[number - 1];
  // Links are numbered from 1 in the trace and in the text, but k counts from 0: k = 2 is link 3,
  // and its line is that of field kEntryFirstLink + 2.
  for (int k = 0; k < kLinkCount; ++k) {
    const int target = command.Links[k];
    const std::optional<LinkLoss> loss = found.LinkLost(number, k + 1);
    std::string why;
    // A target past the last command has no entry to take a key from, so only its number is given;
    // CommandName would read beyond the commands in use.
    if (loss == LinkLoss::kPastLastCommand) {
      why = "legacy command " + Number(target) +
            ", past the last legacy command (" + Number(commands.Count) + ")";
    } else if (loss == LinkLoss::kNoItem) {
      why = CommandName(commands, target) + ", which makes no item";
    } else {
      // Reached by a link that is kept and by one lost for a reason this rule does not tell.
      continue;
    }
    found.Warn(found.EntryLine(number, kEntryFirstLink + k), "link_lost",
               CommandName(commands, number) + ": link " + Number(k + 1) +
                   " points to " + why + ", and becomes 0");
  }
}

// Links of a later command that the item does not keep.
void FindLostLaterLinks(const LegacyCommandList& commands, int number,
                        int first, Findings& found) {
  const LegacyCommand& command = commands.Entries[number - 1];
  for (int k = 0; k < kLinkCount; ++k) {
    // An empty optional differs from every LinkLoss, so this one test passes over kept links as
    // well as those lost for another reason.
    if (found.LinkLost(number, k + 1) != LinkLoss::kNotFirstCommand) continue;
    found.Warn(found.EntryLine(number, kEntryFirstLink + k),
               "later_link_dropped",
               CommandName(commands, number) + ": link " +
                   Number(k + 1) + " to legacy command " +
                   Number(command.Links[k]) +
                   " is dropped: only the first command of a key, legacy "
                   "command " +
                   Number(first) + ", keeps its links");
  }
}

// A later command of an item reaches the converted menu only as an item
// command (code, short text, data); its text, extra texts and values are lost
// where they hold something other than what the item ends with.
void FindLostOwnFields(const ConversionRecord& record, int item, int number,
                       Findings& found) {
  const LegacyCommand& command = record.Commands.Entries[number - 1];
  const MenuItem& made = record.Items[item];
  std::vector<std::string> lost;
  LineNumber line = 0;
  // Collects the description of each lost field, while the line stays that of the first one that
  // has a line. One warning then covers the whole command and points at its topmost loss, as the
  // fields are tested in file order.
  auto lose = [&](std::string what, int field) {
    lost.push_back(std::move(what));
    if (line == 0) line = found.EntryLine(number, field);
  };
  if (!command.Text.Empty() && command.Text.View() != made.Text.View()) {
    lose("text " + Quoted(command.Text.View()), kEntryText);
  }
  // Zero counts as not set. With 7 in the item, an own value of 5 is reported, while 7 or 0 is
  // not.
  if (command.Value1 != 0 && command.Value1 != made.Value1) {
    lose("value 1 (" + Number(command.Value1) + ")", kEntryValue1);
  }
  if (command.Value2 != 0 && command.Value2 != made.Value2) {
    lose("value 2 (" + Number(command.Value2) + ")", kEntryValue2);
  }
  if (!command.ExtraText1.Empty() &&
      command.ExtraText1.View() != made.ExtraText1.View()) {
    lose("extra text 1 " + Quoted(command.ExtraText1.View()), kEntryExtraText1);
  }
  if (!command.ExtraText2.Empty() &&
      command.ExtraText2.View() != made.ExtraText2.View()) {
    lose("extra text 2 " + Quoted(command.ExtraText2.View()),
         kEntryExtraText2);
  }
  if (lost.empty()) return;
  std::string list;
  // Three parts read "a, b and c", two read "a and b": only the last part is joined with "and".
  for (std::size_t at = 0; at < lost.size(); ++at) {
    if (at != 0) list += at + 1 == lost.size() ? " and " : ", ";
    list += lost[at];
  }
  found.Warn(line, "own_fields_dropped",
             CommandName(record.Commands, number) + ": its own " + list +
                 (lost.size() == 1 ? " is" : " are") + " dropped: item " +
                 Number(item + 1) +
                 " keeps those of another command of its key");
}

// With a nonzero mode, text completion may give the item the extra texts and
// values of a later command of its key. The first command's own are lost
// where a non-empty text or any value is replaced.
void FindCompletionLoss(const ConversionRecord& record, int item, int first,
                        Findings& found) {
  const int source =
      found.trace().completion_source[static_cast<std::size_t>(item)];
  // A source of 0 means that no completion took place; when the source is the first command
  // itself, the item holds that command's own values.
  if (source == 0 || source == first) return;
  const LegacyCommand& own = record.Commands.Entries[first - 1];
  const MenuItem& made = record.Items[item];
  // An empty text that gets filled is no loss, but any change of a value is, even from 0: an own
  // value of 0 replaced by 5 is reported here, unlike in FindLostOwnFields.
  const bool loses =
      (!own.ExtraText1.Empty() &&
       own.ExtraText1.View() != made.ExtraText1.View()) ||
      (!own.ExtraText2.Empty() &&
       own.ExtraText2.View() != made.ExtraText2.View()) ||
      own.Value1 != made.Value1 || own.Value2 != made.Value2;
  if (!loses) return;
  found.Warn(found.EntryLine(first, kEntryExtraText1), "text_completion",
             CommandName(record.Commands, first) +
                 ": text completion replaces its extra texts and values " +
                 ExtraGroup(own.ExtraText1.View(), own.ExtraText2.View(),
                            own.Value1, own.Value2) +
                 " with those of legacy command " + Number(source) + " " +
                 ExtraGroup(made.ExtraText1.View(), made.ExtraText2.View(),
                            made.Value1, made.Value2));
}

// Does not compare the keys itself: the caller must have found that the two commands are twins,
// and both numbers must lie within the list.
void FindCaseTwin(const ConversionRecord& record, int number, int twin,
                  Findings& found) {
  found.Warn(found.EntryLine(number, kEntryKey), "key_differs_only_in_case",
             CommandName(record.Commands, number) +
                 " is left out: its key differs from the key " +
                 Quoted(record.Commands.Entries[twin - 1].Key.View()) +
                 " of legacy command " + Number(twin) +
                 " only in letter case, so it makes no item, and links to "
                 "it become 0");
}

// Lines that hold more than their field keeps. Those of a command that is
// left out, and of a header field that is never written, are already lost
// whole.
void FindOverfullFields(const LegacyCommandList& commands, Findings& found) {
  for (const PreviewCollector::Trace::Overfull& field :
       found.trace().overfull) {
    std::string what;
    if (field.command == 0) {
      // FindHeaderLosses already tells of this field when it holds something.
      if (found.NeverWritten(field.field)) continue;
      what = HeaderField(field.field);
    } else {
      // The count is tested first because commands past it may be traced too, and CommandName
      // below needs an entry that exists. An item number of 0 means the command belongs to no
      // item.
      if (field.command > commands.Count || found.ItemOf(field.command) == 0) {
        continue;
      }
      what = CommandName(commands, field.command) + ": its " +
             EntryFieldName(field.field);
    }
    // A limit of 0 marks a number field. The line may hold 300, for example, of which the low
    // eight bits are 44.
    if (field.limit == 0) {
      found.Warn(field.line, "number_cut",
                 what + " " + Number(field.number) + " is kept as " +
                     Number(KeptNumber(field.number)) + ", its low eight bits");
    } else {
      found.Warn(field.line, "text_cut",
                 what + " line holds " +
                     Number(static_cast<long long>(field.characters)) +
                     " characters: only the first " +
                     Number(static_cast<long long>(field.limit)) +
                     " are kept");
    }
  }
}

// How the file itself is laid out: where its data ends. (A converted menu
// is never previewed as a legacy one: PreviewMenuFileState tells it.)
void FindFileShape(const PreviewCollector::Trace& trace, Findings& found) {
  // Command 0 stands for the header, and a negative number matches neither branch. A file that
  // lacks nothing before the second extra text of its last command gets no warning.
  if (trace.missing_command == 0) {
    found.Warn(trace.missing_line, "ends_inside_header",
               "the file ends before " + HeaderField(trace.missing_field) +
                   ": that field and the rest of the header read as empty "
                   "or 0");
  } else if (trace.missing_command > 0 &&
             trace.missing_field < kEntryExtraText2) {
    found.Warn(trace.missing_line, "ends_inside_command",
               "the file ends inside legacy command " +
                   Number(trace.missing_command) + ", before its " +
                   EntryFieldName(trace.missing_field) +
                   ": the rest of that command reads as empty or 0");
  }
  // Tested apart from the missing fields, since a file can end early and still have bytes after
  // its end-of-file character. The character alone, with nothing behind it, is not reported.
  if (trace.data_ended && trace.bytes_after != 0) {
    found.Warn(trace.data_end_line, "bytes_after_end_of_file_character",
               "an end-of-file character ends the data here: the " +
                   Number(static_cast<long long>(trace.bytes_after)) +
                   " bytes after it are never read");
  }
}

// Findings already in the preview stay, but its items go, because a stopped conversion gives no
// menu to show. `refusal` only matters for an I/O error other than a full disk, where it chooses
// the wording.
void AddStopFinding(MenuPreview& preview, const IoFailure& failure,
                    IoError refusal) {
  preview.items.clear();
  preview.assembled = false;
  const std::string stops_with =
      "the conversion would stop here with \"" + ReportLine(failure) + "\"";
  LineNumber line = failure.line;
  switch (failure.reason) {
    case StopReason::kBadNumber:
      preview.findings.push_back(
          Finding{line, true, "bad_number",
                  Quoted(failure.word) + " is not a number: " + stops_with});
      break;
    case StopReason::kTooManyCommands:
      preview.findings.push_back(Finding{
          line, true, "too_many_commands",
          "legacy command " + Number(failure.command) +
              ": a menu file holds at most " + Number(kMaxLegacyCommands) +
              " commands: " + stops_with});
      break;
    case StopReason::kTooManyItemCommands:
      // The line is filled in by the collector, which knows it.
      preview.findings.push_back(Finding{
          line, true, "too_many_item_commands",
          "legacy command " + Number(failure.command) +
              " would be command " + Number(kMaxItemCommands + 1) +
              " of item " + Number(failure.item) + ": an item holds at most " +
              Number(kMaxItemCommands) + " commands: " + stops_with});
      break;
    case StopReason::kIoError:
      if (failure.number == kErrorDiskFull) {
        preview.findings.push_back(Finding{
            0, true, "does_not_fit",
            "its converted file does not fit in the space left: " +
                stops_with});
        // Returns before the common ending, which would call every I/O error kCannotRead: here it
        // was the writing that failed, not the reading.
        preview.status = kWouldStop;
        return;
      }
      if (refusal == kErrorNotRegularFile) {
        preview.findings.push_back(Finding{
            0, true, "not_a_regular_file",
            "is not a regular file (a directory, a FIFO, a device): " +
                stops_with});
      } else if (refusal == kErrorLockedByAnotherProcess) {
        preview.findings.push_back(Finding{
            0, true, "held_by_another_process",
            "another program holds it open, so that the run cannot open it "
            "alone: " + stops_with});
      } else {
        preview.findings.push_back(
            Finding{0, true, "cannot_be_read",
                    "cannot be read: " + ReportLine(failure)});
      }
      break;
  }
  // The other I/O errors mean that the file could not be read; the remaining reasons come from its
  // content, which was read and would stop the run.
  const bool unreadable = failure.reason == StopReason::kIoError;
  preview.status = unreadable ? kCannotRead : kWouldStop;
}

}  // namespace menuconvert
