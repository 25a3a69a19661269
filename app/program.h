// The converter from start to end, on any platform.
#ifndef MENUCONVERT_APP_PROGRAM_H_
#define MENUCONVERT_APP_PROGRAM_H_

#include "app/menu_directory.h"
#include "platform/platform.h"

namespace menuconvert {

constexpr int kExitConverted = 0;
constexpr int kExitStopped = 1;

// Prints the start-up lines, converts the directory the executable lies in,
// and returns the exit status: 0 when every legacy menu file was converted;
// 1 when one could not be moved aside, or when the run did not start (its
// directory unknown, another run in it, legacy copies already there); 217
// after the failure stop.
// `observer` follows the walk.
int RunConverter(Platform& platform, WalkObserver* observer = nullptr);

}  // namespace menuconvert

#endif  // MENUCONVERT_APP_PROGRAM_H_
