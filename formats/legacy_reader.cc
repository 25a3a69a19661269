#include "formats/legacy_reader.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "formats/io_failure.h"
#include "formats/line_index.h"
#include "formats/number_word.h"

namespace menuconvert {
namespace {

// Copies `kept` bytes of a line into a field of Limit bytes; a short field
// in one fixed-size move, which may load from the block's slack and store
// bytes behind the field's length that nothing reads.
template <std::size_t Limit>
[[gnu::always_inline]] inline void CopyField(char (&bytes)[Limit],
                                             const char* from,
                                             std::size_t kept) {
  static_assert(kReadSlack >= 32, "a short field is moved in 32 bytes");
  if constexpr (Limit <= 16) {
    std::memcpy(bytes, from, Limit);
  } else if constexpr (Limit < 32) {
    if (kept <= 16) {
      std::memcpy(bytes, from, 16);
    } else {
      std::memcpy(bytes, from, Limit);
    }
  } else {
    if (kept <= 32) {
      std::memcpy(bytes, from, 32);
    } else {
      std::memcpy(bytes, from, kept);
    }
  }
}

// The fields of a file as the converter reads them: nothing but the reads.
// A header or an entry whose lines the index settles in the block is taken
// from there in one go; any other is read field by field.
class PlainFields {
 public:
  explicit PlainFields(LineReader& reader) : reader_(reader) {}
  void StartCommand(int) {}

  bool WholeHeader(LegacyMenuHeader& header) {
    if (!index_.Ensure(reader_.Unread(), kLegacyHeaderFields)) return false;
    const LineIndex::Lines lines = index_.Unread();
    Line(lines, 0, header.Text1);
    Line(lines, 1, header.Text2);
    Line(lines, 3, header.Text4);
    Line(lines, 4, header.Text5);
    Line(lines, 5, header.Text6);
    Line(lines, 6, header.Text7);
    const bool numbers = Line(lines, 2, &header.Number3) &&
                         Line(lines, 7, &header.Mode) &&
                         Line(lines, 8, &header.Number9) &&
                         Line(lines, 9, &header.Number10) &&
                         Line(lines, 10, &header.Number11) &&
                         Line(lines, 11, &header.Number12);
    if (numbers) PassLines(kLegacyHeaderFields);
    return numbers;
  }

  bool WholeEntry(LegacyCommand& command) {
    if (!index_.Ensure(reader_.Unread(), kLegacyEntryFields)) return false;
    const LineIndex::Lines lines = index_.Unread();
    Line(lines, 0, command.Text);
    Line(lines, 1, command.Key);
    Line(lines, 2, command.FallbackKey);
    Line(lines, 3, command.ShortText);
    Line(lines, 4, command.Code);
    Line(lines, 5, command.Data);
    Line(lines, 12, command.ExtraText1);
    Line(lines, 13, command.ExtraText2);
    const bool numbers = Line(lines, 6, &command.Value1) &&
                         Line(lines, 7, &command.Value2) &&
                         Line(lines, 8, &command.Links[0]) &&
                         Line(lines, 9, &command.Links[1]) &&
                         Line(lines, 10, &command.Links[2]) &&
                         Line(lines, 11, &command.Links[3]);
    if (numbers) PassLines(kLegacyEntryFields);
    return numbers;
  }

  template <std::size_t Limit>
  void Text(BoundedText<Limit>& field) {
    reader_.ReadStringField(field);
    reader_.FinishLine();
  }

  // A number field keeps the low eight bits of what the line holds.
  std::uint8_t Number() {
    const std::uint32_t value = reader_.ReadNumberField();
    reader_.FinishLine();
    return static_cast<std::uint8_t>(value & 0xFFu);
  }

 private:
  // A text field: at most Limit characters of indexed line `n`.
  template <std::size_t Limit>
  [[gnu::always_inline]] static void Line(const LineIndex::Lines& lines,
                                          std::uint32_t n,
                                          BoundedText<Limit>& field) {
    const std::size_t length = lines.Length(n);
    const std::size_t kept = length < Limit ? length : Limit;
    CopyField(field.bytes, lines.Start(n), kept);
    field.length = static_cast<std::uint8_t>(kept);
  }

  // A number field from indexed line `n`, when its line starts with its
  // word: nearly always the whole line, one to three decimal digits. A line
  // that starts with blanks (the number may stand lines further on) or
  // holds a word that is no number is left to the field reads, which pass
  // the blanks or stop the conversion.
  [[gnu::always_inline]] static bool Line(const LineIndex::Lines& lines,
                                          std::uint32_t n,
                                          std::uint8_t* value) {
    const char* const line = lines.Start(n);
    const std::size_t length = lines.Length(n);
    if (length == 0 || static_cast<unsigned char>(line[0]) <= ' ') return false;
    std::uint32_t parsed;
    if (ParseNumberWord(std::string_view(line, length), &parsed)) {
      // A longer word is cut by the field reads.
      if (length >= kMaxWordLength) return false;
      *value = static_cast<std::uint8_t>(parsed & 0xFFu);
      return true;
    }
    // The word is followed by more on its line, or is no number.
    std::size_t word = 1;
    while (word < length && static_cast<unsigned char>(line[word]) > ' ') {
      ++word;
    }
    if (word == length || word >= kMaxWordLength ||
        !ParseNumberWord(std::string_view(line, word), &parsed)) {
      return false;
    }
    *value = static_cast<std::uint8_t>(parsed & 0xFFu);
    return true;
  }

