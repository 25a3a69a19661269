// Writing a converted menu file: the fourteen header lines, then for each
// item its 23 lines followed by six lines for each of its commands. A file
// with h items and c commands in all has 14 + 23 * h + 6 * c lines.
#ifndef MENUCONVERT_FORMATS_CONVERTED_WRITER_H_
#define MENUCONVERT_FORMATS_CONVERTED_WRITER_H_

#include "formats/line_writer.h"
#include "formats/menu_records.h"
#include "formats/write_observer.h"

namespace menuconvert {

// The whole file, its items written from the legacy commands that `sources`
// name, every number no command gives as 0. An item's flags are written as
// 1, 0 and 2 for an item with an empty text in a menu whose `Mode` is 0,
// else as 1, 0 and 0. `observer`, if any, is told the fields the header
// leaves out before any of the file is handed to `writer`.
void WriteConvertedMenu(LineWriter& writer, const LegacyMenuHeader& header,
                        const LegacyCommandList& commands,
                        const ItemSourceList& sources,
                        WriteObserver* observer = nullptr);

// The MenuItem records whose fields are the lines WriteConvertedMenu writes
// for `sources`, one for each item.
void FillMenuItems(const LegacyCommandList& commands,
                   const ItemSourceList& sources, MenuItem* items);

// The same lines from MenuItem records, as a converted menu read back holds
// them.
void WriteMenuRecords(LineWriter& writer, const LegacyMenuHeader& header,
                      const MenuItem* items, int item_count);

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_CONVERTED_WRITER_H_
