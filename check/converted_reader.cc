#include "check/converted_reader.h"

#include <algorithm>
#include <cstdint>

#include "formats/flag_string.h"
#include "formats/number_word.h"
#include "formats/record_layout.h"
#include "formats/text_file.h"

namespace menuconvert {
namespace {

// True when `digits` are the decimal text of a value up to `max`, as the
// writer writes it: no sign, no leading zero. With `may_continue`, true
// also when more digits could still make one.
bool IsDecimal(std::string_view digits, std::uint32_t max, bool may_continue) {
  if (digits.empty()) return may_continue;
  if (digits.size() > 1 && digits[0] == '0') return false;
  std::uint32_t value = 0;
  return ParseDecimal(digits, max, &value);
}

// True when `text`, from `at` on, is `groups` more decimal groups of 0 to
// 255 filled with "0" to the flag string's length, or, with
// `may_continue`, the start of such a text; `values` takes the groups of a
// whole one. The groups have no fixed places, so each length a group can
// have is tried.
bool SplitsIntoGroups(std::string_view text, std::size_t at, int groups,
                      bool may_continue, std::uint8_t* values) {
  if (groups == 0) return text.find_first_not_of('0', at) == text.npos;
  if (at == text.size()) {
    // Groups past the flag string's length are cut off.
    for (int i = 0; i < groups; ++i) values[i] = 0;
    return may_continue || at == kFlagStringLength;
  }
  for (std::size_t length = 1; length <= 3; ++length) {
    if (at + length > text.size()) {
      return may_continue && IsDecimal(text.substr(at), 255, true);
    }
    const std::string_view group = text.substr(at, length);
    if (IsDecimal(group, 255, false) &&
        SplitsIntoGroups(text, at + length, groups - 1, may_continue,
                         values + 1)) {
      std::uint32_t value = 0;
      ParseDecimal(group, 255, &value);
      values[0] = static_cast<std::uint8_t>(value);
      return true;
    }
  }
  return false;
}

// The header flag string: the constant group 0, then Mode, Number9,
// Number3 and Number12, which `values` take in this order.
bool IsHeaderFlagString(std::string_view text, bool may_continue,
                        std::uint8_t* values) {
  if (text.size() > kFlagStringLength) return false;
  if (!may_continue && text.size() != kFlagStringLength) return false;
  if (!AllDigits(text)) return false;
  if (text.empty()) return may_continue;
  return text[0] == '0' && SplitsIntoGroups(text, 1, 4, may_continue, values);
}

class ConvertedParse {
 public:
  ConvertedParse(std::string_view bytes, ConvertedMenu& menu)
      : bytes_(bytes), menu_(menu) {}

  ConvertedReading Read() {
    menu_.ItemCount = 0;
    if (ReadHeader()) {
      while (at_ != bytes_.size()) {
        if (menu_.ItemCount == kMaxMenuItems) {
          Fail(ConvertedFault::kTooManyItems);
          break;
        }
        if (!ReadItem(menu_.Items[menu_.ItemCount])) break;
        ++menu_.ItemCount;
      }
    }
    return reading_;
  }

 private:
  enum class LineEnd { kCrLf, kDataEnds, kBadEnd };

  // The next line, without its CR LF; kDataEnds when the data ends before
  // its CR LF, with what of the line there is.
  LineEnd NextLine(std::string_view* text) {
    ++line_;
    const std::size_t end =
        std::min(bytes_.find_first_of("\r\n", at_), bytes_.size());
    *text = bytes_.substr(at_, end - at_);
    if (end == bytes_.size() ||
        (bytes_[end] == '\r' && end + 1 == bytes_.size())) {
      return LineEnd::kDataEnds;
    }
    if (bytes_[end] == '\n' || bytes_[end + 1] != '\n') return LineEnd::kBadEnd;
    at_ = end + 2;
    return LineEnd::kCrLf;
  }

  bool Fail(ConvertedFault fault) {
    reading_.fault = fault;
    reading_.line = line_ + (fault == ConvertedFault::kTooManyItems ? 1 : 0);
    return false;
  }

  // Takes the next line if `fits` it; false, with the fault, otherwise.
  template <typename Fits>
  bool Take(ConvertedFault fault, std::string_view* text, Fits fits) {
    switch (NextLine(text)) {
      case LineEnd::kBadEnd:
        return Fail(ConvertedFault::kLineEnd);
      case LineEnd::kDataEnds:
        return Fail(fits(*text, true) ? ConvertedFault::kDataEnds : fault);
      case LineEnd::kCrLf:
        break;
    }
    return fits(*text, false) || Fail(fault);
  }

