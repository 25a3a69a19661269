// Turning a legacy link (a legacy command number) into an item number.
#ifndef MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
#define MENUCONVERT_CONVERT_LINK_TRANSLATION_H_

#include <cstdint>

#include "formats/menu_records.h"

namespace menuconvert {

// Link `link` (1..4) of legacy command `command` (counted from 1) as the
// number of the item whose `Key` is exactly that of the linked command; 0
// for no link, a link past the last command, or a linked command whose key
// made no item of its own. Sees every item of the record.
std::uint8_t TranslateLink(const ConversionRecord& record, int link,
                           int command);

}  // namespace menuconvert

#endif  // MENUCONVERT_CONVERT_LINK_TRANSLATION_H_
