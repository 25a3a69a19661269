#include "formats/converted_writer.h"

#include "formats/flag_string.h"

namespace menuconvert {

void WriteMenuHeader(LineWriter& writer, const LegacyMenuHeader& header) {
  const FlagText flags = BuildFlagString(
      {0, header.Mode, header.Number9, header.Number3, header.Number12});
  writer.WriteTextLine("Menu description");
  writer.WriteTextLine(header.Text4.View());
  writer.WriteTextLine(header.Text7.View());
  writer.WriteTextLine(flags.View());
  writer.WriteTextLine("");
  writer.WriteTextLine("");
  // A menu with a nonzero Mode carries its first two texts nowhere.
  writer.WriteTextLine(header.Mode != 0 ? "" : header.Text1.View());
  writer.WriteTextLine(header.Mode != 0 ? "" : header.Text2.View());
  writer.WriteTextLine(header.Text6.View());
  writer.WriteNumberLine(header.Number10);
  writer.WriteNumberLine(header.Number11);
  writer.WriteTextLine("");
  writer.WriteTextLine("");
  writer.WriteTextLine("");
}

void WriteMenuItems(LineWriter& writer, std::uint8_t mode, MenuItem* items,
                    int item_count) {
  for (int index = 0; index < item_count; ++index) {
    MenuItem& item = items[index];
    item.Flag1 = 1;
    item.Flag2 = 0;
    item.Flag3 = (item.Text.Empty() && mode == 0) ? 2 : 0;
    writer.WriteTextLine(item.Text.View());
    writer.WriteTextLine(item.ExtraText1.View());
    writer.WriteTextLine(item.ExtraText2.View());
    writer.WriteTextLine(item.Key.View());
    writer.WriteTextLine(item.ShortText.View());
    writer.WriteTextLine(
        BuildFlagString({item.Flag1, item.Flag2, item.Flag3}).View());
    writer.WriteNumberLine(item.SpareWord);
    writer.WriteNumberLine(item.Value1);
    writer.WriteNumberLine(item.Value2);
    writer.WriteTextLine("");
    writer.WriteTextLine("");
    writer.WriteTextLine("");
    for (const std::uint8_t link : item.Links) writer.WriteNumberLine(link);
    for (const std::uint8_t spare : item.Spare) writer.WriteNumberLine(spare);
    writer.WriteNumberLine(item.CommandCount);
    for (int k = 0; k < item.CommandCount; ++k) {
      const ItemCommand& command = item.Commands[k];
      writer.WriteTextLine(command.Code.View());
      writer.WriteTextLine(command.ShortText.View());
      writer.WriteTextLine(command.Data.View());
      writer.WriteNumberLine(command.Spare);
      writer.WriteTextLine("");
      writer.WriteTextLine("");
    }
  }
}

}  // namespace menuconvert