  void PassLines(std::uint32_t lines) {
    reader_.PassTo(index_.Pass(lines), lines);
  }

  LineReader& reader_;
  LineIndex index_;
};

// The same reads, each field reported with its line and what its line held.
class ObservedFields {
 public:
  ObservedFields(LineReader& reader, ReadObserver& observer)
      : reader_(reader), observer_(observer) {}
  void StartCommand(int command) {
    command_ = command;
    field_ = 0;
  }

  template <std::size_t Limit>
  void Text(BoundedText<Limit>& field) {
    FieldRead read = Start();
    read.present = !reader_.AtEndOfFile();
    read.limit = Limit;
    reader_.ReadStringField(field);
    read.text = field.View();
    read.characters = field.length + reader_.FinishLine();
    observer_.OnField(read);
  }

  std::uint8_t Number() {
    FieldRead read = Start();
    read.number = reader_.ReadNumberField(&read.present);
    read.line = reader_.Line();
    reader_.FinishLine();
    observer_.OnField(read);
    return static_cast<std::uint8_t>(read.number & 0xFFu);
  }

  // Every field is reported as it is read.
  bool WholeHeader(LegacyMenuHeader&) { return false; }
  bool WholeEntry(LegacyCommand&) { return false; }

 private:
  FieldRead Start() {
    FieldRead read;
    read.command = command_;
    read.field = field_++;
    read.line = reader_.Line();
    return read;
  }

  LineReader& reader_;
  ReadObserver& observer_;
  int command_ = 0;
  int field_ = 0;
};

template <typename Fields>
void ReadHeaderFields(Fields& fields, LegacyMenuHeader& header) {
  if (fields.WholeHeader(header)) return;
  fields.Text(header.Text1);
  fields.Text(header.Text2);
  header.Number3 = fields.Number();
  fields.Text(header.Text4);
  fields.Text(header.Text5);
  fields.Text(header.Text6);
  fields.Text(header.Text7);
  header.Mode = fields.Number();
  header.Number9 = fields.Number();
  header.Number10 = fields.Number();
  header.Number11 = fields.Number();
  header.Number12 = fields.Number();
}

template <typename Fields>
void ReadCommandEntries(LineReader& reader, Fields& fields, Platform& platform,
                        LegacyCommandList& commands) {
  commands.Count = 0;
  while (!reader.AtEndOfFile()) {
    if (commands.Count == kMaxLegacyCommands) {
      IoFailure failure;
      failure.reason = StopReason::kTooManyCommands;
      failure.command = kMaxLegacyCommands + 1;
      failure.line = reader.Line();
      RaiseStop(platform, std::move(failure));
    }
    LegacyCommand& command = commands.Entries[commands.Count++];
    fields.StartCommand(commands.Count);
    if (fields.WholeEntry(command)) {
      if (command.Key.Empty()) command.Key = command.FallbackKey;
      continue;
    }
    fields.Text(command.Text);
    fields.Text(command.Key);
    fields.Text(command.FallbackKey);
    fields.Text(command.ShortText);
    fields.Text(command.Code);
    fields.Text(command.Data);
    command.Value1 = fields.Number();
    command.Value2 = fields.Number();
    for (std::uint8_t& link : command.Links) link = fields.Number();
    fields.Text(command.ExtraText1);
    fields.Text(command.ExtraText2);
    if (command.Key.Empty()) command.Key = command.FallbackKey;
  }
}

}  // namespace

void ReadLegacyHeader(LineReader& reader, LegacyMenuHeader& header,
                      ReadObserver* observer) {
  if (observer == nullptr) {
    PlainFields fields(reader);
    ReadHeaderFields(fields, header);
  } else {
    ObservedFields fields(reader, *observer);
    ReadHeaderFields(fields, header);
  }
}

void ReadLegacyCommands(LineReader& reader, Platform& platform,
                        LegacyCommandList& commands, ReadObserver* observer) {
  if (observer == nullptr) {
    PlainFields fields(reader);
    ReadCommandEntries(reader, fields, platform, commands);
    return;
  }
  ObservedFields fields(reader, *observer);
  ReadCommandEntries(reader, fields, platform, commands);
  observer->OnDataEnd(reader.Line(), reader.CountBytesAfterData());
}

}  // namespace menuconvert
