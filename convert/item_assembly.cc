#include "convert/item_assembly.h"

#include <cstdint>
#include <cstring>

#include "formats/converted_writer.h"

namespace menuconvert {
namespace {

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

// All eight bytes of the key are loaded at once and those behind its length
// masked off, so they never count.
PackedKey PackKey(const BoundedText<8>& key) {
  static_assert(sizeof(std::uint64_t) == 8, "a key fits one number");
  // Eight bytes from here on are `length` bytes of ones, then zeros, laid
  // out in memory as the key's bytes are, whatever the byte order.
  static constexpr unsigned char kMaskBytes[16] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  PackedKey packed;
  std::uint64_t mask;
  std::memcpy(&packed.bytes, key.bytes, 8);
  std::memcpy(&mask, kMaskBytes + 8 - key.length, 8);
  packed.bytes &= mask;
  packed.length = key.length;
  return packed;
}

// A to Z become a to z in all eight bytes at once: a byte is one of them
// when its low seven bits lie from 'A' to 'Z' and its high bit is clear.
// No sum carries from one byte into the next.
PackedKey FoldKey(PackedKey key) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low_bits = key.bytes & (0x7F * kOnes);
  const std::uint64_t from_a = low_bits + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low_bits + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = from_a & ~past_z & ~key.bytes & (0x80 * kOnes);
  key.bytes |= upper >> 2;
  return key;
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

  KeyMatch Match(int item_count, const LegacyCommand& command,
                 PackedKey key) const {
    KeyMatch match;
    for (int item = 0; item < item_count; ++item) {
      if (item_keys_[item] == key) {
        match.owner = item;
        return match;
      }
    }
    for (int item = 0; item < item_count; ++item) {
      if (keys_equal_ignoring_case_(first_commands_[item]->Key.View(),
                                    command.Key.View())) {
        match.twin = item;
        return match;
      }
    }
    return match;
  }
  void Add(int item, const LegacyCommand& first, PackedKey key) {
    item_keys_[item] = key;
    first_commands_[item] = &first;
  }

 private:
  const KeyComparison& keys_equal_ignoring_case_;
  PackedKey item_keys_[kMaxMenuItems];
  // An item's key is that of its first command.
  const LegacyCommand* first_commands_[kMaxMenuItems];
};

// ASCII letter folding is an equivalence, so no two items ever have keys
// that fold alike: a table from folded keys to items answers both the exact
// and the case-ignoring test.
class FoldedKeys {
 public:
  FoldedKeys() { std::memset(slots_, 0, sizeof slots_); }