  bool Constant(std::string_view value, ConvertedFault fault) {
    std::string_view text;
    return Take(fault, &text, [value](std::string_view t, bool may_continue) {
      return may_continue ? value.substr(0, t.size()) == t : value == t;
    });
  }

  bool Empty() { return Constant("", ConvertedFault::kNotEmpty); }

  template <std::size_t Limit>
  bool Text(BoundedText<Limit>& field) {
    std::string_view text;
    if (!Take(ConvertedFault::kTextTooLong, &text,
              [](std::string_view t, bool) { return t.size() <= Limit; })) {
      return false;
    }
    field.Assign(text);
    return true;
  }

  template <typename Field>
  bool Number(std::uint32_t max, Field& field) {
    std::string_view text;
    if (!Take(ConvertedFault::kNotNumber, &text,
              [max](std::string_view t, bool may_continue) {
                return IsDecimal(t, max, may_continue);
              })) {
      return false;
    }
    std::uint32_t value = 0;
    ParseDecimal(text, max, &value);
    field = static_cast<Field>(value);
    return true;
  }

  // Every line of a record in layout order, up to the first that is not
  // one of a converted menu.
  template <const auto& Layout, typename Record>
  bool ReadRecord(Record& record) {
    return EveryLine<Layout>([&](auto position) {
      return ReadLine<Layout, decltype(position)::value>(record);
    });
  }

  // A template of its own: the record's type must stay dependent where a
  // line kind's branch is discarded.
  template <const auto& Layout, std::size_t Position, typename Record>
  bool ReadLine(Record& record) {
    constexpr auto& line = std::get<Position>(Layout);
    if constexpr (line.kind == LineKind::kText) {
      return Text(line.Of(record));
    } else if constexpr (line.kind == LineKind::kNumber) {
      return Number(line.limit, line.Of(record));
    } else if constexpr (line.kind == LineKind::kModeText) {
      return mode_is_zero_ ? Text(line.Of(record)) : Empty();
    } else if constexpr (line.kind == LineKind::kEmpty) {
      return Empty();
    } else if constexpr (line.kind == LineKind::kTitle) {
      return Constant(kConvertedTitle, ConvertedFault::kTitle);
    } else if constexpr (line.kind == LineKind::kHeaderFlags) {
      return HeaderFlags(record);
    } else {
      static_assert(line.kind == LineKind::kItemFlags);
      return ItemFlags(record);
    }
  }

  bool HeaderFlags(ConvertedMenuHeader& header) {
    std::string_view flags;
    std::uint8_t values[4] = {};
    if (!Take(ConvertedFault::kHeaderFlags, &flags,
              [&values](std::string_view t, bool may_continue) {
                return IsHeaderFlagString(t, may_continue, values);
              })) {
      return false;
    }
    flags.copy(header.Flags.bytes, kFlagStringLength);
    header.Mode = values[0];
    header.Number9 = values[1];
    header.Number3 = values[2];
    header.Number12 = values[3];
    // Every split of the flag string agrees on this: a nonzero Mode starts
    // with a nonzero digit.
    mode_is_zero_ = flags[1] == '0';
    return true;
  }

  bool ItemFlags(const MenuItem& item) {
    const bool marked = item.Text.Empty() && mode_is_zero_;
    return Constant(ItemFlagString(marked).View(), ConvertedFault::kItemFlags);
  }

  bool ReadHeader() {
    menu_.Header = ConvertedMenuHeader{};
    return ReadRecord<kConvertedHeaderLayout>(menu_.Header);
  }

  bool ReadItem(MenuItem& item) {
    item = MenuItem{};
    if (!ReadRecord<kConvertedItemLayout>(item)) return false;
    for (int k = 0; k < item.CommandCount; ++k) {
      if (!ReadRecord<kConvertedCommandLayout>(item.Commands[k])) return false;
    }
    return true;
  }

  std::string_view bytes_;
  ConvertedMenu& menu_;
  std::size_t at_ = 0;
  LineNumber line_ = 0;
  bool mode_is_zero_ = true;
  ConvertedReading reading_;
};

}  // namespace

ConvertedReading ReadConvertedMenu(std::string_view bytes,
                                   ConvertedMenu& menu) {
  return ConvertedParse(bytes, menu).Read();
}

}  // namespace menuconvert
