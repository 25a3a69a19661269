// menuconvert-recover from its command line to its exit status.
#ifndef MENUCONVERT_RECOVER_RECOVER_COMMAND_H_
#define MENUCONVERT_RECOVER_RECOVER_COMMAND_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

extern const char kRecoverHelp[];

// Recovers the menu directory named in `arguments` (the command line
// without the program name) as they ask, printing its lines on standard
// output as the converter prints its own; a command line it cannot follow
// is told in `*err`, lines ended by "\n", with status 3.
int RunRecover(PreviewPlatform& platform,
               const std::vector<std::string>& arguments, std::string* err);

}  // namespace menuconvert

#endif  // MENUCONVERT_RECOVER_RECOVER_COMMAND_H_
