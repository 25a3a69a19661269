/*
 * Lays out the header and items of a converted menu as CR LF lines in one staging area and hands
 * them over in a single call. Each entry point first takes an upper bound of the bytes needed,
 * then runs the Put functions, which write at `out` and return the new end; the distance from the
 * start is the size handed over. The Put functions do not check for room, so the bounds must cover
 * whatever they touch. PutItems is a template over a view, so the same code writes finished
 * records or items still spread over legacy commands. Where header and items are written by
 * separate calls, the header goes first and its Mode must be passed on with the items.
 */
#include "formats/converted_writer.h"

#include <cstring>
#include <string_view>

#include "formats/flag_string.h"
#include "formats/record_layout.h"

namespace menuconvert {
namespace {

// The lines are laid out in the writer's staging area, each field in place
// and every run of constant lines in one move, and handed over at once.

// The most one line of a field of Limit characters takes.
constexpr std::size_t TextLineBound(std::size_t limit) { return limit + 2; }
// Ten digits and CR LF. The twelve bytes also cover the fixed eight-byte move PutNumber makes for
// small values.
constexpr std::size_t kNumberLineBound = 10 + 2;  // 4294967295

// An upper bound, not the exact size: with a twenty-digit flag string it comes to 686 bytes. The
// 16 is the length of the title.
constexpr std::size_t kHeaderBound =
    TextLineBound(16) + TextLineBound(30) + 2 * TextLineBound(20) +
    TextLineBound(kFlagStringLength) + 2 * TextLineBound(0) +
    2 * TextLineBound(255) + TextLineBound(20) + 2 * kNumberLineBound +
    3 * TextLineBound(0);

// Sized for the fields of MenuItem, which also covers the shorter legacy fields. In the last
// factor the 6 stands for the spare numbers and the 1 for the command count.
constexpr std::size_t kItemBound =
    3 * TextLineBound(160) + TextLineBound(12) + TextLineBound(30) +
    TextLineBound(kFlagStringLength) + 3 * kNumberLineBound +
    3 * TextLineBound(0) + (kLinkCount + 6 + 1) * kNumberLineBound;

constexpr int kItemSpareCount = 6;  // MenuItem::Spare

// Comes to 4 + 32 + 162 + 12 + 4 = 214 bytes for each command.
constexpr std::size_t kItemCommandBound =
    TextLineBound(2) + TextLineBound(30) + TextLineBound(160) +
    kNumberLineBound + 2 * TextLineBound(0);

// The lines below are put in the order of the converted layouts; these keep
// the staging bounds from falling behind them.
static_assert(kHeaderBound >= kMostBytes<kConvertedHeaderLayout> &&
                  kItemBound >= kMostBytes<kConvertedItemLayout> &&
                  kItemCommandBound >= kMostBytes<kConvertedCommandLayout>,
              "a record's lines fit its staging bound");

// The lines of 0 to 255, each in eight bytes of which the first `length`
// are the digits and CR LF.
struct SmallNumberLines {
  // The longest line, "255" with CR LF, takes five bytes. Eight allow a move of constant size, and
  // the zeros behind the line are never counted.
  char lines[256][8];
  std::uint8_t lengths[256];
};

constexpr SmallNumberLines MakeSmallNumberLines() {
  SmallNumberLines table{};
  for (int value = 0; value < 256; ++value) {
    char digits[3] = {};
    int count = 0;
    int left = value;
    // Digits come out last first and are turned round below: 205 gives 5, 0, 2 and is stored as
    // "205" with length 5. The loop runs at least once, so that 0 gets its "0".
    do {
      digits[count++] = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left != 0);
    int at = 0;
    while (count != 0) table.lines[value][at++] = digits[--count];
    table.lines[value][at++] = '\r';
    table.lines[value][at++] = '\n';
    table.lengths[value] = static_cast<std::uint8_t>(at);
  }
  return table;
}

constexpr SmallNumberLines kSmallNumberLines = MakeSmallNumberLines();

// Adds no line end: the constant must bring its own CR LF for every line in it.
char* PutConstant(char* out, std::string_view lines) {
  std::memcpy(out, lines.data(), lines.size());
  return out + lines.size();
}

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// A field of a legacy command (79 characters at most) in one fixed-size
// move, as is any short text; the bytes behind its length are overwritten by
// what follows, or lie past the end handed over. A field's line bound leaves
// room for all of its bytes.
template <std::size_t Limit>
char* PutText(char* out, const BoundedText<Limit>& text) {
  // The whole array is moved whatever the length. A 5-character text in a field of 30 copies 30
  // bytes, but `out` advances by 5 and the CR LF lands right behind the text.
  if constexpr (Limit <= 80) {
    std::memcpy(out, text.bytes, Limit);
  } else {
    // Only fields of more than 80 characters get here, so 16 bytes are there to read and to write
    // even when the text is shorter.
    if (text.length <= 16) {
      std::memcpy(out, text.bytes, 16);
    } else {
      std::memcpy(out, text.bytes, text.length);
    }
  }
  out += text.length;
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

char* PutNumber(char* out, std::uint32_t value) {
  // All eight bytes are copied, but only the line's length is counted: 7 moves `out` by 3. The
  // next line overwrites the rest.
  if (value < 256) {
    std::memcpy(out, kSmallNumberLines.lines[value], 8);
    return out + kSmallNumberLines.lengths[value];
  }
  // Ten digits hold the largest 32-bit value; they are collected last first and copied out
  // backwards.
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) *out++ = digits[--count];
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// The lines of the items as a writer sees them, item by item: the fields of
// MenuItem records ...
class MenuItemView {
 public:
  // PutItems calls the views by name through a template, so each accessor here needs a twin in
  // ItemSourceView. The items are not copied and must outlive the view.
  MenuItemView(const MenuItem* items, int count)
      : items_(items), count_(count) {}
  int Count() const { return count_; }
  // PutItems hands what this returns back to the other accessors without looking inside, which
  // lets each view have its own record type. The index must be below Count().
  const MenuItem& Item(int index) const { return items_[index]; }
  const BoundedText<160>& Text(const MenuItem& item) const { return item.Text; }
  const BoundedText<160>& ExtraText1(const MenuItem& item) const {
    return item.ExtraText1;
  }
  const BoundedText<160>& ExtraText2(const MenuItem& item) const {
    return item.ExtraText2;
  }
  const BoundedText<12>& Key(const MenuItem& item) const { return item.Key; }
  const BoundedText<30>& ShortText(const MenuItem& item) const {
    return item.ShortText;
  }
  std::uint32_t SpareWord(const MenuItem& item) const { return item.SpareWord; }
  std::uint8_t Value1(const MenuItem& item) const { return item.Value1; }
  std::uint8_t Value2(const MenuItem& item) const { return item.Value2; }
  const std::uint8_t* Links(const MenuItem& item) const { return item.Links; }
  std::uint8_t Spare(const MenuItem& item, int at) const {
    return item.Spare[at];
  }
  int CommandCount(const MenuItem& item) const { return item.CommandCount; }
  const ItemCommand& Command(const MenuItem& item, int k) const {
    return item.Commands[k];
  }
  const BoundedText<2>& Code(const ItemCommand& command) const {
    return command.Code;
  }
  const BoundedText<30>& CommandShortText(const ItemCommand& command) const {
    return command.ShortText;
  }
  const BoundedText<160>& Data(const ItemCommand& command) const {
    return command.Data;
  }
  std::uint8_t CommandSpare(const ItemCommand& command) const {
    return command.Spare;
  }

 private:
  const MenuItem* items_;
  int count_;
};

// ... or the fields of the legacy commands an item is made of, where every
// number no command gives is 0.
class ItemSourceView {
 public:
  // Copies no text: an item is a set of indexes into the command list, followed on each access.
  // Both lists must outlive the view and stay unchanged while it is used.
  ItemSourceView(const LegacyCommandList& commands,
                 const ItemSourceList& sources)
      : commands_(commands), sources_(sources) {}
  int Count() const { return sources_.Count; }
  const ItemSources& Item(int index) const { return sources_.Items[index]; }
  const BoundedText<79>& Text(const ItemSources& item) const {
    // Text, Key and ShortText come from the command at First, while the extra texts and the two
    // values come from the one at Extras, which may be a different entry.
    return commands_.Entries[item.First].Text;
  }
  const BoundedText<79>& ExtraText1(const ItemSources& item) const {
    return commands_.Entries[item.Extras].ExtraText1;
  }
  const BoundedText<79>& ExtraText2(const ItemSources& item) const {
    return commands_.Entries[item.Extras].ExtraText2;
  }
  const BoundedText<8>& Key(const ItemSources& item) const {
    return commands_.Entries[item.First].Key;
  }
  const BoundedText<30>& ShortText(const ItemSources& item) const {
    return commands_.Entries[item.First].ShortText;
  }
  std::uint32_t SpareWord(const ItemSources&) const { return 0; }
  std::uint8_t Value1(const ItemSources& item) const {
    return commands_.Entries[item.Extras].Value1;
  }
  std::uint8_t Value2(const ItemSources& item) const {
    return commands_.Entries[item.Extras].Value2;
  }
  const std::uint8_t* Links(const ItemSources& item) const {
    return item.Links;
  }
  std::uint8_t Spare(const ItemSources&, int) const { return 0; }
  int CommandCount(const ItemSources& item) const { return item.CommandCount; }
  const LegacyCommand& Command(const ItemSources& item, int k) const {
    // Two steps: k picks a place in the item's own list, and the number found there is the index
    // into Entries.
    return commands_.Entries[item.Commands[k]];
  }
  const BoundedText<2>& Code(const LegacyCommand& command) const {
    return command.Code;
  }
  const BoundedText<30>& CommandShortText(const LegacyCommand& command) const {
    return command.ShortText;
  }
  const BoundedText<79>& Data(const LegacyCommand& command) const {
    return command.Data;
  }
  std::uint8_t CommandSpare(const LegacyCommand&) const { return 0; }

 private:
  const LegacyCommandList& commands_;
  const ItemSourceList& sources_;
};

// Positions of the header fields the writer may leave out, as FieldRead
// counts them.
constexpr int kHeaderText1Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text1);
constexpr int kHeaderText2Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text2);
constexpr int kHeaderText5Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text5);

