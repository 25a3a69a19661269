// The state a menu file's bytes are in, as the preview and the recovery
// plan tell it: whether the run converts it, took it whole, or was stopped
// while writing it.
#ifndef MENUCONVERT_CHECK_MENU_FILE_STATE_H_
#define MENUCONVERT_CHECK_MENU_FILE_STATE_H_

#include <string_view>

#include "check/converted_reader.h"
#include "formats/menu_records.h"

namespace menuconvert {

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

#endif  // MENUCONVERT_CHECK_MENU_FILE_STATE_H_
