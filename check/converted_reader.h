// Reading a converted menu file back: the exact inverse of the converted
// writer. The converter never reads one back (it only tells one by its
// first block, formats/converted_start.h); the preview and the recovery do.
//
// The reader takes exactly the bytes the writer can write: every line ended
// by CR LF, the constant lines as written, each text within its field, each
// number in plain decimal within its field, and the item flag strings the
// writer gives. Where the bytes stop being a converted menu, it says why and
// on which line.
#ifndef MENUCONVERT_CHECK_CONVERTED_READER_H_
#define MENUCONVERT_CHECK_CONVERTED_READER_H_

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

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_CONVERTED_READER_H_