// Where a header's left-out fields are told: nowhere, for the converter ...
struct UntoldDrops {
  // Lets PutHeader report without asking whether anyone listens; without an observer the calls do
  // nothing.
  void Dropped(int, std::string_view, HeaderDrop) {}
};

// ... or to an observer.
struct ToldDrops {
  WriteObserver& observer;
  void Dropped(int field, std::string_view text, HeaderDrop why) {
    observer.OnHeaderFieldDropped(field, text, why);
  }
};

template <typename Drops>
char* PutHeader(char* out, const LegacyMenuHeader& header, Drops&& drops) {
  // The order is fixed by the file and is not that of the field numbers; the reader takes the
  // groups back in the same order. Mode 1 and Number9 12 with the others 0 give "0112" followed by
  // zeros.
  const FlagText flags = BuildFlagString(
      {0, header.Mode, header.Number9, header.Number3, header.Number12});
  // Told for every header, even when the text is empty, so an observer that cares only about lost
  // text must check for that itself.
  drops.Dropped(kHeaderText5Field, header.Text5.View(),
                HeaderDrop::kNeverWritten);
  out = PutConstant(out, kConvertedTitleLine);
  out = PutText(out, header.Text4);
  out = PutText(out, header.Text7);
  out = PutText(out, flags.View());
  out = PutConstant(out, "\r\n\r\n");
  // A menu with a nonzero Mode carries its first two texts nowhere.
  if (header.Mode != 0) {
    drops.Dropped(kHeaderText1Field, header.Text1.View(), HeaderDrop::kByMode);
    drops.Dropped(kHeaderText2Field, header.Text2.View(), HeaderDrop::kByMode);
    // Two empty lines keep the places of the texts. Without them Text6 and the numbers would move
    // up and the header would no longer have its fourteen lines.
    out = PutConstant(out, "\r\n\r\n");
  } else {
    out = PutText(out, header.Text1);
    out = PutText(out, header.Text2);
  }
  out = PutText(out, header.Text6);
  out = PutNumber(out, header.Number10);
  out = PutNumber(out, header.Number11);
  return PutConstant(out, "\r\n\r\n\r\n");
}

