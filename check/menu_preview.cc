#include "check/menu_preview.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/failure_stop.h"
#include "check/dry_run_platform.h"
#include "convert/link_translation.h"
#include "formats/flag_string.h"
#include "formats/line_reader.h"
#include "formats/line_writer.h"

namespace menuconvert {

// What the reading and assembly of the current file reported.
struct PreviewCollector::Trace {
  struct Overfull {
    int command = 0;
    int field = 0;
    LineNumber line = 0;
    std::size_t characters = 0;
    std::size_t limit = 0;
    std::uint32_t number = 0;
  };
  std::array<LineNumber, kLegacyHeaderFields> header_lines{};
  std::vector<std::array<LineNumber, kLegacyEntryFields>> entry_lines;
  std::vector<Overfull> overfull;
  // The first field that lay past the end of the data, if any.
  int missing_command = -1;
  int missing_field = -1;
  LineNumber missing_line = 0;
  bool data_ended = false;
  LineNumber data_end_line = 0;
  std::uint64_t bytes_after = 0;
  // By legacy command, from 0: the item it joins (from 1, or 0), and the
  // earlier command whose key it matches only ignoring letter case.
  std::vector<int> item_of;
  std::vector<int> case_twin;
  // By item, from 0.
  std::vector<int> first_commands;
  std::vector<std::vector<int>> collected;
  std::vector<int> completion_source;
};

namespace {

constexpr int kEntryText = 0;
constexpr int kEntryKey = 1;
constexpr int kEntryCode = 4;
constexpr int kEntryValue1 = 6;
constexpr int kEntryFirstLink = 8;
constexpr int kEntryExtraText1 = 12;

const char* const kEntryFieldNames[kLegacyEntryFields] = {
    "text",   "key",    "fallback key", "short text",   "code",
    "data",   "value 1", "value 2",     "link 1",       "link 2",
    "link 3", "link 4", "extra text 1", "extra text 2"};

std::string Number(long long value) { return std::to_string(value); }

std::string CommandName(const LegacyCommandList& commands, int number) {
  return "legacy command " + Number(number) + " (key " +
         Quoted(commands.Entries[number - 1].Key.View()) + ")";
}

template <typename T>
T& Slot(std::vector<T>& list, int number) {
  const auto index = static_cast<std::size_t>(number - 1);
  if (list.size() <= index) list.resize(index + 1);
  return list[index];
}

class Findings {
 public:
  Findings(MenuPreview& preview, const PreviewCollector::Trace& trace)
      : preview_(preview), trace_(trace) {}
  void Warn(LineNumber line, const char* kind, const std::string& text) {
    preview_.findings.push_back(Finding{line, false, kind, text});
  }
  void Stop(LineNumber line, const char* kind, const std::string& text) {
    preview_.findings.push_back(Finding{line, true, kind, text});
  }
  // The line of field `field` of legacy command `number`, 0 if none.
  LineNumber EntryLine(int number, int field) const {
    if (number < 1 ||
        static_cast<std::size_t>(number) > trace_.entry_lines.size()) {
      return 0;
    }
    return trace_.entry_lines[static_cast<std::size_t>(number - 1)]
                             [static_cast<std::size_t>(field)];
  }
  LineNumber HeaderLine(int field) const {
    return trace_.header_lines[static_cast<std::size_t>(field)];
  }
  int ItemOf(int number) const {
    return number >= 1 &&
                   static_cast<std::size_t>(number) <= trace_.item_of.size()
               ? trace_.item_of[static_cast<std::size_t>(number - 1)]
               : 0;
  }
  const PreviewCollector::Trace& trace() const { return trace_; }

