// Turning the legacy command list into menu items grouped by key.
#ifndef MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_
#define MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_

#include "formats/menu_records.h"
#include "platform/platform.h"

namespace menuconvert {

// Makes one item for every key in order of first occurrence, where keys that
// differ only in letter case (by the platform's key-list test) count as one,
// and gives it an item command for every legacy command of exactly that key
// whose `Code` has two characters. With a nonzero `Mode`, an item lacking
// either extra text takes both, with both values, from its collected
// commands (text completion). Then translates every item's links.
//
// An item that would collect a 26th command ends the conversion through the
// failure stop, before anything is written.
void AssembleMenuItems(ConversionRecord& record, Platform& platform);

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_ITEM_ASSEMBLY_H_
