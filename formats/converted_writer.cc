#include "formats/converted_writer.h"

#include <cstring>
#include <string_view>
#include <type_traits>

#include "formats/flag_string.h"
#include "formats/record_layout.h"

namespace menuconvert {
namespace {

// The lines are laid out in the writer's staging area, each field in place,
// and handed over at once. A record's lines take at most kMostBytes of its
// layout; the fixed-size moves below reach up to kMoveSlack bytes further.
constexpr std::size_t kHeaderBound = kMostBytes<kConvertedHeaderLayout>;
constexpr std::size_t kItemBound = kMostBytes<kConvertedItemLayout>;
constexpr std::size_t kItemCommandBound = kMostBytes<kConvertedCommandLayout>;
constexpr std::size_t kMoveSlack = 8;

// The lines of 0 to 255, each in eight bytes of which the first `length`
// are the digits and CR LF: most numbers a menu holds are one move.
struct SmallNumberLines {
  // The longest line, "255" with CR LF, takes five bytes. Eight allow a move of constant size, and
  // the zeros behind the line are never counted.
  char lines[256][8];
  std::uint8_t lengths[256];
};

constexpr SmallNumberLines MakeSmallNumberLines() {
  SmallNumberLines table{};
  for (std::uint32_t value = 0; value < 256; ++value) {
    char* const end = PutDecimal(table.lines[value], value);
    end[0] = '\r';
    end[1] = '\n';
    table.lengths[value] =
        static_cast<std::uint8_t>(end + 2 - table.lines[value]);
  }
  return table;
}

constexpr SmallNumberLines kSmallNumberLines = MakeSmallNumberLines();

// Adds no line end: the constant must bring its own CR LF for every line in it.
char* PutConstant(char* out, std::string_view lines) {
  std::memcpy(out, lines.data(), lines.size());
  return out + lines.size();
}

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// A field of a legacy command (79 characters at most) in one fixed-size
// move, as is any short text; the bytes behind its length are overwritten by
// what follows, or lie past the end handed over. A line's bound leaves room
// for all of its field's bytes.
template <std::size_t Limit>
char* Put(char* out, const BoundedText<Limit>& text) {
  if constexpr (Limit <= 80) {
    std::memcpy(out, text.bytes, Limit);
  } else if (text.length <= 16) {
    std::memcpy(out, text.bytes, 16);
  } else {
    std::memcpy(out, text.bytes, text.length);
  }
  out += text.length;
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

char* Put(char* out, std::uint32_t value) {
  if (value < 256) {
    std::memcpy(out, kSmallNumberLines.lines[value], 8);
    return out + kSmallNumberLines.lengths[value];
  }
  out = PutDecimal(out, value);
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// An item as the converter keeps it: the legacy commands it is written from.
// The two commands most of its lines come from are found once.
struct SourcedItem {
  SourcedItem(const LegacyCommandList& list, const ItemSources& item)
      : commands(list),
        sources(item),
        first(list.Entries[item.First]),
        extras(list.Entries[item.Extras]) {}
  const LegacyCommandList& commands;
  const ItemSources& sources;
  const LegacyCommand& first;   // the text, key and short text
  const LegacyCommand& extras;  // the extra texts and values
};

template <typename Line, typename Record, typename Member>
constexpr bool Holds(const Line& line, Member Record::*member) {
  if constexpr (std::is_same_v<Line, FieldLine<Record, Member>>) {
    return line.member == member;
  } else {
    return false;
  }
}

template <std::size_t P>
using At = std::integral_constant<std::size_t, P>;

// The field of a line: read from a MenuItem record as the layout names it
// ...
template <std::size_t P>
const auto& LineField(const MenuItem& item, At<P> position) {
  return LineAt<kConvertedItemLayout>(position).Of(item);
}

template <std::size_t P>
const auto& LineField(const ItemCommand& command, At<P> position) {
  return LineAt<kConvertedCommandLayout>(position).Of(command);
}

// ... or from legacy commands: the text, key and short text of the one that
// makes the item, the extra texts and values of the one text completion
// chose (that one, or a collected one), each item command's fields from its
// command. A number no command gives is 0.
template <std::size_t P>
decltype(auto) LineField(const SourcedItem& item, At<P> position) {
  constexpr auto& line = LineAt<kConvertedItemLayout>(position);
  const LegacyCommand& first = item.first;
  const LegacyCommand& extras = item.extras;
  if constexpr (Holds(line, &MenuItem::Text)) {
    return (first.Text);
  } else if constexpr (Holds(line, &MenuItem::Key)) {
    return (first.Key);
  } else if constexpr (Holds(line, &MenuItem::ShortText)) {
    return (first.ShortText);
  } else if constexpr (Holds(line, &MenuItem::ExtraText1)) {
    return (extras.ExtraText1);
  } else if constexpr (Holds(line, &MenuItem::ExtraText2)) {
    return (extras.ExtraText2);
  } else if constexpr (Holds(line, &MenuItem::Value1)) {
    return extras.Value1;
  } else if constexpr (Holds(line, &MenuItem::Value2)) {
    return extras.Value2;
  } else if constexpr (Holds(line, &MenuItem::Links)) {
    return item.sources.Links[line.element];
  } else if constexpr (Holds(line, &MenuItem::CommandCount)) {
    return item.sources.CommandCount;
  } else {
    return std::uint8_t{0};
  }
}

template <std::size_t P>
decltype(auto) LineField(const LegacyCommand& command, At<P> position) {
  constexpr auto& line = LineAt<kConvertedCommandLayout>(position);
  if constexpr (Holds(line, &ItemCommand::Code)) {
    return (command.Code);
  } else if constexpr (Holds(line, &ItemCommand::ShortText)) {
    return (command.ShortText);
  } else if constexpr (Holds(line, &ItemCommand::Data)) {
    return (command.Data);
  } else {
    return std::uint8_t{0};
  }
}

int CommandCount(const MenuItem& item) { return item.CommandCount; }
int CommandCount(const SourcedItem& item) { return item.sources.CommandCount; }
const ItemCommand& CommandOf(const MenuItem& item, int k) {
  return item.Commands[k];
}
const LegacyCommand& CommandOf(const SourcedItem& item, int k) {
  return item.commands.Entries[item.sources.Commands[k]];
}

constexpr At<PositionOf<kConvertedItemLayout>(&MenuItem::Text)> kTextLine{};

// Each line of `Layout` in order, its field taken from `record`.
template <const auto& Layout, typename Record>
[[gnu::always_inline]] inline char* PutRecord(char* out, const Record& record,
                                              const FlagText& item_flags) {
  ForEachLine<Layout>([&](auto position) {
    constexpr auto& line = LineAt<Layout>(position);
    if constexpr (line.kind == LineKind::kEmpty) {
      out = PutConstant(out, "\r\n");
    } else if constexpr (line.kind == LineKind::kItemFlags) {
      out = Put(out, item_flags.View());
    } else {
      using Field = std::decay_t<decltype(LineField(record, position))>;
      if constexpr (std::is_unsigned_v<Field>) {
        out = Put(out, static_cast<std::uint32_t>(LineField(record, position)));
      } else {
        static_assert(Field::kLimit <= line.limit, "the field fits its line");
        out = Put(out, LineField(record, position));
      }
    }
  });
  return out;
}

// Each field of `to` that a line of `Layout` holds, taken from `from`.
template <const auto& Layout, typename To, typename From>
void FillRecord(To& to, const From& from) {
  ForEachLine<Layout>([&](auto position) {
    constexpr auto& line = LineAt<Layout>(position);
    if constexpr (!std::is_same_v<std::decay_t<decltype(line)>, FixedLine>) {
      auto& field = line.Of(to);
      if constexpr (std::is_unsigned_v<std::decay_t<decltype(field)>>) {
        field = LineField(from, position);
      } else {
        field.AssignFrom(LineField(from, position));
      }
    }
  });
}

template <typename Item>
std::size_t ItemBound(const Item& item) {
  return kItemBound +
         kItemCommandBound * static_cast<std::size_t>(CommandCount(item));
}

// `flags` are ItemFlagString(false) and ItemFlagString(true).
template <typename Item>
char* PutItem(char* out, std::uint8_t mode, const Item& item,
              const FlagText* const* flags) {
  const bool empty_text = mode == 0 && LineField(item, kTextLine).Empty();
  out = PutRecord<kConvertedItemLayout>(out, item, *flags[empty_text]);
  for (int k = 0; k < CommandCount(item); ++k) {
    out =
        PutRecord<kConvertedCommandLayout>(out, CommandOf(item, k), *flags[0]);
  }
  return out;
}

// Positions of the header fields the writer may leave out, as FieldRead
// counts them.
constexpr int kHeaderText1Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text1);
constexpr int kHeaderText2Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text2);
constexpr int kHeaderText5Field =
    PositionOf<kLegacyHeaderLayout>(&LegacyMenuHeader::Text5);

void TellDropped(WriteObserver* observer, int field, std::string_view text,
                 HeaderDrop why) {
  if (observer != nullptr) observer->OnHeaderFieldDropped(field, text, why);
}

char* PutHeader(char* out, const LegacyMenuHeader& header,
                WriteObserver* observer) {
  const FlagText flags = BuildFlagString(
      {0, header.Mode, header.Number9, header.Number3, header.Number12});
  TellDropped(observer, kHeaderText5Field, header.Text5.View(),
              HeaderDrop::kNeverWritten);
  out = PutConstant(out, kConvertedTitleLine);
  out = Put(out, header.Text4);
  out = Put(out, header.Text7);
  out = Put(out, flags.View());
  out = PutConstant(out, "\r\n\r\n");
  // A menu with a nonzero Mode carries its first two texts nowhere.
  if (header.Mode != 0) {
    TellDropped(observer, kHeaderText1Field, header.Text1.View(),
                HeaderDrop::kByMode);
    TellDropped(observer, kHeaderText2Field, header.Text2.View(),
                HeaderDrop::kByMode);
    out = PutConstant(out, "\r\n\r\n");
  } else {
    out = Put(out, header.Text1);
    out = Put(out, header.Text2);
  }
  out = Put(out, header.Text6);
  out = Put(out, header.Number10);
  out = Put(out, header.Number11);
  out = PutConstant(out, "\r\n\r\n\r\n");
  if (observer != nullptr) observer->OnHeaderWritten();
  return out;
}

// The header, then `count` items, `item_at(at)` each, laid out in the
// staging area and handed over at once.
template <typename ItemAt>
void WriteFile(LineWriter& writer, const LegacyMenuHeader& header,
               WriteObserver* observer, int count, const ItemAt& item_at) {
  std::size_t bound = kHeaderBound + kMoveSlack;
  for (int at = 0; at < count; ++at) bound += ItemBound(item_at(at));
  char* const start = writer.StagingArea(bound);
  char* out = PutHeader(start, header, observer);
  const FlagText* const flags[2] = {&ItemFlagString(false),
                                    &ItemFlagString(true)};
  for (int at = 0; at < count; ++at) {
    out = PutItem(out, header.Mode, item_at(at), flags);
  }
  writer.WriteStaged(static_cast<std::size_t>(out - start));
}

}  // namespace

void WriteConvertedMenu(LineWriter& writer, const LegacyMenuHeader& header,
                        const LegacyCommandList& commands,
                        const ItemSourceList& sources,
                        WriteObserver* observer) {
  WriteFile(writer, header, observer, sources.Count, [&](int at) {
    return SourcedItem{commands, sources.Items[at]};
  });
}

void WriteMenuRecords(LineWriter& writer, const LegacyMenuHeader& header,
                      const MenuItem* items, int item_count) {
  WriteFile(writer, header, nullptr, item_count,
            [items](int at) -> const MenuItem& { return items[at]; });
}

void FillMenuItems(const LegacyCommandList& commands,
                   const ItemSourceList& sources, MenuItem* items) {
  for (int at = 0; at < sources.Count; ++at) {
    const SourcedItem item{commands, sources.Items[at]};
    FillRecord<kConvertedItemLayout>(items[at], item);
    for (int k = 0; k < CommandCount(item); ++k) {
      FillRecord<kConvertedCommandLayout>(items[at].Commands[k],
                                          CommandOf(item, k));
    }
  }
}

}  // namespace menuconvert
