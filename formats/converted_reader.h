// Reading a converted menu file back: the exact inverse of the converted
// writer, and the state a menu file's bytes are in.
//
// The reader takes exactly the bytes the writer can write: every line ended
// by CR LF, the constant lines as written, each text within its field, each
// number in plain decimal within its field, and the item flag strings the
// writer gives. Where the bytes stop being a converted menu, it says why and
// on which line.
#ifndef MENUCONVERT_FORMATS_CONVERTED_READER_H_
#define MENUCONVERT_FORMATS_CONVERTED_READER_H_

#include <cstddef>
#include <string_view>

#include "formats/bounded_text.h"
#include "formats/flag_string.h"
#include "formats/io_failure.h"
#include "formats/menu_records.h"

namespace menuconvert {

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

enum class ConvertedFault {
  kNone,             // a whole converted menu
  kDataEnds,         // the data ends where more of the menu must follow
  kLineEnd,          // a CR or LF that is not a CR LF ending the line
  kTitle,            // line 1 is not "Menu description"
  kHeaderFlags,      // line 4 is not a header flag string
  kNotEmpty,         // a line that is always empty is not
  kTextTooLong,      // a text longer than its field
  kNotNumber,        // not a plain decimal number within its field
  kItemFlags,        // not the flag string the writer gives this item
  kTooManyItems,     // a 101st item starts
};

struct ConvertedReading {
  ConvertedFault fault = ConvertedFault::kNone;
  // The line, from 1, that stops being one of a converted menu; for
  // kDataEnds, the line the data ends in or before.
  LineNumber line = 0;
};

// Reads `bytes` as a whole converted menu into `menu`, which holds what was
// read up to the fault.
ConvertedReading ReadConvertedMenu(std::string_view bytes,
                                   ConvertedMenu& menu);

// A legacy header that WriteMenuRecords writes as exactly these lines.
LegacyMenuHeader WritableHeader(const ConvertedMenuHeader& converted);

// The most of a file the converter looks at to tell a converted menu.
constexpr std::size_t kFirstBlockSize = 256;

// True when the first block of a file (its first kFirstBlockSize bytes, or
// all of a shorter file) begins as a converted menu does: line 1 is
// "Menu description", line 4 twenty digits of which the first is 0, and
// lines 5 and 6 are empty, each of the six ended within the block. Lines
// may end in CR LF, LF or CR alone, so that a converted menu whose line ends
// an editor changed is still told.
bool BeginsAsConvertedMenu(std::string_view first_block);

enum class MenuFileState {
  kLegacy,      // does not begin as a converted menu: the run converts it
  kConverted,   // a whole converted menu
  kUnfinished,  // the whole blocks of a converted menu, as a stopped run
                // leaves it
  kEmpty,       // no bytes at all
  kOther,       // begins as a converted menu, but is neither
  kUnknown,     // a regular file that cannot be read, so neither is known
};

// A whole converted menu of whole blocks is told unfinished: a run stopped
// right after such a block leaves the same bytes, and only putting the
// legacy copy back is right for both. Where the bytes begin as a converted
// menu, `reading`, when given, takes what reading them found.
MenuFileState TellMenuFileState(std::string_view bytes, ConvertedMenu& menu,
                                ConvertedReading* reading = nullptr);

// "legacy", "converted", "unfinished", "empty", "other" or "unknown".
std::string_view MenuFileStateName(MenuFileState state);

// The reason as a phrase of the listing, such as "line 1 is not \"Menu
// description\"" without the line.
std::string_view ConvertedFaultText(ConvertedFault fault);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_CONVERTED_READER_H_
