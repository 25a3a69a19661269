#include "convert/item_assembly.h"

#include "convert/link_translation.h"
#include "formats/io_failure.h"

namespace menuconvert {
namespace {

// Empties an item slot field by field; the text bytes behind a zero length are
// never read, so they need no clearing.
void ClearItem(MenuItem& item) {
  item.Text.Clear();
  item.ExtraText1.Clear();
  item.ExtraText2.Clear();
  item.Key.Clear();
  item.ShortText.Clear();
  item.Flag1 = item.Flag2 = item.Flag3 = 0;
  for (std::uint8_t& link : item.Links) link = 0;
  for (std::uint8_t& spare : item.Spare) spare = 0;
  item.CommandCount = 0;
  item.Value1 = item.Value2 = 0;
  item.SpareWord = 0;
}

void StartItem(MenuItem& item, const LegacyCommand& first) {
  ClearItem(item);
  item.Key.Assign(first.Key.View());
  item.ShortText = first.ShortText;
  item.Text.Assign(first.Text.View());
  item.Value1 = first.Value1;
  item.Value2 = first.Value2;
  item.ExtraText1.Assign(first.ExtraText1.View());
  item.ExtraText2.Assign(first.ExtraText2.View());
}

void CollectCommand(MenuItem& item, const LegacyCommand& command,
                    bool completes_texts, Platform& platform) {
  if (completes_texts && (item.ExtraText1.Empty() || item.ExtraText2.Empty())) {
    item.ExtraText1.Assign(command.ExtraText1.View());
    item.ExtraText2.Assign(command.ExtraText2.View());
    item.Value1 = command.Value1;
    item.Value2 = command.Value2;
  }
  if (item.CommandCount == kMaxItemCommands) {
    RaiseLimitFailure(platform,
                      "Exception : Menu item holds more than 25 commands");
  }
  ItemCommand& added = item.Commands[item.CommandCount++];
  added.Code = command.Code;
  added.ShortText = command.ShortText;
  added.Data.Assign(command.Data.View());
  added.Spare = 0;
}

}  // namespace

void AssembleMenuItems(ConversionRecord& record, Platform& platform) {
  const LegacyCommandList& commands = record.Commands;
  const bool completes_texts = record.Header.Mode != 0;
  // The item list doubles as the key list: item i holds the key that made it.
  record.ItemCount = 0;
  int first_commands[kMaxMenuItems];
  for (int c = 0; c < commands.Count; ++c) {
    const LegacyCommand& first = commands.Entries[c];
    bool key_is_new = true;
    for (int item = 0; item < record.ItemCount && key_is_new; ++item) {
      key_is_new = !platform.KeysEqualIgnoringCase(
          record.Items[item].Key.View(), first.Key.View());
    }
    if (!key_is_new) continue;
    MenuItem& item = record.Items[record.ItemCount];
    first_commands[record.ItemCount] = c + 1;
    ++record.ItemCount;
    StartItem(item, first);
    for (int d = c; d < commands.Count; ++d) {
      const LegacyCommand& candidate = commands.Entries[d];
      if (candidate.Code.length == 2 && candidate.Key == first.Key) {
        CollectCommand(item, candidate, completes_texts, platform);
      }
    }
  }
  // Links are translated once every item exists, so a link to a key that
  // first occurs further down still finds its item.
  for (int item = 0; item < record.ItemCount; ++item) {
    for (int link = 1; link <= kLinkCount; ++link) {
      record.Items[item].Links[link - 1] =
          TranslateLink(record, link, first_commands[item]);
    }
  }
}

}  // namespace menuconvert
