#include "formats/legacy_reader.h"

#include <cstdint>

#include "formats/io_failure.h"

namespace menuconvert {
namespace {

template <std::size_t Limit>
void ReadText(LineReader& reader, BoundedText<Limit>& field) {
  reader.ReadStringField(field);
  reader.FinishLine();
}

// A number field keeps the low eight bits of what the line holds.
std::uint8_t ReadNumber(LineReader& reader) {
  const std::uint32_t value = reader.ReadNumberField();
  reader.FinishLine();
  return static_cast<std::uint8_t>(value & 0xFFu);
}

}  // namespace

void ReadLegacyHeader(LineReader& reader, LegacyMenuHeader& header) {
  ReadText(reader, header.Text1);
  ReadText(reader, header.Text2);
  header.Number3 = ReadNumber(reader);
  ReadText(reader, header.Text4);
  ReadText(reader, header.Text5);
  ReadText(reader, header.Text6);
  ReadText(reader, header.Text7);
  header.Mode = ReadNumber(reader);
  header.Number9 = ReadNumber(reader);
  header.Number10 = ReadNumber(reader);
  header.Number11 = ReadNumber(reader);
  header.Number12 = ReadNumber(reader);
}

void ReadLegacyCommands(LineReader& reader, Platform& platform,
                        LegacyCommandList& commands) {
  commands.Count = 0;
  while (!reader.AtEndOfFile()) {
    if (commands.Count == kMaxLegacyCommands) {
      RaiseLimitFailure(platform,
                        "Exception : Menu file holds more than 100 commands");
    }
    LegacyCommand& command = commands.Entries[commands.Count++];
    ReadText(reader, command.Text);
    ReadText(reader, command.Key);
    ReadText(reader, command.FallbackKey);
    ReadText(reader, command.ShortText);
    ReadText(reader, command.Code);
    ReadText(reader, command.Data);
    command.Value1 = ReadNumber(reader);
    command.Value2 = ReadNumber(reader);
    for (std::uint8_t& link : command.Links) link = ReadNumber(reader);
    ReadText(reader, command.ExtraText1);
    ReadText(reader, command.ExtraText2);
    if (command.Key.Empty()) command.Key = command.FallbackKey;
  }
}

}  // namespace menuconvert
