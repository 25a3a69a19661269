// Turning a legacy link (a legacy command number) into an item number.
#ifndef MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
#define MENUCONVERT_CONVERT_LINK_TRANSLATION_H_

#include <cstdint>

#include "convert/assembly_observer.h"

namespace menuconvert {

// A legacy link `target` (a legacy command number, 0 for none) as an item
// number: `item_of_command(target)`, the item whose `Key` is exactly that of
// the linked command (0 where its key made no item of its own); 0 for no
// link and for a link past the last of `command_count` commands. A link that
// is there and becomes 0 is lost, and `lost` is told why.
template <typename ItemOfCommand, typename OnLost>
std::uint8_t TranslateLinkTarget(int target, int command_count,
                                 const ItemOfCommand& item_of_command,
                                 const OnLost& lost) {
  if (target == 0 || target > command_count) {
    if (target != 0) lost(LinkLoss::kPastLastCommand);
    return 0;
  }
  const std::uint8_t item = item_of_command(target);
  if (item == 0) lost(LinkLoss::kNoItem);
  return item;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
