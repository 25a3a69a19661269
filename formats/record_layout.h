// The line layouts of the menu records: for each record of a legacy and of a
// converted menu file, its lines in file order, each with its name, what it
// holds, its limit and the field it is read into. The one place where the
// order of a record's lines is kept: the readers walk them at compile time
// (ForEachLine, EveryLine), unrolled as if written out by hand; the writer,
// the preview and the checks take positions (PositionOf), names and bounds
// (kMostBytes) from them.
#ifndef MENUCONVERT_FORMATS_RECORD_LAYOUT_H_
#define MENUCONVERT_FORMATS_RECORD_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "formats/bounded_text.h"
#include "formats/flag_string.h"
#include "formats/menu_records.h"

namespace menuconvert {

enum class LineKind : std::uint8_t {
  kText,         // a text of at most `limit` characters
  kNumber,       // a decimal number; a converted menu holds at most `limit`
  kModeText,     // a text written only where Mode is 0, else an empty line
  kEmpty,        // always written empty
  kTitle,        // the constant first line of a converted menu
  kHeaderFlags,  // the header flag string: 0, Mode, Number9, Number3, Number12
  kItemFlags,    // the item flag string the writer gives the item
};

// One line of a record, as far as a table of plain values tells it.
struct LineLayout {
  int position;  // line within the record, from 0
  std::string_view name;
  LineKind kind;
  // Characters of a text or a constant line, the largest number; 0 for an
  // empty line.
  std::uint32_t limit;
};

// A line read into the record's field `member` (element `element` of an
// array field).
template <typename Record, typename Member>
struct FieldLine {
  std::string_view name;
  LineKind kind;
  std::uint32_t limit;
  Member Record::*member;
  int element;