  KeyMatch Match(int, const LegacyCommand&, PackedKey key) {
    folded_ = FoldKey(key);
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

// A legacy link `target` (a legacy command number, 0 for none) as an item
// number: the item whose `Key` is exactly that of the linked command (0
// where its key made no item of its own); 0 for no link and for a link past
// the last of `command_count` commands. A link that is there and becomes 0
// is lost, and `lost` is told why.
template <typename OnLost>
std::uint8_t TranslateLink(int target, int command_count,
                           const std::uint8_t* items_of_commands,
                           const OnLost& lost) {
  if (target == 0 || target > command_count) {
    if (target != 0) lost(LinkLoss::kPastLastCommand);
    return 0;
  }
  const std::uint8_t item = items_of_commands[target - 1];
  if (item == 0) lost(LinkLoss::kNoItem);
  return item;
}

// Only the first command of an item gives it links. A link of a later
// command is lost where it would have led elsewhere than the item's own.
void TellLaterLinksLost(const LegacyCommandList& commands,
                        const std::uint8_t* items_of_commands,
                        const ItemSourceList& sources,
                        AssemblyObserver& observer) {
  const auto kept_anyway = [](LinkLoss) {};
  for (int c = 0; c < commands.Count; ++c) {
    const int item = items_of_commands[c] - 1;
    if (item < 0 || sources.Items[item].First == c) continue;
    const std::uint8_t* const links = sources.Items[item].Links;
    for (int link = 0; link < kLinkCount; ++link) {
      const int target = commands.Entries[c].Links[link];
      if (target == 0) continue;
      if (TranslateLink(target, commands.Count, items_of_commands,
                        kept_anyway) != links[link]) {
        observer.OnLinkLost(c + 1, link + 1, LinkLoss::kNotFirstCommand);
      }
    }
  }
}

// An item joined by a collected command, which takes the extra texts and
// values of that command where text completion asks for them. False when
// the item holds its 25 commands already.
bool Collect(ItemSources& item, int index, const LegacyCommandList& commands,
             bool completes_texts, bool* completed) {
  const LegacyCommand& extras = commands.Entries[item.Extras];
  *completed = completes_texts &&
               (extras.ExtraText1.Empty() || extras.ExtraText2.Empty());
  if (*completed) item.Extras = static_cast<std::uint8_t>(index);
  if (item.CommandCount == kMaxItemCommands) return false;
  item.Commands[item.CommandCount++] = static_cast<std::uint8_t>(index);
  return true;
}

template <typename Keys>
std::optional<OverfullItem> Assemble(const LegacyCommandList& commands,
                                     std::uint8_t mode, Keys& keys,
                                     ItemSourceList& sources,
                                     AssemblyObserver* observer) {
  const bool completes_texts = mode != 0;
  // One pass in file order. A command whose key is exactly an item's key is
  // collected into that item (its first command comes earlier, and the
  // case-ignoring key-list test finds every key equal to itself). Any other
  // command goes to the key-list test against every item: it either makes a
  // new item or, differing from an item's key only in letter case, makes
  // none and is collected nowhere. Each item so collects its commands in
  // file order, as a scan from its first command onwards would.
  sources.Count = 0;
  // The item (from 1) of exactly each command's key, 0 for none: the link
  // translation of a link to that command.
  std::uint8_t items_of_commands[kMaxLegacyCommands];
  for (int c = 0; c < commands.Count; ++c) {
    const LegacyCommand& command = commands.Entries[c];
    const PackedKey key = PackKey(command.Key);
    const KeyMatch match = keys.Match(sources.Count, command, key);
    int owner = match.owner;
    if (owner < 0) {
      if (match.twin >= 0) {
        items_of_commands[c] = 0;
        if (observer != nullptr) {
          observer->OnCaseTwin(c + 1, sources.Items[match.twin].First + 1);
        }
        continue;
      }
      owner = sources.Count++;
      ItemSources& made = sources.Items[owner];
      made.First = made.Extras = static_cast<std::uint8_t>(c);
      made.CommandCount = 0;
      keys.Add(owner, command, key);
    }
    items_of_commands[c] = static_cast<std::uint8_t>(owner + 1);
    if (observer != nullptr) observer->OnJoined(c + 1, owner + 1);
    if (command.Code.length == 2) {
      bool completed = false;
      if (!Collect(sources.Items[owner], c, commands, completes_texts,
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
  for (int item = 0; item < sources.Count; ++item) {
    const int first = sources.Items[item].First + 1;
    const LegacyCommand& command = commands.Entries[first - 1];
    std::uint8_t* const links = sources.Items[item].Links;
    for (int link = 0; link < kLinkCount; ++link) {
      const auto lost = [observer, first, link](LinkLoss why) {
        if (observer != nullptr) observer->OnLinkLost(first, link + 1, why);
      };
      links[link] = TranslateLink(command.Links[link], commands.Count,
                                  items_of_commands, lost);
    }
  }
  if (observer != nullptr) {
    TellLaterLinksLost(commands, items_of_commands, sources, *observer);
  }
  return std::nullopt;
}

template <typename Keys>
std::optional<OverfullItem> AssembleRecord(ConversionRecord& record, Keys& keys,
                                           ItemSourceList& sources,
                                           AssemblyObserver* observer,
                                           bool fills_items) {
  const std::optional<OverfullItem> overfull =
      Assemble(record.Commands, record.Header.Mode, keys, sources, observer);
  if (overfull || !(fills_items || observer != nullptr)) return overfull;
  FillMenuItems(record.Commands, sources, record.Items);
  record.ItemCount = sources.Count;
  if (observer != nullptr) observer->OnAssembled(record);
  return overfull;
}

std::optional<OverfullItem> AssembleWith(ConversionRecord& record,
                                         const KeyTest& test,
                                         ItemSourceList& sources,
                                         AssemblyObserver* observer,
                                         bool fills_items) {
  if (test.pairwise) {
    PairwiseKeys keys(test.pairwise);
    return AssembleRecord(record, keys, sources, observer, fills_items);
  }
  FoldedKeys keys;
  return AssembleRecord(record, keys, sources, observer, fills_items);
}

}  // namespace

std::optional<OverfullItem> AssembleItems(ConversionRecord& record,
                                          const KeyTest& keys,
                                          ItemSourceList& sources,
                                          AssemblyObserver* observer) {
  return AssembleWith(record, keys, sources, observer, false);
}

std::optional<OverfullItem> AssembleMenuItems(ConversionRecord& record,
                                              const KeyTest& keys) {
  ItemSourceList sources;
  return AssembleWith(record, keys, sources, nullptr, true);
}

}  // namespace menuconvert
