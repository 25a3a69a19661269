#include "convert/item_assembly.h"

#include <cstdint>
#include <cstring>

namespace menuconvert {
namespace {

// Fills an item slot from the command that makes it; the text bytes behind a
// field's length are never read, so they need no clearing.
void StartItem(MenuItem& item, const LegacyCommand& first) {
  item.Key.AssignFrom(first.Key);
  item.ShortText = first.ShortText;
  item.Text.AssignFrom(first.Text);
  item.ExtraText1.AssignFrom(first.ExtraText1);
  item.ExtraText2.AssignFrom(first.ExtraText2);
  item.Flag1 = item.Flag2 = item.Flag3 = 0;
  for (std::uint8_t& link : item.Links) link = 0;
  for (std::uint8_t& spare : item.Spare) spare = 0;
  item.CommandCount = 0;
  item.Value1 = first.Value1;
  item.Value2 = first.Value2;
  item.SpareWord = 0;
}

// False when the item holds its 25 commands already.
bool CollectCommand(MenuItem& item, const LegacyCommand& command,
                    bool completes_texts, bool* completed) {
  *completed = completes_texts &&
               (item.ExtraText1.Empty() || item.ExtraText2.Empty());
  if (*completed) {
    item.ExtraText1.AssignFrom(command.ExtraText1);
    item.ExtraText2.AssignFrom(command.ExtraText2);
    item.Value1 = command.Value1;
    item.Value2 = command.Value2;
  }
  if (item.CommandCount == kMaxItemCommands) return false;
  ItemCommand& added = item.Commands[item.CommandCount++];
  added.Code = command.Code;
  added.ShortText = command.ShortText;
  added.Data.AssignFrom(command.Data);
  added.Spare = 0;
  return true;
}

// A legacy key of at most eight bytes held as one number, so that comparing
// two keys is a single comparison.
// No initializers: the tables of them are filled as items are made.
struct PackedKey {
  std::uint64_t bytes;
  std::uint8_t length;
  bool operator==(const PackedKey& other) const {
    return bytes == other.bytes && length == other.length;
  }
};

PackedKey PackKey(const BoundedText<8>& key) {
  static_assert(sizeof(std::uint64_t) == 8, "a key fits one number");
  PackedKey packed;
  packed.bytes = 0;
  std::memcpy(&packed.bytes, key.bytes, key.length);
  packed.length = key.length;
  return packed;
}

PackedKey FoldKey(const BoundedText<8>& key) {
  BoundedText<8> folded;
  for (std::size_t at = 0; at < key.length; ++at) {
    const char c = key.bytes[at];
    folded.bytes[at] =
        (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  folded.length = key.length;
  return PackKey(folded);
}

// Where a command's key leads: to the item of exactly that key, to the item
// whose key equals it only with letter case ignored (a case twin), or to no
// item yet.
struct KeyMatch {
  int owner = -1;
  int twin = -1;
};

// The key-list test asked pair by pair, in item order, as the platform
// answers it.
class PairwiseKeys {
 public:
  explicit PairwiseKeys(const KeyComparison& keys_equal_ignoring_case)
      : keys_equal_ignoring_case_(keys_equal_ignoring_case) {}

  KeyMatch Match(const ConversionRecord& record, const LegacyCommand& command,
                 PackedKey key) const {
    KeyMatch match;
    for (int item = 0; item < record.ItemCount; ++item) {
      if (item_keys_[item] == key) {
        match.owner = item;
        return match;
      }
    }
    for (int item = 0; item < record.ItemCount; ++item) {
      if (keys_equal_ignoring_case_(record.Items[item].Key.View(),
                                    command.Key.View())) {
        match.twin = item;
        return match;
      }
    }
    return match;
  }
  void Add(int item, const LegacyCommand&, PackedKey key) {
    item_keys_[item] = key;
  }

 private:
  const KeyComparison& keys_equal_ignoring_case_;
  PackedKey item_keys_[kMaxMenuItems];
};

// ASCII letter folding is an equivalence, so no two items ever have keys
// that fold alike: a table from folded keys to items answers both the exact
// and the case-ignoring test.
class FoldedKeys {
 public:
  FoldedKeys() { std::memset(slots_, 0, sizeof slots_); }

  KeyMatch Match(const ConversionRecord&, const LegacyCommand& command,
                 PackedKey key) {
    folded_ = FoldKey(command.Key);
    slot_ = SlotOf(folded_);
    KeyMatch match;
    for (; slots_[slot_] != 0; slot_ = (slot_ + 1) % kSlots) {
      const int item = slots_[slot_] - 1;
      if (!(folded_keys_[item] == folded_)) continue;
      if (item_keys_[item] == key) {
        match.owner = item;
      } else {
        match.twin = item;
      }
      break;
    }
    return match;
  }
  // Right after the Match that found no item for `command`.
  void Add(int item, const LegacyCommand&, PackedKey key) {
    item_keys_[item] = key;
    folded_keys_[item] = folded_;
    slots_[slot_] = static_cast<std::uint8_t>(item + 1);
  }

 private:
  // Over twice as many slots as items, so that probes stay short.
  static constexpr std::size_t kSlots = 256;
  static_assert(kMaxMenuItems < kSlots / 2 && kMaxMenuItems < 255, "");

  static std::size_t SlotOf(PackedKey key) {
    const std::uint64_t mixed =
        (key.bytes ^ key.length) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 56);
  }

  std::uint8_t slots_[kSlots];  // item number from 1, 0 for a free slot
  PackedKey item_keys_[kMaxMenuItems];
  PackedKey folded_keys_[kMaxMenuItems];
  PackedKey folded_;
  std::size_t slot_ = 0;
};

template <typename Keys>
std::optional<OverfullItem> Assemble(ConversionRecord& record, Keys& keys,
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
  // The item (from 1) of exactly each command's key, 0 for none: the link
  // translation of a link to that command.
  std::uint8_t items_of_commands[kMaxLegacyCommands];
  for (int c = 0; c < commands.Count; ++c) {
    const LegacyCommand& command = commands.Entries[c];
    const PackedKey key = PackKey(command.Key);
    const KeyMatch match = keys.Match(record, command, key);
    int owner = match.owner;
    if (owner < 0) {
      if (match.twin >= 0) {
        items_of_commands[c] = 0;
        if (observer != nullptr) {
          observer->OnCaseTwin(c + 1, first_commands[match.twin]);
        }
        continue;
      }
      owner = record.ItemCount++;
      keys.Add(owner, command, key);
      first_commands[owner] = c + 1;
      StartItem(record.Items[owner], command);
    }
    items_of_commands[c] = static_cast<std::uint8_t>(owner + 1);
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
    const LegacyCommand& first = commands.Entries[first_commands[item] - 1];
    for (int link = 0; link < kLinkCount; ++link) {
      const int target = first.Links[link];
      record.Items[item].Links[link] =
          target == 0 || target > commands.Count
              ? 0
              : items_of_commands[target - 1];
    }
  }
  if (observer != nullptr) observer->OnAssembled(record);
  return std::nullopt;
}

}  // namespace

std::optional<OverfullItem> AssembleMenuItems(
    ConversionRecord& record, const KeyComparison& keys_equal_ignoring_case,
    AssemblyObserver* observer) {
  PairwiseKeys keys(keys_equal_ignoring_case);
  return Assemble(record, keys, observer);
}

std::optional<OverfullItem> AssembleMenuItems(ConversionRecord& record,
                                              AsciiLetterFolding,
                                              AssemblyObserver* observer) {
  FoldedKeys keys;
  return Assemble(record, keys, observer);
}

}  // namespace menuconvert
