#include "formats/legacy_reader.h"

#include <cstdint>
#include <utility>

#include "formats/io_failure.h"

namespace menuconvert {
namespace {

// The fields of one header or command entry, in line order.
class FieldSequence {
 public:
  FieldSequence(LineReader& reader, ReadObserver* observer, int command)
      : reader_(reader), observer_(observer), command_(command) {}

  template <std::size_t Limit>
  void Text(BoundedText<Limit>& field) {
    if (observer_ == nullptr) {
      reader_.ReadStringField(field);
      reader_.FinishLine();
      return;
    }
    FieldRead read = Start();
    read.present = !reader_.AtEndOfFile();
    read.limit = Limit;
    reader_.ReadStringField(field);
    read.text = field.View();
    read.characters = field.length + reader_.FinishLine();
    observer_->OnField(read);
  }

  // A number field keeps the low eight bits of what the line holds.
  std::uint8_t Number() {
    if (observer_ == nullptr) {
      const std::uint32_t value = reader_.ReadNumberField();
      reader_.FinishLine();
      return static_cast<std::uint8_t>(value & 0xFFu);
    }
    FieldRead read = Start();
    read.number = reader_.ReadNumberField(&read.present);
    read.line = reader_.Line();
    reader_.FinishLine();
    observer_->OnField(read);
    return static_cast<std::uint8_t>(read.number & 0xFFu);
  }

 private:
  FieldRead Start() {
    FieldRead read;
    read.command = command_;
    read.field = field_++;
    read.line = reader_.Line();
    return read;
  }

  LineReader& reader_;
  ReadObserver* observer_;
  int command_;
  int field_ = 0;
};

}  // namespace

void ReadLegacyHeader(LineReader& reader, LegacyMenuHeader& header,
                      ReadObserver* observer) {
  FieldSequence fields(reader, observer, 0);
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

void ReadLegacyCommands(LineReader& reader, Platform& platform,
                        LegacyCommandList& commands, ReadObserver* observer) {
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
    FieldSequence fields(reader, observer, commands.Count);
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
  if (observer != nullptr) {
    observer->OnDataEnd(reader.Line(), reader.CountBytesAfterData());
  }
}

}  // namespace menuconvert
