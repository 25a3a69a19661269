// Telling a converted menu by the start of its file, as the walk does
// before its first rename.
#ifndef MENUCONVERT_FORMATS_CONVERTED_START_H_
#define MENUCONVERT_FORMATS_CONVERTED_START_H_

#include <cstddef>
#include <string_view>

namespace menuconvert {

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

#endif  // MENUCONVERT_FORMATS_CONVERTED_START_H_
