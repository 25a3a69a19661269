#include "convert/item_assembly.h"

#include <cstdint>
#include <cstring>

#include "convert/link_translation.h"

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

// False when the item holds its 25 commands already.
bool CollectCommand(MenuItem& item, const LegacyCommand& command,
                    bool completes_texts, bool* completed) {
  *completed = completes_texts &&
               (item.ExtraText1.Empty() || item.ExtraText2.Empty());
  if (*completed) {
    item.ExtraText1.Assign(command.ExtraText1.View());
    item.ExtraText2.Assign(command.ExtraText2.View());
    item.Value1 = command.Value1;
    item.Value2 = command.Value2;
  }
  if (item.CommandCount == kMaxItemCommands) return false;
  ItemCommand& added = item.Commands[item.CommandCount++];
  added.Code = command.Code;
  added.ShortText = command.ShortText;
  added.Data.Assign(command.Data.View());
  added.Spare = 0;
  return true;
}

// A legacy key of at most eight bytes held as one number, so that the exact
// collection test is a single comparison.
struct ExactKey {
  std::uint64_t bytes = 0;
  std::uint8_t length = 0;
  bool operator==(const ExactKey& other) const {
    return bytes == other.bytes && length == other.length;
  }
};

ExactKey PackKey(const BoundedText<8>& key) {
  static_assert(sizeof(std::uint64_t) == 8, "a key fits one number");
  ExactKey packed;
  std::memcpy(&packed.bytes, key.bytes, key.length);
  packed.length = key.length;
  return packed;
}

}  // namespace

std::optional<OverfullItem> AssembleMenuItems(
    ConversionRecord& record, const KeyComparison& keys_equal_ignoring_case,
    AssemblyObserver* observer) {
  const LegacyCommandList& commands = record.Commands;
  const bool completes_texts = record.Header.Mode != 0;
  // One pass in file order. A command whose key is exactly an item's key is
  // collected into that item (its first command comes earlier, and the
  // case-ignoring key-list test finds every key equal to itself). Any other
  // command goes to the key-list test against every item: it either makes a
  // new item or, differing from an item's key only in letter case, makes
  // none and is collected nowhere. Each item so collects its commands in
  // file order, as a scan from its first command onwards would.
  record.ItemCount = 0;
  int first_commands[kMaxMenuItems];
  ExactKey item_keys[kMaxMenuItems];
  for (int c = 0; c < commands.Count; ++c) {
    const LegacyCommand& command = commands.Entries[c];
    const ExactKey key = PackKey(command.Key);
    int owner = 0;
    while (owner < record.ItemCount && !(item_keys[owner] == key)) ++owner;
    if (owner == record.ItemCount) {
      int twin = 0;
      while (twin < record.ItemCount &&
             !keys_equal_ignoring_case(record.Items[twin].Key.View(),
                                       command.Key.View())) {
        ++twin;
      }
      if (twin != record.ItemCount) {
        if (observer != nullptr) {
          observer->OnCaseTwin(c + 1, first_commands[twin]);
        }
        continue;
      }
      item_keys[owner] = key;
      first_commands[owner] = c + 1;
      ++record.ItemCount;
      StartItem(record.Items[owner], command);
    }
    if (observer != nullptr) observer->OnJoined(c + 1, owner + 1);
    if (command.Code.length == 2) {
      bool completed = false;
      if (!CollectCommand(record.Items[owner], command, completes_texts,
                          &completed)) {
        return OverfullItem{owner + 1, c + 1};
      }
      if (observer != nullptr) {
        if (completed) observer->OnTextCompletion(owner + 1, c + 1);
        observer->OnCollected(c + 1, owner + 1);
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
  if (observer != nullptr) observer->OnAssembled(record);
  return std::nullopt;
}

}  // namespace menuconvert
