// menuconvert-check from its command line to its exit status.
#ifndef MENUCONVERT_CHECK_CHECK_COMMAND_H_
#define MENUCONVERT_CHECK_CHECK_COMMAND_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace menuconvert {

extern const char kCheckHelp[];

// Previews every legacy menu file named in `arguments` (the command line
// without the program name; a name with "*" or "?" stands for the plain files
// that match it), appending what goes to standard output and standard error.
// Returns the exit status: the worst PreviewStatus of all files, or 3 for a
// command line without files or a wildcard that matches none.
int RunCheck(Platform& platform, const std::vector<std::string>& arguments,
             std::string* out, std::string* err);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_CHECK_COMMAND_H_
