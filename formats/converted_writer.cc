#include "formats/converted_writer.h"

#include <cstring>

#include "formats/flag_string.h"

namespace menuconvert {
namespace {

// The lines are laid out in the writer's staging area, each field in place
// and every run of constant lines in one move, and handed over at once.

// The most one line of a field of Limit characters takes.
constexpr std::size_t TextLineBound(std::size_t limit) { return limit + 2; }
constexpr std::size_t kNumberLineBound = 10 + 2;  // 4294967295

constexpr std::size_t kHeaderBound =
    TextLineBound(16) + TextLineBound(30) + 2 * TextLineBound(20) +
    TextLineBound(kFlagStringLength) + 2 * TextLineBound(0) +
    2 * TextLineBound(255) + TextLineBound(20) + 2 * kNumberLineBound +
    3 * TextLineBound(0);

constexpr std::size_t kItemBound =
    3 * TextLineBound(160) + TextLineBound(12) + TextLineBound(30) +
    TextLineBound(kFlagStringLength) + 3 * kNumberLineBound +
    3 * TextLineBound(0) + (kLinkCount + 6 + 1) * kNumberLineBound;

constexpr std::size_t kItemCommandBound =
    TextLineBound(2) + TextLineBound(30) + TextLineBound(160) +
    kNumberLineBound + 2 * TextLineBound(0);

// The lines of 0 to 255, each in eight bytes of which the first `length`
// are the digits and CR LF.
struct SmallNumberLines {
  char lines[256][8];
  std::uint8_t lengths[256];
};

constexpr SmallNumberLines MakeSmallNumberLines() {
  SmallNumberLines table{};
  for (int value = 0; value < 256; ++value) {
    char digits[3] = {};
    int count = 0;
    int left = value;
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

// A short field in one fixed-size move; the bytes behind its length are
// overwritten by what follows, or lie past the end handed over.
template <std::size_t Limit>
char* PutText(char* out, const BoundedText<Limit>& text) {
  if constexpr (Limit <= 16) {
    std::memcpy(out, text.bytes, Limit);
  } else {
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
  if (value < 256) {
    std::memcpy(out, kSmallNumberLines.lines[value], 8);
    return out + kSmallNumberLines.lengths[value];
  }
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

}  // namespace

void WriteMenuHeader(LineWriter& writer, const LegacyMenuHeader& header) {
  const FlagText flags = BuildFlagString(
      {0, header.Mode, header.Number9, header.Number3, header.Number12});
  char* const start = writer.StagingArea(kHeaderBound);
  char* out = PutConstant(start, "Menu description\r\n");
  out = PutText(out, header.Text4);
  out = PutText(out, header.Text7);
  out = PutText(out, flags.View());
  out = PutConstant(out, "\r\n\r\n");
  // A menu with a nonzero Mode carries its first two texts nowhere.
  if (header.Mode != 0) {
    out = PutConstant(out, "\r\n\r\n");
  } else {
    out = PutText(out, header.Text1);
    out = PutText(out, header.Text2);
  }
  out = PutText(out, header.Text6);
  out = PutNumber(out, header.Number10);
  out = PutNumber(out, header.Number11);
  out = PutConstant(out, "\r\n\r\n\r\n");
  writer.WriteStaged(static_cast<std::size_t>(out - start));
}

void WriteMenuItems(LineWriter& writer, std::uint8_t mode, MenuItem* items,
                    int item_count) {
  std::size_t bound = 0;
  for (int index = 0; index < item_count; ++index) {
    bound += kItemBound + kItemCommandBound * items[index].CommandCount;
  }
  // Flag1 is 1 and Flag2 0 for every item, so an item's flag string is one
  // of two, told apart by Flag3.
  static const FlagText flags_of_text = BuildFlagString({1, 0, 0});
  static const FlagText flags_of_empty_text = BuildFlagString({1, 0, 2});
  char* const start = writer.StagingArea(bound);
  char* out = start;
  for (int index = 0; index < item_count; ++index) {
    MenuItem& item = items[index];
    item.Flag1 = 1;
    item.Flag2 = 0;
    const bool empty_text = item.Text.Empty() && mode == 0;
    item.Flag3 = empty_text ? 2 : 0;
    out = PutText(out, item.Text);
    out = PutText(out, item.ExtraText1);
    out = PutText(out, item.ExtraText2);
    out = PutText(out, item.Key);
    out = PutText(out, item.ShortText);
    out = PutText(out, empty_text ? flags_of_empty_text.View()
                                  : flags_of_text.View());
    out = PutNumber(out, item.SpareWord);
    out = PutNumber(out, item.Value1);
    out = PutNumber(out, item.Value2);
    out = PutConstant(out, "\r\n\r\n\r\n");
    for (const std::uint8_t link : item.Links) out = PutNumber(out, link);
    for (const std::uint8_t spare : item.Spare) out = PutNumber(out, spare);
    out = PutNumber(out, item.CommandCount);
    for (int k = 0; k < item.CommandCount; ++k) {
      const ItemCommand& command = item.Commands[k];
      out = PutText(out, command.Code);
      out = PutText(out, command.ShortText);
      out = PutText(out, command.Data);
      out = PutNumber(out, command.Spare);
      out = PutConstant(out, "\r\n\r\n");
    }
  }
  writer.WriteStaged(static_cast<std::size_t>(out - start));
}

}  // namespace menuconvert
