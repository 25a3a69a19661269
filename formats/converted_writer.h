// Writing a converted menu file: the fourteen header lines, then for each
// item its 23 lines followed by six lines for each of its commands. A file
// with h items and c commands in all has 14 + 23 * h + 6 * c lines.
#ifndef MENUCONVERT_FORMATS_CONVERTED_WRITER_H_
#define MENUCONVERT_FORMATS_CONVERTED_WRITER_H_

#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "formats/write_observer.h"

namespace menuconvert {

// `observer`, if any, is told the fields the header leaves out before any of
// it is handed to `writer`.
void WriteMenuHeader(LineWriter& writer, const LegacyMenuHeader& header,
                     WriteObserver* observer = nullptr);

// An item's flags are written as 1, 0 and 2 for an item with an empty `Text`
// in a menu whose `Mode` is 0, else as 1, 0 and 0.
void WriteMenuItems(LineWriter& writer, std::uint8_t mode,
                    const MenuItem* items, int item_count);

// The header and the items together, written from the legacy commands that
// `sources` name: the same bytes as WriteMenuHeader and WriteMenuItems give
// for the MenuItem records of these items.
void WriteConvertedMenu(LineWriter& writer, const LegacyMenuHeader& header,
                        const LegacyCommandList& commands,
                        const ItemSourceList& sources);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_CONVERTED_WRITER_H_
