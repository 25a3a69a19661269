/*
 * Records what a conversion reports about each legacy menu file and turns it into that file's
 * preview with its findings. Start opens a preview and a fresh trace, and the On... handlers then
 * note field lines, joins and losses in that trace. Once the header is written, FindLosses checks
 * the assembled record against the trace and FillItems copies the items into the preview. Finish
 * adds the findings on the file's shape and drops the trace. The handlers that write to the trace
 * dereference it unchecked, so they must run between Start and Finish.
 */
#include "check/preview_trace.h"

#include <memory>
#include <string>
#include <utility>

#include "check/finding_rules.h"
#include "formats/number_word.h"

namespace menuconvert {

namespace {

// Numbers count from 1, so 0 must not be passed. Slots skipped by the growth are
// value-initialized: 0, empty or no value. A later call that grows the list invalidates the
// reference.
template <typename T>
T& Slot(std::vector<T>& list, int number) {
  const auto index = static_cast<std::size_t>(number - 1);
  if (list.size() <= index) list.resize(index + 1);
  return list[index];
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
      // The k-th command collected for an item must be the source of its k-th item command, so
      // OnCollected has to be called in the order the record holds them.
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

// Defined here, where Trace is a complete type, as the unique_ptr to it needs for its deletion.
PreviewCollector::PreviewCollector() = default;
PreviewCollector::~PreviewCollector() = default;

void PreviewCollector::Finish() {
  // Without a trace there is nothing left to add, so a repeated call does no harm.
  if (!trace_) return;
  Findings found(previews_.back(), *trace_);
  FindFileShape(*trace_, found);
  trace_.reset();
}

void PreviewCollector::Start(const std::string& name,
                             const std::string& legacy_copy_name) {
  // The previous file must be finished before a new preview is added, since Finish writes to the
  // last one, and before the callback sees it.
  Finish();
  if (finished_ && !previews_.empty()) {
    finished_(previews_.back());
    // With a callback only the current preview is held, and the reference passed to it dies here;
    // without one, the previews pile up.
    previews_.clear();
  }
  ++started_;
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
  // Only the first missing field is kept. The mark for none is -1, since command 0 stands for the
  // header.
  if (!field.present && trace.missing_command < 0) {
    trace.missing_command = field.command;
    trace.missing_field = field.field;
    trace.missing_line = field.line;
  }
  // A limit of 0 marks a number field, overfull when KeptNumber changes its value. Otherwise
  // characters count: with a limit of 40, 40 fit and 41 are recorded.
  const bool overfull = field.limit == 0 ? KeptNumber(field.number) != field.number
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
  // True only for an item's first command, provided new items come in rising order. If two items
  // are known and command 5 joins item 3, 5 is stored; command 7 joining item 3 later changes
  // nothing.
  if (trace_->first_commands.size() < static_cast<std::size_t>(item)) {
    Slot(trace_->first_commands, item) = command;
    // Makes the item's empty list now, so that FillItems can index it even if no command is
    // collected.
    Slot(trace_->collected, item);
    Slot(trace_->completion_source, item);
  }
}

void PreviewCollector::OnCollected(int command, int item) {
  Slot(trace_->collected, item).push_back(command);
  // Slot cannot serve here: vector<bool> yields a proxy, not a bool reference.
  std::vector<bool>& collected = trace_->collected_commands;
  if (collected.size() < static_cast<std::size_t>(command)) {
    collected.resize(static_cast<std::size_t>(command));
  }
  collected[static_cast<std::size_t>(command - 1)] = true;
}

void PreviewCollector::OnCaseTwin(int command, int earlier) {
  Slot(trace_->case_twin, command) = earlier;
}

void PreviewCollector::OnTextCompletion(int item, int command) {
  Slot(trace_->completion_source, item) = command;
}

void PreviewCollector::OnLinkLost(int command, int link, LinkLoss why) {
  Slot(trace_->lost_links, command)[static_cast<std::size_t>(link - 1)] = why;
}

void PreviewCollector::OnAssembled(const ConversionRecord& record) {
  // Only the address is kept, so the record must live until OnHeaderWritten has run.
  trace_->assembled_record = &record;
}

void PreviewCollector::OnHeaderFieldDropped(int field, std::string_view text,
                                            HeaderDrop why) {
  trace_->dropped_header_fields.push_back(
      Trace::DroppedField{field, std::string(text), why});
}

void PreviewCollector::OnHeaderWritten() {
  if (trace_->assembled_record == nullptr) return;
  FindLosses(*trace_->assembled_record);
  // Cleared so that a second call neither repeats the findings nor reads a record that may be
  // gone.
  trace_->assembled_record = nullptr;
}

void PreviewCollector::FindLosses(const ConversionRecord& record) {
  MenuPreview& preview = previews_.back();
  Trace& trace = *trace_;
  const auto command_count = static_cast<std::size_t>(record.Commands.Count);
  // The lists reach only as far as the last command reported. With 5 commands and a twin reported
  // for command 3 alone, case_twin holds 3 entries, and reading command 5 would run past its end.
  trace.item_of.resize(command_count);
  trace.case_twin.resize(command_count);
  trace.collected_commands.resize(command_count);
  trace.lost_links.resize(command_count);
  Findings found(preview, trace);
  FindHeaderLosses(record.Header, found);
  const LegacyCommandList& commands = record.Commands;
  for (int number = 1; number <= commands.Count; ++number) {
    const int item = found.ItemOf(number) - 1;
    // A command that joined no item has number 0, here -1; it yields a finding only if it has a
    // case twin.
    if (item < 0) {
      const int twin = trace.case_twin[static_cast<std::size_t>(number - 1)];
      if (twin != 0) FindCaseTwin(record, number, twin, found);
      continue;
    }
    const int first = trace.first_commands[static_cast<std::size_t>(item)];
    FindShortCode(commands, number, number == first, found);
    if (number == first) {
      FindLostFirstLinks(commands, number, found);
      FindCompletionLoss(record, item, first, found);
    } else {
      FindLostLaterLinks(commands, number, first, found);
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

void PreviewCollector::Stop(const IoFailure& failure, IoError refusal) {
  stopped_ = true;
  failure_ = failure;
  MenuPreview& preview = previews_.back();
  AddStopFinding(preview, failure, refusal);
  if (failure.reason == StopReason::kTooManyItemCommands) {
    // Needs the trace for the command's line, so Stop must come before Finish.
    Findings found(preview, *trace_);
    Finding& stop = preview.findings.back();
    stop.line = found.EntryLine(failure.command, kEntryText);
  }
}

}  // namespace menuconvert
