// The five lines every run of the converter starts with.
#ifndef MENUCONVERT_TESTS_START_UP_LINES_H_
#define MENUCONVERT_TESTS_START_UP_LINES_H_

#include "version.h"

namespace menuconvert {

inline constexpr char kStartUpLines[] =
    "\r\n"
    "Tallow BBS Menu File Converter for Tallow BBS v" MENUCONVERT_VERSION
    " A15\r\n"
    "\r\n"
    "THIS SHOULD ONLY BE EXECUTED ONCE IN YOUR MENUS DIRECTORY!\r\n"
    "\r\n";

}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_START_UP_LINES_H_