 private:
  MenuPreview& preview_;
  const PreviewCollector::Trace& trace_;
};

void FindHeaderLosses(const LegacyMenuHeader& header, Findings& found) {
  if (!header.Text5.Empty()) {
    found.Warn(found.HeaderLine(4), "header_field_never_written",
               "header field 5 " + Quoted(header.Text5.View()) +
                   " is never written to the converted menu");
  }
  if (header.Mode == 0) return;
  const std::string because =
      " is dropped because the mode (header field 8) is " +
      Number(header.Mode);
  if (!header.Text1.Empty()) {
    found.Warn(found.HeaderLine(0), "header_text_dropped_by_mode",
               "header field 1 " + Quoted(header.Text1.View()) + because);
  }
  if (!header.Text2.Empty()) {
    found.Warn(found.HeaderLine(1), "header_text_dropped_by_mode",
               "header field 2 " + Quoted(header.Text2.View()) + because);
  }
}

// A command with a code of fewer than two characters makes no item command;
// that loses something only when it holds a code, data, or (for a command
// that does not make the item) a short text of its own.
void FindShortCode(const LegacyCommandList& commands, int number,
                   bool makes_item, Findings& found) {
  const LegacyCommand& command = commands.Entries[number - 1];
  if (command.Code.length == 2) return;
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
  found.Warn(found.EntryLine(number, kEntryCode), "short_code", text);
}

// Links of the first command that lead nowhere in the converted menu.
void FindLostFirstLinks(const ConversionRecord& record, int item, int number,
                        Findings& found) {
  const LegacyCommandList& commands = record.Commands;
  const LegacyCommand& command = commands.Entries[number - 1];
  for (int k = 0; k < kLinkCount; ++k) {
    const int target = command.Links[k];
    if (target == 0 || record.Items[item].Links[k] != 0) continue;
    std::string why;
    if (target > commands.Count) {
      why = "legacy command " + Number(target) +
            ", past the last legacy command (" + Number(commands.Count) + ")";
    } else if (found.ItemOf(target) == 0) {
      why = CommandName(commands, target) + ", which makes no item";
    } else {
      continue;
    }
    found.Warn(found.EntryLine(number, kEntryFirstLink + k), "link_lost",
               CommandName(commands, number) + ": link " + Number(k + 1) +
                   " points to " + why + ", and becomes 0");
  }
}

// Only an item's first command keeps its links; a later command's link is
// lost where it would have led somewhere else than the item's own link.
void FindLostLaterLinks(const ConversionRecord& record, int item, int number,
                        int first, Findings& found) {
  const LegacyCommand& command = record.Commands.Entries[number - 1];
  for (int k = 0; k < kLinkCount; ++k) {
    if (command.Links[k] == 0) continue;
    if (TranslateLink(record, k + 1, number) == record.Items[item].Links[k]) {
      continue;
    }
    found.Warn(found.EntryLine(number, kEntryFirstLink + k),
               "later_link_dropped",
               CommandName(record.Commands, number) + ": link " +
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
  auto lose = [&](std::string what, int field) {
    lost.push_back(std::move(what));
    if (line == 0) line = found.EntryLine(number, field);
  };
  if (!command.Text.Empty() && command.Text.View() != made.Text.View()) {
    lose("text " + Quoted(command.Text.View()), kEntryText);
  }
  if (command.Value1 != 0 && command.Value1 != made.Value1) {
    lose("value 1 (" + Number(command.Value1) + ")", kEntryValue1);
  }
  if (command.Value2 != 0 && command.Value2 != made.Value2) {
    lose("value 2 (" + Number(command.Value2) + ")", kEntryValue1 + 1);
  }
  if (!command.ExtraText1.Empty() &&
      command.ExtraText1.View() != made.ExtraText1.View()) {
    lose("extra text 1 " + Quoted(command.ExtraText1.View()), kEntryExtraText1);
  }
  if (!command.ExtraText2.Empty() &&
      command.ExtraText2.View() != made.ExtraText2.View()) {
    lose("extra text 2 " + Quoted(command.ExtraText2.View()),
         kEntryExtraText1 + 1);
  }
  if (lost.empty()) return;
  std::string list;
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

std::string ExtraGroup(std::string_view text1, std::string_view text2,
                       int value1, int value2) {
  return "(" + Quoted(text1) + ", " + Quoted(text2) + ", " + Number(value1) +
         ", " + Number(value2) + ")";
}

// With a nonzero mode, text completion may give the item the extra texts and
// values of a later command of its key. The first command's own are lost
// where a non-empty text or any value is replaced.
void FindCompletionLoss(const ConversionRecord& record, int item, int first,
                        Findings& found) {
  const int source =
      found.trace().completion_source[static_cast<std::size_t>(item)];
  if (source == 0 || source == first) return;
  const LegacyCommand& own = record.Commands.Entries[first - 1];
  const MenuItem& made = record.Items[item];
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
// left out, and of header field 5, which is never written, are already lost
// whole.
void FindOverfullFields(const LegacyCommandList& commands, Findings& found) {
  for (const PreviewCollector::Trace::Overfull& field :
       found.trace().overfull) {
    std::string what;
    if (field.command == 0) {
      if (field.field == 4) continue;
      what = "header field " + Number(field.field + 1);
    } else {
      if (field.command > commands.Count || found.ItemOf(field.command) == 0) {
        continue;
      }
      what = CommandName(commands, field.command) + ": its " +
             kEntryFieldNames[field.field];
    }
    if (field.limit == 0) {
      found.Warn(field.line, "number_cut",
                 what + " " + Number(field.number) + " is kept as " +
                     Number(field.number & 0xFFu) + ", its low eight bits");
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
  if (trace.missing_command == 0) {
    found.Warn(trace.missing_line, "ends_inside_header",
               "the file ends before header field " +
                   Number(trace.missing_field + 1) +
                   ": that field and the rest of the header read as empty "
                   "or 0");
  } else if (trace.missing_command > 0 &&
             trace.missing_field < kEntryExtraText1 + 1) {
    found.Warn(trace.missing_line, "ends_inside_command",
               "the file ends inside legacy command " +
                   Number(trace.missing_command) + ", before its " +
                   kEntryFieldNames[trace.missing_field] +
                   ": the rest of that command reads as empty or 0");
  }
  if (trace.data_ended && trace.bytes_after != 0) {
    found.Warn(trace.data_end_line, "bytes_after_end_of_file_character",
               "an end-of-file character ends the data here: the " +
                   Number(static_cast<long long>(trace.bytes_after)) +
                   " bytes after it are never read");
  }
}

void FillItems(const ConversionRecord& record, const Findings& found,
               MenuPreview& preview) {
  const PreviewCollector::Trace& trace = found.trace();
  preview.command_count = record.Commands.Count;
  preview.items.clear();
  for (int item = 0; item < record.ItemCount; ++item) {
    const MenuItem& made = record.Items[item];
    const auto slot = static_cast<std::size_t>(item);
    ItemPreview shown;
    shown.first_command = trace.first_commands[slot];
    shown.line = found.EntryLine(shown.first_command, kEntryText);
    shown.links_line = found.EntryLine(shown.first_command, kEntryFirstLink);
    shown.key = std::string(made.Key.View());
    shown.text = std::string(made.Text.View());
    for (int k = 0; k < made.CommandCount; ++k) {
      const int from = trace.collected[slot][static_cast<std::size_t>(k)];
      shown.commands.push_back(
          ItemPreview::Command{from, found.EntryLine(from, kEntryCode),
                               std::string(made.Commands[k].Code.View()),
                               std::string(made.Commands[k].Data.View())});
    }
    for (std::size_t k = 0; k < shown.links.size(); ++k) {
      shown.links[k] = made.Links[k];
    }
    preview.items.push_back(std::move(shown));
  }
  preview.assembled = true;
}

}  // namespace

PreviewCollector::PreviewCollector() = default;
PreviewCollector::~PreviewCollector() = default;

void PreviewCollector::Finish() {
  if (!trace_) return;
  Findings found(previews_.back(), *trace_);
  FindFileShape(*trace_, found);
  trace_.reset();
}

void PreviewCollector::Start(const std::string& name,
                             const std::string& legacy_copy_name) {
  Finish();
  previews_.emplace_back();
  previews_.back().name = name;
  previews_.back().legacy_copy = legacy_copy_name;
  trace_ = std::make_unique<Trace>();
}

void PreviewCollector::OnMenuFile(const std::string& name,
                                  const std::string& legacy_copy_name) {
  Start(name, legacy_copy_name);
}

void PreviewCollector::OnField(const FieldRead& field) {
  Trace& trace = *trace_;
  const auto position = static_cast<std::size_t>(field.field);
  if (field.command == 0) {
    trace.header_lines[position] = field.line;
  } else {
    Slot(trace.entry_lines, field.command)[position] = field.line;
  }
  if (!field.present && trace.missing_command < 0) {
    trace.missing_command = field.command;
    trace.missing_field = field.field;
    trace.missing_line = field.line;
  }
  const bool overfull = field.limit == 0 ? field.number > 0xFFu
                                         : field.characters > field.limit;
  if (overfull) {
    trace.overfull.push_back(Trace::Overfull{field.command, field.field,
                                             field.line, field.characters,
                                             field.limit, field.number});
  }
}

void PreviewCollector::OnDataEnd(LineNumber line, std::uint64_t bytes_after) {
  trace_->data_ended = true;
  trace_->data_end_line = line;
  trace_->bytes_after = bytes_after;
}

void PreviewCollector::OnJoined(int command, int item) {
  Slot(trace_->item_of, command) = item;
  if (trace_->first_commands.size() < static_cast<std::size_t>(item)) {
    Slot(trace_->first_commands, item) = command;
    Slot(trace_->collected, item);
    Slot(trace_->completion_source, item);
  }
}

void PreviewCollector::OnCollected(int command, int item) {
  Slot(trace_->collected, item).push_back(command);
}

void PreviewCollector::OnCaseTwin(int command, int earlier) {
  Slot(trace_->case_twin, command) = earlier;
}

void PreviewCollector::OnTextCompletion(int item, int command) {
  Slot(trace_->completion_source, item) = command;
}

void PreviewCollector::OnAssembled(const ConversionRecord& record) {
  MenuPreview& preview = previews_.back();
  Trace& trace = *trace_;
  trace.item_of.resize(static_cast<std::size_t>(record.Commands.Count));
  trace.case_twin.resize(static_cast<std::size_t>(record.Commands.Count));
  Findings found(preview, trace);
  FindHeaderLosses(record.Header, found);
  const LegacyCommandList& commands = record.Commands;
  for (int number = 1; number <= commands.Count; ++number) {
    const int item = found.ItemOf(number) - 1;
    if (item < 0) {
      const int twin = trace.case_twin[static_cast<std::size_t>(number - 1)];
      if (twin != 0) FindCaseTwin(record, number, twin, found);
      continue;
    }
    const int first = trace.first_commands[static_cast<std::size_t>(item)];
    FindShortCode(commands, number, number == first, found);
    if (number == first) {
      FindLostFirstLinks(record, item, number, found);
      if (record.Header.Mode != 0) {
        FindCompletionLoss(record, item, first, found);
      }
    } else {
      FindLostLaterLinks(record, item, number, first, found);
      FindLostOwnFields(record, item, number, found);
    }
  }
  FindOverfullFields(commands, found);
  FillItems(record, found, preview);
}

void PreviewCollector::OnStop(const IoFailure& failure) {
  stopped_ = true;
  failure_ = failure;
}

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
            "another process holds it: " + stops_with});
      } else {
        preview.findings.push_back(
            Finding{0, true, "cannot_be_read",
                    "cannot be read: " + ReportLine(failure)});
      }
      break;
  }
  const bool unreadable = failure.reason == StopReason::kIoError;
  preview.status = unreadable ? kCannotRead : kWouldStop;
}

void PreviewCollector::Stop(const IoFailure& failure, IoError refusal) {
  stopped_ = true;
  failure_ = failure;
  MenuPreview& preview = previews_.back();
  AddStopFinding(preview, failure, refusal);
  if (failure.reason == StopReason::kTooManyItemCommands) {
    Findings found(preview, *trace_);
    Finding& stop = preview.findings.back();
    stop.line = found.EntryLine(failure.command, kEntryText);
  }
}

void ConcludePreview(MenuPreview& preview) {
  std::stable_sort(preview.findings.begin(), preview.findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line < b.line;
                   });
  if (preview.status >= kWouldStop) return;
  bool any_error = false;
  for (const Finding& finding : preview.findings) any_error |= finding.error;
  preview.status = any_error                   ? kWouldStop
                   : preview.findings.empty()  ? kConvertsWhole
                                               : kDropsContent;
}

bool ReadStart(Platform& disk, const std::string& path, std::size_t limit,
               std::string* bytes) {
  FileHandle file = 0;
  if (disk.OpenForSharedReading(path, &file) != kNoError) return false;
  bool read = true;
  char block[4096];
  while (bytes->size() < limit) {
    std::size_t count = 0;
    const std::size_t wanted = std::min(sizeof block, limit - bytes->size());
    if (disk.ReadBlock(file, block, wanted, &count) != kNoError) {
      read = false;
      break;
    }
    if (count == 0) break;
    bytes->append(block, count);
  }
  disk.CloseFile(file);
  return read;
}

namespace {

void ShowReadBack(const ConvertedMenu& menu, MenuPreview& preview) {
  preview.assembled = true;
  LineNumber line = 15;  // after the fourteen header lines
  for (int at = 0; at < menu.ItemCount; ++at) {
    const MenuItem& item = menu.Items[at];
    ItemPreview shown;
    shown.line = line;
    shown.links_line = line + 12;
    shown.key = std::string(item.Key.View());
    shown.text = std::string(item.Text.View());
    for (int link = 0; link < kLinkCount; ++link) {
      shown.links[static_cast<std::size_t>(link)] = item.Links[link];
    }
    line += 23;
    for (int k = 0; k < item.CommandCount; ++k) {
      ItemPreview::Command command;
      command.line = line;
      command.code = std::string(item.Commands[k].Code.View());
      command.data = std::string(item.Commands[k].Data.View());
      shown.commands.push_back(std::move(command));
      line += 6;
    }
    preview.items.push_back(std::move(shown));
  }
}

}  // namespace

// Every file that begins as a converted menu keeps the run from starting.
constexpr std::string_view kNoRunWhileHere =
    "; the run converts nothing while it is here (\"Already converted:\")";

Finding AlreadyConverted() {
  return Finding{0, true, "already_converted",
                 "is a converted menu already: converting it again would "
                 "destroy it" + std::string(kNoRunWhileHere)};
}

void SettleAsConverted(MenuPreview& preview) {
  preview.state = MenuFileState::kConverted;
  preview.reads_whole = false;
  for (Finding& finding : preview.findings) {
    if (finding.kind == "unfinished_menu") finding = AlreadyConverted();
  }
}

bool PreviewMenuFileState(Platform& disk, const std::string& path,
                          MenuPreview& preview) {
  std::string bytes;
  preview.state = MenuFileState::kLegacy;
  if (!ReadStart(disk, path, kFirstBlockSize, &bytes)) return false;
  if (bytes.empty()) preview.state = MenuFileState::kEmpty;
  if (!BeginsAsConvertedMenu(bytes)) return false;
  bytes.clear();
  if (!ReadStart(disk, path, kMaxConvertedBytes + 1, &bytes)) return false;
  auto menu = std::make_unique<ConvertedMenu>();
  preview.state = TellMenuFileState(bytes, *menu);
  const ConvertedReading reading = ReadConvertedMenu(bytes, *menu);
  ShowReadBack(*menu, preview);
  const std::string size = std::to_string(bytes.size());
  switch (preview.state) {
    case MenuFileState::kConverted:
      preview.findings.push_back(AlreadyConverted());
      break;
    case MenuFileState::kUnfinished:
      preview.reads_whole = reading.fault == ConvertedFault::kNone;
      preview.findings.push_back(Finding{
          0, true, "unfinished_menu",
          (reading.fault == ConvertedFault::kNone
               ? "is a converted menu of " + size +
                     " bytes, whole blocks of 256: a run stopped after its "
                     "last block leaves the same bytes, so it may be cut short"
               : "is a converted menu cut short after " + size +
                     " bytes, whole blocks of 256, as a run stopped while "
                     "writing it leaves it") +
              ": the whole legacy menu is only in its legacy copy or the "
              "backup" + std::string(kNoRunWhileHere)});
      break;
    default:
      preview.findings.push_back(Finding{
          reading.line, true, "not_a_menu",
          "begins as a converted menu, but " +
              std::string(ConvertedFaultText(reading.fault)) +
              (reading.fault == ConvertedFault::kDataEnds
                   ? " and not after a whole block of 256 bytes, where a "
                     "stopped run leaves it"
                   : "") +
              ": it is neither a converted nor a legacy menu" +
              std::string(kNoRunWhileHere)});
      break;
  }
  return true;
}

MenuPreview PreviewMenuFile(Platform& disk, const std::string& path) {
  MenuPreview told;
  if (PreviewMenuFileState(disk, path, told)) {
    told.name = path;
    ConcludePreview(told);
    return told;
  }
  DryRunPlatform dry_run(disk, path);
  PreviewCollector collector;
  collector.Start(path, "");
  auto record = std::make_unique<ConversionRecord>();
  {
    LineReader reader(dry_run);
    LineWriter writer(dry_run);
    try {
      // Converted in place, as the converter converts its legacy copy; the
      // converted bytes stay in memory.
      ConvertMenuFile(dry_run, reader, writer, *record, path, path,
                      &collector);
    } catch (const IoFailure& failure) {
      collector.Stop(failure, dry_run.Refusal(path));
    }
  }
  collector.Finish();
  MenuPreview preview = std::move(collector.Previews().front());
  preview.state = told.state;
  if (!collector.Stopped()) {
    if (const std::string* bytes = dry_run.WrittenFile(path)) {
      preview.converted = *bytes;
    }
  }
  ConcludePreview(preview);
  return preview;
}

std::string Escaped(std::string_view text) {
  std::string shown;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      shown += '\\';
      shown += character;
    } else if (byte < 32 || byte > 126) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += character;
    }
  }
  return shown;
}

