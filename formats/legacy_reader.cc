#include "formats/legacy_reader.h"

#include <cstdint>
#include <utility>

#include "formats/block_lines.h"
#include "formats/io_failure.h"

namespace menuconvert {
namespace {

// The fields of a file as the converter reads them: nothing but the reads.
// A header or an entry whose lines all lie in the block is taken there in
// one go; any other is read field by field.
class PlainFields {
 public:
  explicit PlainFields(LineReader& reader) : reader_(reader) {}
  void StartCommand(int) {}

  bool WholeHeader(LegacyMenuHeader& header) {
    BlockLines lines(reader_.Unread());
    const bool whole =
        lines.Text(header.Text1) && lines.Text(header.Text2) &&
        lines.Number(&header.Number3) && lines.Text(header.Text4) &&
        lines.Text(header.Text5) && lines.Text(header.Text6) &&
        lines.Text(header.Text7) && lines.Number(&header.Mode) &&
        lines.Number(&header.Number9) && lines.Number(&header.Number10) &&
        lines.Number(&header.Number11) && lines.Number(&header.Number12);
    if (whole) reader_.PassTo(lines.Next(), lines.LineEnds());
    return whole;
  }

  bool WholeEntry(LegacyCommand& command) {
    BlockLines lines(reader_.Unread());
    const bool whole =
        lines.Text(command.Text) && lines.Text(command.Key) &&
        lines.Text(command.FallbackKey) && lines.Text(command.ShortText) &&
        lines.Text(command.Code) && lines.Text(command.Data) &&
        lines.Number(&command.Value1) && lines.Number(&command.Value2) &&
        lines.Number(&command.Links[0]) && lines.Number(&command.Links[1]) &&
        lines.Number(&command.Links[2]) && lines.Number(&command.Links[3]) &&
        lines.Text(command.ExtraText1) && lines.Text(command.ExtraText2);
    if (whole) reader_.PassTo(lines.Next(), lines.LineEnds());
    return whole;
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
  LineReader& reader_;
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
