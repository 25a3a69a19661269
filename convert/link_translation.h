// Turning a legacy link (a legacy command number) into an item number.
#ifndef MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
#define MENUCONVERT_CONVERT_LINK_TRANSLATION_H_

#include <cstdint>

#include "formats/menu_records.h"

namespace menuconvert {

// A legacy link `target` (a legacy command number, 0 for none) as an item
// number: `item_of_command(target)`, the item whose `Key` is exactly that of
// the linked command (0 where its key made no item of its own); 0 for no
// link and for a link past the last of `command_count` commands. The one
// rule of both the item assembly, which looks the item up in a table, and
// TranslateLink.
template <typename ItemOfCommand>
std::uint8_t TranslateLinkTarget(int target, int command_count,
                                 const ItemOfCommand& item_of_command) {
  if (target == 0 || target > command_count) return 0;
  return item_of_command(target);
}

// Link `link` (1..4) of legacy command `command` (counted from 1), as
// TranslateLinkTarget gives it, the item found among every item of the
// record.
std::uint8_t TranslateLink(const ConversionRecord& record, int link,
                           int command);

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
