// What refuses the walk before its first rename: a directory other users
// control, and menus in the way. A refused walk has touched nothing.
#ifndef MENUCONVERT_APP_WALK_REFUSALS_H_
#define MENUCONVERT_APP_WALK_REFUSALS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/menu_directory.h"
#include "platform/platform.h"

namespace menuconvert {

constexpr char kCannotReadLine[] = "Cannot read ";
constexpr char kNamesEqualLine[] = "Names equal but for letter case: ";

// The lines that refuse root a directory that `others` control, ending
// with `nothing_done` (such as "Nothing was converted") and how to run
// `command` (as shown) instead.
void RefuseOtherUsersControl(Console& console,
                             const std::vector<OtherUsersControl>& others,
                             std::string_view command,
                             std::string_view nothing_done);

// Refuses the walk over the menus `menus` of `menu_directory` (ending in
// its separator) when the directory holds a "*.oldmnu" entry, or a menu
// that begins as a converted menu or is a regular file that cannot be
// read, or, where the system ignores letter case in names, two menu names
// equal but for it: prints a line for each and the closing line, and
// returns the outcome. Nothing when none is there. A failed listing raises
// IoFailure.
std::optional<WalkOutcome> RefuseMenusInTheWay(
    Platform& platform, Console& console, const std::string& menu_directory,
    const NameList& menus);

// The pairs of `names` (indices into it) that name one entry for the
// system, which ignores letter case in names, each pair in listing order:
// the first of a group with each other one. None where the system tells
// names apart by letter case.
std::vector<std::pair<std::size_t, std::size_t>> NamesEqualButForCase(
    const Platform& platform, const std::vector<std::string_view>& names);

// Why a menu file could not be looked at, as its refusal line says it.
std::string UnreadableReason(IoError error);

}  // namespace menuconvert

#endif  // MENUCONVERT_APP_WALK_REFUSALS_H_
