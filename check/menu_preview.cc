#include "check/menu_preview.h"

#include <algorithm>
#include <cstdio>

#include "app/failure_stop.h"
#include "convert/item_assembly.h"
#include "convert/link_translation.h"
#include "formats/io_failure.h"
#include "formats/legacy_reader.h"
#include "formats/line_reader.h"

namespace menuconvert {
namespace {

constexpr std::size_t kRawReadBlock = 64 * 1024;

IoError ReadWholeFile(Platform& platform, const std::string& path,
                      std::string* bytes) {
  FileHandle file = 0;
  if (const IoError error = platform.OpenForReading(path, &file)) return error;
  std::vector<char> block(kRawReadBlock);
  for (;;) {
    std::size_t count = 0;
    const IoError error =
        platform.ReadBlock(file, block.data(), block.size(), &count);
    if (error != kNoError || count == 0) {
      platform.CloseFile(file);
      return error;
    }
    bytes->append(block.data(), count);
  }
}

std::string Number(int value) { return std::to_string(value); }

std::string CommandName(const LegacyCommandList& commands, int number) {
  return "legacy command " + Number(number) + " (key " +
         Quoted(commands.Entries[number - 1].Key.View()) + ")";
}

// What the item lists look like from the legacy side: which item each command
// belongs to by exact key (-1 for a key that made no item), and each item's
// first and collected commands.
void MapCommandsToItems(MenuPreview& preview, std::vector<int>* item_of) {
  const ConversionRecord& record = *preview.record;
  const LegacyCommandList& commands = record.Commands;
  preview.first_commands.assign(static_cast<std::size_t>(record.ItemCount), 0);
  preview.collected_commands.assign(static_cast<std::size_t>(record.ItemCount),
                                    {});
  item_of->assign(static_cast<std::size_t>(commands.Count), -1);
  for (int c = 0; c < commands.Count; ++c) {
    const LegacyCommand& command = commands.Entries[c];
    for (int item = 0; item < record.ItemCount; ++item) {
      if (record.Items[item].Key.View() != command.Key.View()) continue;
      const auto slot = static_cast<std::size_t>(item);
      (*item_of)[static_cast<std::size_t>(c)] = item;
      if (preview.first_commands[slot] == 0) {
        preview.first_commands[slot] = c + 1;
      }
      if (command.Code.length == 2) {
        preview.collected_commands[slot].push_back(c + 1);
      }
      break;
    }
  }
}

// The line of field `field` of legacy command `number`, 0 if the line walk
// found no such command.
int EntryLine(const LegacyFieldLines& lines, int number, int field) {
  if (number < 1 || static_cast<std::size_t>(number) > lines.entries.size()) {
    return 0;
  }
  return lines.entries[static_cast<std::size_t>(number - 1)]
                      [static_cast<std::size_t>(field)];
}

class FindingList {
 public:
  explicit FindingList(MenuPreview& preview) : preview_(preview) {}
  void Warn(int line, const std::string& text) {
    preview_.findings.push_back(Finding{line, "warning: " + text});
  }
  void Stop(int line, const std::string& text) {
    preview_.findings.push_back(Finding{line, "error: " + text});
  }
  // The line of field `field` of legacy command `number`.
  int EntryLine(int number, int field) const {
    return menuconvert::EntryLine(preview_.lines, number, field);
  }
  int HeaderLine(int field) const {
    return preview_.lines.header[static_cast<std::size_t>(field)];
  }