  template <typename R>
  constexpr auto& Of(R& record) const {
    if constexpr (std::is_array_v<Member>) {
      return (record.*member)[element];
    } else {
      return record.*member;
    }
  }
};

// A line that holds no field of the record.
struct FixedLine {
  std::string_view name;
  LineKind kind;
  std::uint32_t limit;
};

// A text line of kind kText or kModeText, its limit the field's.
template <typename Record, std::size_t Limit>
constexpr FieldLine<Record, BoundedText<Limit>> TextLine(
    std::string_view name, BoundedText<Limit> Record::*member,
    LineKind kind = LineKind::kText) {
  return {name, kind, Limit, member, 0};
}

namespace record_layout_detail {
// Not constexpr: a table that calls it does not compile.
inline std::uint32_t NotInTheTable() { return 0; }
}  // namespace record_layout_detail

// A number line whose `limit` is more than its field holds does not compile.
template <typename Record, typename Value>
constexpr FieldLine<Record, Value> NumberLine(
    std::string_view name, Value Record::*member,
    std::uint32_t limit = std::numeric_limits<Value>::max()) {
  static_assert(std::is_unsigned_v<Value>, "number fields are unsigned");
  return {name, LineKind::kNumber,
          limit <= std::numeric_limits<Value>::max()
              ? limit
              : record_layout_detail::NotInTheTable(),
          member, 0};
}

template <typename Record, typename Value, std::size_t N>
constexpr FieldLine<Record, Value[N]> NumberLine(std::string_view name,
                                                 Value (Record::*member)[N],
                                                 int element) {
  static_assert(std::is_unsigned_v<Value>, "number fields are unsigned");
  return {name, LineKind::kNumber, std::numeric_limits<Value>::max(), member,
          element};
}

constexpr FixedLine EmptyLine() { return {"empty line", LineKind::kEmpty, 0}; }

// The first line of every converted menu, with and without its line end.
inline constexpr std::string_view kConvertedTitleLine = "Menu description\r\n";
inline constexpr std::string_view kConvertedTitle =
    kConvertedTitleLine.substr(0, kConvertedTitleLine.size() - 2);

// The twelve header lines of a legacy menu file.
inline constexpr auto kLegacyHeaderLayout = std::make_tuple(
    TextLine("text 1", &LegacyMenuHeader::Text1),
    TextLine("text 2", &LegacyMenuHeader::Text2),
    NumberLine("number 3", &LegacyMenuHeader::Number3),
    TextLine("text 4", &LegacyMenuHeader::Text4),
    TextLine("text 5", &LegacyMenuHeader::Text5),
    TextLine("text 6", &LegacyMenuHeader::Text6),
    TextLine("text 7", &LegacyMenuHeader::Text7),
    NumberLine("mode", &LegacyMenuHeader::Mode),
    NumberLine("number 9", &LegacyMenuHeader::Number9),
    NumberLine("number 10", &LegacyMenuHeader::Number10),
    NumberLine("number 11", &LegacyMenuHeader::Number11),
    NumberLine("number 12", &LegacyMenuHeader::Number12));

// The fourteen lines of a legacy command entry.
inline constexpr auto kLegacyEntryLayout = std::make_tuple(
    TextLine("text", &LegacyCommand::Text),
    TextLine("key", &LegacyCommand::Key),
    TextLine("fallback key", &LegacyCommand::FallbackKey),
    TextLine("short text", &LegacyCommand::ShortText),
    TextLine("code", &LegacyCommand::Code),
    TextLine("data", &LegacyCommand::Data),
    NumberLine("value 1", &LegacyCommand::Value1),
    NumberLine("value 2", &LegacyCommand::Value2),
    NumberLine("link 1", &LegacyCommand::Links, 0),
    NumberLine("link 2", &LegacyCommand::Links, 1),
    NumberLine("link 3", &LegacyCommand::Links, 2),
    NumberLine("link 4", &LegacyCommand::Links, 3),
    TextLine("extra text 1", &LegacyCommand::ExtraText1),
    TextLine("extra text 2", &LegacyCommand::ExtraText2));

// The fourteen header lines of a converted menu file.
inline constexpr auto kConvertedHeaderLayout = std::make_tuple(
    FixedLine{"title", LineKind::kTitle,
              static_cast<std::uint32_t>(kConvertedTitle.size())},
    TextLine("text 4", &ConvertedMenuHeader::Text4),
    TextLine("text 7", &ConvertedMenuHeader::Text7),
    FixedLine{"header flags", LineKind::kHeaderFlags, kFlagStringLength},
    EmptyLine(),
    EmptyLine(),
    TextLine("text 1", &ConvertedMenuHeader::Text1, LineKind::kModeText),
    TextLine("text 2", &ConvertedMenuHeader::Text2, LineKind::kModeText),
    TextLine("text 6", &ConvertedMenuHeader::Text6),
    NumberLine("number 10", &ConvertedMenuHeader::Number10),
    NumberLine("number 11", &ConvertedMenuHeader::Number11),
    EmptyLine(),
    EmptyLine(),
    EmptyLine());

// The 23 lines of a converted item; its commands follow it.
inline constexpr auto kConvertedItemLayout = std::make_tuple(
    TextLine("text", &MenuItem::Text),
    TextLine("extra text 1", &MenuItem::ExtraText1),
    TextLine("extra text 2", &MenuItem::ExtraText2),
    TextLine("key", &MenuItem::Key),
    TextLine("short text", &MenuItem::ShortText),
    FixedLine{"item flags", LineKind::kItemFlags, kFlagStringLength},
    NumberLine("spare word", &MenuItem::SpareWord),
    NumberLine("value 1", &MenuItem::Value1),
    NumberLine("value 2", &MenuItem::Value2),
    EmptyLine(),
    EmptyLine(),
    EmptyLine(),
    NumberLine("link 1", &MenuItem::Links, 0),
    NumberLine("link 2", &MenuItem::Links, 1),
    NumberLine("link 3", &MenuItem::Links, 2),
    NumberLine("link 4", &MenuItem::Links, 3),
    NumberLine("spare 1", &MenuItem::Spare, 0),
    NumberLine("spare 2", &MenuItem::Spare, 1),
    NumberLine("spare 3", &MenuItem::Spare, 2),
    NumberLine("spare 4", &MenuItem::Spare, 3),
    NumberLine("spare 5", &MenuItem::Spare, 4),
    NumberLine("spare 6", &MenuItem::Spare, 5),
    NumberLine("command count", &MenuItem::CommandCount,
               static_cast<std::uint32_t>(kMaxItemCommands)));

// The six lines of a converted item command.
inline constexpr auto kConvertedCommandLayout = std::make_tuple(
    TextLine("code", &ItemCommand::Code),
    TextLine("short text", &ItemCommand::ShortText),
    TextLine("data", &ItemCommand::Data),
    NumberLine("spare", &ItemCommand::Spare),
    EmptyLine(),
    EmptyLine());

template <const auto& Layout>
constexpr int kLineCount =
    static_cast<int>(std::tuple_size_v<std::decay_t<decltype(Layout)>>);

constexpr int kLegacyHeaderFields = kLineCount<kLegacyHeaderLayout>;
constexpr int kLegacyEntryFields = kLineCount<kLegacyEntryLayout>;
constexpr int kConvertedHeaderLines = kLineCount<kConvertedHeaderLayout>;
constexpr int kConvertedItemLines = kLineCount<kConvertedItemLayout>;
constexpr int kConvertedCommandLines = kLineCount<kConvertedCommandLayout>;

namespace record_layout_detail {

template <typename Layout, std::size_t... P>
constexpr auto PlainLines(const Layout& layout, std::index_sequence<P...>) {
  return std::array<LineLayout, sizeof...(P)>{
      LineLayout{static_cast<int>(P), std::get<P>(layout).name,
                 std::get<P>(layout).kind, std::get<P>(layout).limit}...};
}

template <typename Line, typename Record, typename Member>
constexpr bool Holds(const Line& line, Member Record::*member, int element) {
  if constexpr (std::is_same_v<Line, FieldLine<Record, Member>>) {
    return line.member == member && line.element == element;
  } else {
    return false;
  }
}

template <typename Layout, typename Record, typename Member,
          std::size_t... P>
constexpr int Find(const Layout& layout, Member Record::*member, int element,
                   std::index_sequence<P...>) {
  int position = -1;
  ((position = position < 0 && Holds(std::get<P>(layout), member, element)
                   ? static_cast<int>(P)
                   : position),
   ...);
  // A position asked of a member that no line holds does not compile.
  return position >= 0 ? position : static_cast<int>(NotInTheTable());
}

template <typename Step, std::size_t... P>
[[gnu::always_inline]] inline void Each(Step& step, std::index_sequence<P...>) {
  (step(std::integral_constant<std::size_t, P>{}), ...);
}

template <typename Step, std::size_t... P>
[[gnu::always_inline]] inline bool Every(Step& step,
                                         std::index_sequence<P...>) {
  return (step(std::integral_constant<std::size_t, P>{}) && ...);
}

}  // namespace record_layout_detail

// The layout as plain values, indexed by position.
template <const auto& Layout>
constexpr std::array<LineLayout, kLineCount<Layout>> kPlainLayout =
    record_layout_detail::PlainLines(
        Layout, std::make_index_sequence<kLineCount<Layout>>{});

inline constexpr const auto& kLegacyEntryLines =
    kPlainLayout<kLegacyEntryLayout>;

// The position of the line that holds `member` (its element `element`).
template <const auto& Layout, typename Record, typename Member>
constexpr int PositionOf(Member Record::*member, int element = 0) {
  return record_layout_detail::Find(
      Layout, member, element, std::make_index_sequence<kLineCount<Layout>>{});
}

// Calls `step(position)` for each line in order, `position` a
// std::integral_constant, so that `LineAt<Layout>(position)` names the line
// at compile time.
template <const auto& Layout, typename Step>
[[gnu::always_inline]] inline void ForEachLine(Step&& step) {
  record_layout_detail::Each(step,
                             std::make_index_sequence<kLineCount<Layout>>{});
}

// Calls `step(position)` for each line in order while it returns true; true
// when every line's did.
template <const auto& Layout, typename Step>
[[gnu::always_inline]] inline bool EveryLine(Step&& step) {
  return record_layout_detail::Every(
      step, std::make_index_sequence<kLineCount<Layout>>{});
}

template <const auto& Layout, std::size_t P>
constexpr const auto& LineAt(std::integral_constant<std::size_t, P>) {
  return std::get<P>(Layout);
}

// The most bytes a record of a converted menu takes, every line at its
// longest, line ends included.
template <const auto& Layout>
constexpr std::size_t kMostBytes = [] {
  std::size_t bytes = 0;
  for (const LineLayout& line : kPlainLayout<Layout>) {
    std::size_t digits = 1;
    for (std::uint32_t rest = line.limit; rest >= 10; rest /= 10) ++digits;
    bytes += 2 + (line.kind == LineKind::kNumber ? digits : line.limit);
  }
  return bytes;
}();

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_RECORD_LAYOUT_H_