std::string Quoted(std::string_view text) {
  return "\"" + Escaped(text) + "\"";
}

std::string Counted(long long count, std::string_view noun) {
  return Number(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string FormatFinding(const std::string& name, const Finding& finding,
                          const NameForm& names) {
  return names.Shown(name) + ":" +
         (finding.line > 0 ? Number(finding.line) + ":" : std::string()) +
         (finding.error ? " error: " : " warning: ") + finding.text + "\n";
}

std::string FormatPreview(const MenuPreview& preview, const NameForm& names,
                          bool list_items, bool conclude) {
  std::string out;
  const std::string name = names.Shown(preview.name);
  auto at = [&name](LineNumber line) {
    return line > 0 ? name + ":" + Number(line) + ": " : name + ": ";
  };
  const bool read_back = preview.state != MenuFileState::kLegacy &&
                         preview.state != MenuFileState::kEmpty;
  auto from = [read_back](int legacy_command) {
    return read_back ? std::string()
                     : " (legacy command " + Number(legacy_command) + ")";
  };
  if (preview.assembled && list_items) {
    out += at(0) +
           (read_back
                ? "holds "
                : Counted(preview.command_count, "legacy command") +
                      (preview.command_count == 1 ? " makes " : " make ")) +
           Counted(static_cast<long long>(preview.items.size()), "item") +
           "\n";
    for (std::size_t item = 0; item < preview.items.size(); ++item) {
      const ItemPreview& shown = preview.items[item];
      out += at(shown.line) + "item " +
             Number(static_cast<long long>(item + 1)) + " key " +
             Quoted(shown.key) + " text " + Quoted(shown.text) +
             from(shown.first_command) + "\n";
      for (const ItemPreview::Command& command : shown.commands) {
        out += at(command.line) + "  command " + Quoted(command.code) +
               " data " + Quoted(command.data) +
               from(command.legacy_command) + "\n";
      }
      out += at(shown.links_line) + "  links:";
      for (std::size_t k = 0; k < shown.links.size(); ++k) {
        const int target = shown.links[k];
        out += k == 0 ? " " : ", ";
        const auto index = static_cast<std::size_t>(target - 1);
        out += target == 0 ? "none"
               // A converted file can link past its items.
               : index >= preview.items.size()
                   ? "item " + Number(target)
                   : "item " + Number(target) + " (key " +
                         Quoted(preview.items[index].key) + ")";
      }
      out += "\n";
    }
  }
  for (const Finding& finding : preview.findings) {
    out += FormatFinding(preview.name, finding, names);
  }
  if (!conclude) return out;
  switch (preview.status) {
    case kConvertsWhole:
      out += at(0) + "converts with nothing dropped\n";
      break;
    case kDropsContent:
      out += at(0) + "converts, but drops what the " +
             (preview.findings.size() == 1
                  ? std::string("warning above says")
                  : Number(static_cast<long long>(preview.findings.size())) +
                        " warnings above say") +
             "\n";
      break;
    case kWouldStop:
      out += at(0) + (read_back ? "the run converts nothing while this file "
                                  "is here\n"
                                : "the conversion would stop at this file\n");
      break;
    case kCannotRead:
      break;
  }
  return out;
}

}  // namespace menuconvert
