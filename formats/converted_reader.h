// Reading a converted menu file back: the exact inverse of the converted
// writer, and the first block's test that tells a converted menu.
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

#include "formats/io_failure.h"
#include "formats/menu_records.h"

namespace menuconvert {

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

// The most of a file the converter looks at to tell a converted menu.
constexpr std::size_t kFirstBlockSize = 256;

// True when the first block of a file (its first kFirstBlockSize bytes, or
// all of a shorter file) begins as a converted menu does: line 1 is
// "Menu description", line 4 twenty digits of which the first is 0, and
// lines 5 and 6 are empty, each of the six ended within the block. Lines
// may end in CR LF, LF or CR alone, so that a converted menu whose line ends
// an editor changed is still told.
bool BeginsAsConvertedMenu(std::string_view first_block);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_CONVERTED_READER_H_