 private:
  MenuPreview& preview_;
};

void FindHeaderLosses(const LegacyMenuHeader& header, FindingList& found) {
  if (!header.Text5.Empty()) {
    found.Warn(found.HeaderLine(4), "header field 5 " +
                                        Quoted(header.Text5.View()) +
                                        " is never written to the converted "
                                        "menu");
  }
  if (header.Mode == 0) return;
  const std::string because =
      " is dropped because the mode (header field 8) is " +
      Number(header.Mode);
  if (!header.Text1.Empty()) {
    found.Warn(found.HeaderLine(0),
               "header field 1 " + Quoted(header.Text1.View()) + because);
  }
  if (!header.Text2.Empty()) {
    found.Warn(found.HeaderLine(1),
               "header field 2 " + Quoted(header.Text2.View()) + because);
  }
}

// A command with a code of fewer than two characters makes no item command;
// that loses something only when it holds a code, data, or (for a command
// that does not make the item) a short text of its own.
void FindShortCode(const LegacyCommandList& commands, int number,
                   bool makes_item, FindingList& found) {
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
  found.Warn(found.EntryLine(number, kEntryCode), text);
}

// Links of the first command that lead nowhere in the converted menu.
void FindLostFirstLinks(const ConversionRecord& record, int item, int number,
                        const std::vector<int>& item_of, FindingList& found) {
  const LegacyCommandList& commands = record.Commands;
  const LegacyCommand& command = commands.Entries[number - 1];
  for (int k = 0; k < kLinkCount; ++k) {
    const int target = command.Links[k];
    if (target == 0 || record.Items[item].Links[k] != 0) continue;
    std::string why;
    if (target > commands.Count) {
      why = "past the last legacy command (" + Number(commands.Count) + ")";
    } else if (item_of[static_cast<std::size_t>(target - 1)] < 0) {
      why = CommandName(commands, target) + ", which makes no item";
    } else {
      continue;
    }
    found.Warn(found.EntryLine(number, kEntryFirstLink + k),
               CommandName(commands, number) + ": link " + Number(k + 1) +
                   " points to " +
                   (target > commands.Count ? "legacy command " +
                                                  Number(target) + ", "
                                            : std::string()) +
                   why + ", and becomes 0");
  }
}

// Only an item's first command keeps its links; a later command's link is
// lost where it would have led somewhere else than the item's own link.
void FindLostLaterLinks(const ConversionRecord& record, int item, int number,
                        int first, FindingList& found) {
  const LegacyCommand& command = record.Commands.Entries[number - 1];
  for (int k = 0; k < kLinkCount; ++k) {
    if (command.Links[k] == 0) continue;
    if (TranslateLink(record, k + 1, number) == record.Items[item].Links[k]) {
      continue;
    }
    found.Warn(found.EntryLine(number, kEntryFirstLink + k),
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
                       FindingList& found) {
  const LegacyCommand& command = record.Commands.Entries[number - 1];
  const MenuItem& made = record.Items[item];
  std::vector<std::string> lost;
  int line = 0;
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
  found.Warn(line, CommandName(record.Commands, number) + ": its own " + list +
                       (lost.size() == 1 ? " is" : " are") +
                       " dropped: item " + Number(item + 1) +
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
                        const std::vector<int>& collected,
                        FindingList& found) {
  if (record.Header.Mode == 0) return;
  const LegacyCommand& own = record.Commands.Entries[first - 1];
  const MenuItem& made = record.Items[item];
  const bool loses =
      (!own.ExtraText1.Empty() &&
       own.ExtraText1.View() != made.ExtraText1.View()) ||
      (!own.ExtraText2.Empty() &&
       own.ExtraText2.View() != made.ExtraText2.View()) ||
      own.Value1 != made.Value1 || own.Value2 != made.Value2;
  if (!loses) return;
  // The group comes from the last collected command that found either text
  // of the item empty.
  int source = first;
  std::string_view text1 = own.ExtraText1.View();
  std::string_view text2 = own.ExtraText2.View();
  for (const int number : collected) {
    if (!text1.empty() && !text2.empty()) break;
    source = number;
    text1 = record.Commands.Entries[number - 1].ExtraText1.View();
    text2 = record.Commands.Entries[number - 1].ExtraText2.View();
  }
  found.Warn(found.EntryLine(first, kEntryExtraText1),
             CommandName(record.Commands, first) +
                 ": text completion replaces its extra texts and values " +
                 ExtraGroup(own.ExtraText1.View(), own.ExtraText2.View(),
                            own.Value1, own.Value2) +
                 " with those of legacy command " + Number(source) + " " +
                 ExtraGroup(made.ExtraText1.View(), made.ExtraText2.View(),
                            made.Value1, made.Value2));
}

// A command whose key differs from an earlier key only in letter case makes
// no item of its own and is collected into none.
void FindCaseTwin(const MenuPreview& preview, int number, Platform& platform,
                  FindingList& found) {
  const ConversionRecord& record = *preview.record;
  const LegacyCommand& command = record.Commands.Entries[number - 1];
  int twin = 0;
  for (int item = 0; item < record.ItemCount && twin == 0; ++item) {
    if (platform.KeysEqualIgnoringCase(record.Items[item].Key.View(),
                                       command.Key.View())) {
      twin = preview.first_commands[static_cast<std::size_t>(item)];
    }
  }
  found.Warn(found.EntryLine(number, kEntryKey),
             CommandName(record.Commands, number) +
                 " is left out: its key differs from the key " +
                 Quoted(record.Commands.Entries[twin - 1].Key.View()) +
                 " of legacy command " + Number(twin) +
                 " only in letter case, so it makes no item, and links to "
                 "it become 0");
}

const char* const kEntryFieldNames[kLegacyEntryFields] = {
    "text",   "key",    "fallback key", "short text",   "code",
    "data",   "value 1", "value 2",     "link 1",       "link 2",
    "link 3", "link 4", "extra text 1", "extra text 2"};

// Lines that hold more than their field keeps. Those of a command that is
// left out, and of header field 5, which is never written, are already lost
// whole.
void FindOverfullFields(const MenuPreview& preview,
                        const std::vector<int>& item_of, FindingList& found) {
  const LegacyCommandList& commands = preview.record->Commands;
  for (const OverfullField& field : preview.lines.overfull) {
    std::string what;
    std::size_t limit = 0;
    if (field.entry == 0) {
      if (field.field == 4) continue;
      what = "header field " + Number(field.field + 1);
      limit = kHeaderFieldLimits[static_cast<std::size_t>(field.field)];
    } else {
      if (field.entry > commands.Count ||
          item_of[static_cast<std::size_t>(field.entry - 1)] < 0) {
        continue;
      }
      what = CommandName(commands, field.entry) + ": its " +
             kEntryFieldNames[field.field];
      limit = kEntryFieldLimits[static_cast<std::size_t>(field.field)];
    }
    if (limit == 0) {
      found.Warn(field.line, what + " " + std::to_string(field.number) +
                                 " is kept as " +
                                 std::to_string(field.number & 0xFFu) +
                                 ", its low eight bits");
    } else {
      found.Warn(field.line, what + " line holds " +
                                 std::to_string(field.length) +
                                 " characters: only the first " +
                                 std::to_string(limit) + " are kept");
    }
  }
}

void FindLosses(MenuPreview& preview, Platform& platform) {
  const ConversionRecord& record = *preview.record;
  const LegacyCommandList& commands = record.Commands;
  std::vector<int> item_of;
  MapCommandsToItems(preview, &item_of);
  FindingList found(preview);
  FindHeaderLosses(record.Header, found);
  for (int number = 1; number <= commands.Count; ++number) {
    const int item = item_of[static_cast<std::size_t>(number - 1)];
    if (item < 0) {
      FindCaseTwin(preview, number, platform, found);
      continue;
    }
    const int first = preview.first_commands[static_cast<std::size_t>(item)];
    FindShortCode(commands, number, number == first, found);
    if (number == first) {
      FindLostFirstLinks(record, item, number, item_of, found);
      FindCompletionLoss(
          record, item, first,
          preview.collected_commands[static_cast<std::size_t>(item)], found);
    } else {
      FindLostLaterLinks(record, item, number, first, found);
      FindLostOwnFields(record, item, number, found);
    }
  }
  FindOverfullFields(preview, item_of, found);
}

// The assembly stopped at an item's 26th collected command: find it the way
// the assembly walks, items in order of their keys' first occurrence.
void FindOverfullItem(const ConversionRecord& record, Platform& platform,
                      FindingList& found) {
  const LegacyCommandList& commands = record.Commands;
  std::vector<int> firsts;
  for (int c = 1; c <= commands.Count; ++c) {
    const LegacyCommand& first = commands.Entries[c - 1];
    bool key_is_new = true;
    for (const int earlier : firsts) {
      if (platform.KeysEqualIgnoringCase(
              commands.Entries[earlier - 1].Key.View(), first.Key.View())) {
        key_is_new = false;
        break;
      }
    }
    if (!key_is_new) continue;
    firsts.push_back(c);
    int collected = 0;
    for (int d = c; d <= commands.Count; ++d) {
      const LegacyCommand& candidate = commands.Entries[d - 1];
      if (candidate.Code.length != 2 ||
          candidate.Key.View() != first.Key.View()) {
        continue;
      }
      if (++collected <= kMaxItemCommands) continue;
      found.Stop(found.EntryLine(d, kEntryText),
                 CommandName(commands, d) + " would be command " +
                     Number(collected) + " of item " +
                     Number(static_cast<int>(firsts.size())) +
                     ": an item holds at most " + Number(kMaxItemCommands) +
                     " commands: the conversion would stop here with "
                     "\"Exception : Menu item holds more than 25 commands\"");
      return;
    }
  }
  found.Stop(0, "the conversion would stop with \"Exception : Menu item holds "
                "more than 25 commands\"");
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string shown = "\"";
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
  shown += '"';
  return shown;
}

MenuPreview PreviewMenuFile(Platform& platform, const std::string& path) {
  MenuPreview preview;
  preview.name = path;
  FindingList found(preview);
  std::string bytes;
  if (const IoError error = ReadWholeFile(platform, path, &bytes)) {
    preview.status = kCannotRead;
    found.Stop(0, "cannot be read: " + FailureDescription(error));
    return preview;
  }
  preview.lines = LocateLegacyFields(bytes);
  preview.record = std::make_unique<ConversionRecord>();
  ConversionRecord& record = *preview.record;
  {
    LineReader reader(platform);
    try {
      reader.Open(path);
      ReadLegacyHeader(reader, record.Header);
      ReadLegacyCommands(reader, platform, record.Commands);
      reader.Close();
    } catch (const IoFailure& failure) {
      preview.record.reset();
      if (failure.number == kErrorInvalidInput) {
        preview.status = kWouldStop;
        found.Stop(preview.lines.bad_number_line,
                   Quoted(preview.lines.bad_number_word) +
                       " is not a number: the conversion would stop here "
                       "with \"" +
                       FailureDescription(failure.number) + "\"");
      } else if (!failure.report_line.empty()) {
        preview.status = kWouldStop;
        found.Stop(found.EntryLine(kMaxLegacyCommands + 1, kEntryText),
                   "legacy command " + Number(kMaxLegacyCommands + 1) +
                       ": a menu file holds at most " +
                       Number(kMaxLegacyCommands) +
                       " commands: the conversion would stop here with \"" +
                       failure.report_line + "\"");
      } else {
        preview.status = kCannotRead;
        found.Stop(0, "cannot be read: " + FailureDescription(failure.number));
      }
      return preview;
    }
  }
  try {
    AssembleMenuItems(record, platform);
  } catch (const IoFailure&) {
    preview.status = kWouldStop;
    FindOverfullItem(record, platform, found);
    preview.record.reset();
    return preview;
  }
  FindLosses(preview, platform);
  std::stable_sort(preview.findings.begin(), preview.findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line < b.line;
                   });
  preview.status = preview.findings.empty() ? kConvertsWhole : kDropsContent;
  return preview;
}

std::string FormatPreview(const MenuPreview& preview, bool list_items) {
  std::string out;
  const std::string& name = preview.name;
  auto at = [&name](int line) {
    return line > 0 ? name + ":" + Number(line) + ": " : name + ": ";
  };
  if (preview.record && list_items) {
    const ConversionRecord& record = *preview.record;
    out += at(0) + Number(record.Commands.Count) + " legacy commands make " +
           Number(record.ItemCount) + " items\n";
    for (int item = 0; item < record.ItemCount; ++item) {
      const MenuItem& made = record.Items[item];
      const auto slot = static_cast<std::size_t>(item);
      const int first = preview.first_commands[slot];
      out += at(EntryLine(preview.lines, first, kEntryText)) + "item " + Number(item + 1) + " key " +
             Quoted(made.Key.View()) + " text " + Quoted(made.Text.View()) +
             " (legacy command " + Number(first) + ")\n";
      for (int k = 0; k < made.CommandCount; ++k) {
        const ItemCommand& command = made.Commands[k];
        const int from = preview.collected_commands[slot][static_cast<std::size_t>(k)];
        out += at(EntryLine(preview.lines, from, kEntryCode)) +
               "  command " + Quoted(command.Code.View()) + " data " +
               Quoted(command.Data.View()) + " (legacy command " +
               Number(from) + ")\n";
      }
      out += at(EntryLine(preview.lines, first, kEntryFirstLink)) + "  links:";
      for (int k = 0; k < kLinkCount; ++k) {
        const int target = made.Links[k];
        out += k == 0 ? " " : ", ";
        out += target == 0 ? "none"
                           : "item " + Number(target) + " (key " +
                                 Quoted(record.Items[target - 1].Key.View()) +
                                 ")";
      }
      out += "\n";
    }
  }
  for (const Finding& finding : preview.findings) {
    out += at(finding.line) + finding.text + "\n";
  }
  switch (preview.status) {
    case kConvertsWhole:
      out += at(0) + "converts with nothing dropped\n";
      break;
    case kDropsContent:
      out += at(0) + "converts, but drops what the " +
             (preview.findings.size() == 1
                  ? std::string("warning above says")
                  : Number(static_cast<int>(preview.findings.size())) +
                        " warnings above say") +
             "\n";
      break;
    case kWouldStop:
      out += at(0) + "the conversion would stop at this file\n";
      break;
    case kCannotRead:
      break;
  }
  return out;
}

}  // namespace menuconvert