template <typename Items>
std::size_t ItemsBound(const Items& items) {
  std::size_t bound = 0;
  for (int index = 0; index < items.Count(); ++index) {
    // Commands are counted item by item, as their number varies: three add 642 bytes to the item's
    // own bound. The cast makes the product a std::size_t. No items give 0.
    bound += kItemBound +
             kItemCommandBound * static_cast<std::size_t>(
                                     items.CommandCount(items.Item(index)));
  }
  return bound;
}

template <typename Items>
char* PutItems(char* out, std::uint8_t mode, const Items& items) {
  // Only two flag strings can occur, so both are fetched once before the loop.
  const FlagText& flags_of_text = ItemFlagString(false);
  const FlagText& flags_of_empty_text = ItemFlagString(true);
  for (int index = 0; index < items.Count(); ++index) {
    const auto& item = items.Item(index);
    // ItemFlags in the reader works out the same condition from the text and Mode. If the two ever
    // differ, a file written here is refused on reading with kItemFlags.
    const bool empty_text = items.Text(item).Empty() && mode == 0;
    out = PutText(out, items.Text(item));
    out = PutText(out, items.ExtraText1(item));
    out = PutText(out, items.ExtraText2(item));
    out = PutText(out, items.Key(item));
    out = PutText(out, items.ShortText(item));
    out = PutText(out, empty_text ? flags_of_empty_text.View()
                                  : flags_of_text.View());
    out = PutNumber(out, items.SpareWord(item));
    out = PutNumber(out, items.Value1(item));
    out = PutNumber(out, items.Value2(item));
    out = PutConstant(out, "\r\n\r\n\r\n");
    const std::uint8_t* const links = items.Links(item);
    // All kLinkCount links are written, zeros included, because the reader finds a line by its
    // position and not by a name.
    for (int link = 0; link < kLinkCount; ++link) {
      out = PutNumber(out, links[link]);
    }
    for (int at = 0; at < kItemSpareCount; ++at) {
      out = PutNumber(out, items.Spare(item, at));
    }
    const int command_count = items.CommandCount(item);
    // The count must stand before the commands: nothing marks the end of an item, so it alone
    // tells the reader how many command records follow before the next item's text.
    out = PutNumber(out, static_cast<std::uint32_t>(command_count));
    for (int k = 0; k < command_count; ++k) {
      const auto& command = items.Command(item, k);
      out = PutText(out, items.Code(command));
      out = PutText(out, items.CommandShortText(command));
      out = PutText(out, items.Data(command));
      out = PutNumber(out, items.CommandSpare(command));
      // Two empty lines close each command, making six lines in all.
      out = PutConstant(out, "\r\n\r\n");
    }
  }
  return out;
}

}  // namespace

