// menuconvert-check from its command line to its exit status.
#ifndef MENUCONVERT_CHECK_CHECK_COMMAND_H_
#define MENUCONVERT_CHECK_CHECK_COMMAND_H_

#include <string>
#include <vector>

#include "check/check_output.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"
#include "version.h"

namespace menuconvert {

extern const char kCheckHelp[];

// Previews the menu directory or the legacy menu files named in `arguments`
// (the command line without the program name; a name with "*" or "?" stands
// for the plain files that match it), appending what goes to standard
// output and standard error. Writes nothing but the converted files asked
// for with --output. Returns the exit status: the worst PreviewStatus of all
// files and findings, 2 for a run predicted to stop, or 3 for a command line
// it cannot follow.
// Each stream is written as the preview goes, file by file.
int RunCheck(PreviewPlatform& platform,
             const std::vector<std::string>& arguments, TextSink& out,
             TextSink& err);
// The same, with both streams appended to strings.
int RunCheck(PreviewPlatform& platform,
             const std::vector<std::string>& arguments, std::string* out,
             std::string* err);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_CHECK_COMMAND_H_
