// The records of one conversion: what a legacy menu file holds, the items
// that its converted menu file is written from, and what a converted menu
// file reads back as.
//
// Field names follow the lines they come from; `Links` hold four entries,
// link 1 at index 0.
#ifndef MENUCONVERT_FORMATS_MENU_RECORDS_H_
#define MENUCONVERT_FORMATS_MENU_RECORDS_H_

#include <cstdint>

#include "formats/bounded_text.h"
#include "formats/flag_string.h"

namespace menuconvert {

constexpr int kMaxLegacyCommands = 100;
constexpr int kMaxMenuItems = 100;
constexpr int kMaxItemCommands = 25;
constexpr int kLinkCount = 4;

// The twelve header lines of a legacy menu file, in line order.
struct LegacyMenuHeader {
  BoundedText<255> Text1;
  BoundedText<255> Text2;
  std::uint8_t Number3 = 0;
  BoundedText<30> Text4;
  BoundedText<15> Text5;
  BoundedText<20> Text6;
  BoundedText<20> Text7;
  std::uint8_t Mode = 0;
  std::uint8_t Number9 = 0;
  std::uint8_t Number10 = 0;
  std::uint8_t Number11 = 0;
  std::uint8_t Number12 = 0;
};

// One fourteen-line command entry of a legacy menu file.
struct LegacyCommand {
  BoundedText<79> Text;
  BoundedText<79> ExtraText1;
  BoundedText<79> ExtraText2;
  BoundedText<8> Key;
  BoundedText<8> FallbackKey;
  BoundedText<30> ShortText;
  BoundedText<2> Code;
  BoundedText<79> Data;
  std::uint8_t Value1 = 0;
  std::uint8_t Value2 = 0;
  // Legacy command numbers, counted from 1; 0 for no link.
  std::uint8_t Links[kLinkCount] = {};
};

// The command entries of one legacy menu file, in file order. Entry number n
// (as `Links` count) is Entries[n - 1].
struct LegacyCommandList {
  LegacyCommand Entries[kMaxLegacyCommands];
  int Count = 0;
};

struct ItemCommand {
  BoundedText<2> Code;
  BoundedText<30> ShortText;
  BoundedText<160> Data;
  std::uint8_t Spare = 0;
};

struct MenuItem {
  BoundedText<160> Text;
  BoundedText<160> ExtraText1;
  BoundedText<160> ExtraText2;
  BoundedText<12> Key;
  BoundedText<30> ShortText;
  // Item numbers, counted from 1; 0 for no link.
  std::uint8_t Links[kLinkCount] = {};
  std::uint8_t Spare[6] = {};
  ItemCommand Commands[kMaxItemCommands];
  std::uint8_t CommandCount = 0;
  std::uint8_t Value1 = 0;
  std::uint8_t Value2 = 0;
  std::uint16_t SpareWord = 0;
};

// An item as the converter keeps it: the legacy commands its lines come
// from, as indices into the command list, where a MenuItem would hold copies
// of their fields. Every number of the item that no command gives is 0.
// No initializers: an assembly fills exactly the items it makes.
struct ItemSources {
  // The command that makes the item: its text, key and short text.
  std::uint8_t First;
  // The command whose extra texts and values the item carries: First, or
  // the one text completion took them from.
  std::uint8_t Extras;
  std::uint8_t CommandCount;
  // Item numbers, counted from 1; 0 for no link.
  std::uint8_t Links[kLinkCount];
  std::uint8_t Commands[kMaxItemCommands];
};

struct ItemSourceList {
  ItemSources Items[kMaxMenuItems];
  int Count = 0;
};

// Everything one legacy menu file becomes, read whole before anything is
// written. Large (about half a megabyte): make one and reuse it per file.
struct ConversionRecord {
  LegacyMenuHeader Header;
  LegacyCommandList Commands;
  MenuItem Items[kMaxMenuItems];
  int ItemCount = 0;
};

// The fourteen header lines of a converted menu file as they stand: lines 7
// and 8 (Text1, Text2) are empty in a menu whose Mode is nonzero.
struct ConvertedMenuHeader {
  BoundedText<30> Text4;
  BoundedText<20> Text7;
  FlagText Flags;
  // One set of values the flag string is made of. Several sets can give
  // the same string ("0112..." is Mode 1 and Number9 12, or Mode 11 and
  // Number9 2); every one gives the same lines.
  std::uint8_t Mode = 0;
  std::uint8_t Number9 = 0;
  std::uint8_t Number3 = 0;
  std::uint8_t Number12 = 0;
  BoundedText<255> Text1;
  BoundedText<255> Text2;
  BoundedText<20> Text6;
  std::uint8_t Number10 = 0;
  std::uint8_t Number11 = 0;
};

// Large (over half a megabyte): make one and reuse it.
struct ConvertedMenu {
  ConvertedMenuHeader Header;
  // The flags of each item as the writer set them.
  MenuItem Items[kMaxMenuItems];
  int ItemCount = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_MENU_RECORDS_H_