void WriteMenuHeader(LineWriter& writer, const LegacyMenuHeader& header,
                     WriteObserver* observer) {
  char* const start = writer.StagingArea(kHeaderBound);
  char* end;
  if (observer != nullptr) {
    // The observer hears of the dropped fields while the lines are being laid out.
    end = PutHeader(start, header, ToldDrops{*observer});
    // Called before WriteStaged, so at this point the lines stand in the staging area but have not
    // been handed over.
    observer->OnHeaderWritten();
  } else {
    end = PutHeader(start, header, UntoldDrops{});
  }
  // Hands over only what was laid out; stray bytes that fixed-size moves left past `end` stay
  // behind.
  writer.WriteStaged(static_cast<std::size_t>(end - start));
}

// `mode` must be the Mode of the header written before these items. It decides which flag string
// an item with an empty text gets, and the items do not carry it themselves.
void WriteMenuItems(LineWriter& writer, std::uint8_t mode,
                    const MenuItem* items, int item_count) {
  const MenuItemView view(items, item_count);
  char* const start = writer.StagingArea(ItemsBound(view));
  char* const end = PutItems(start, mode, view);
  writer.WriteStaged(static_cast<std::size_t>(end - start));
}

void WriteConvertedMenu(LineWriter& writer, const LegacyMenuHeader& header,
                        const LegacyCommandList& commands,
                        const ItemSourceList& sources) {
  const ItemSourceView view(commands, sources);
  // One area for the whole menu, so its bound is the sum of both parts.
  char* const start = writer.StagingArea(kHeaderBound + ItemsBound(view));
  // PutHeader runs first, as its result is where PutItems starts; the items follow the header
  // without a gap and take Mode from that same header.
  char* const end = PutItems(PutHeader(start, header, UntoldDrops{}), header.Mode, view);
  writer.WriteStaged(static_cast<std::size_t>(end - start));
}

}  // namespace menuconvert
