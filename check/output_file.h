// A file of the preview's --output directory, written so that an entry
// already there under its name is replaced and never written through.
#ifndef MENUCONVERT_CHECK_OUTPUT_FILE_H_
#define MENUCONVERT_CHECK_OUTPUT_FILE_H_

#include <string>

#include "platform/platform.h"

namespace menuconvert {

// Writes `bytes` to a new file of `directory` (a path ending in the
// directory separator) under a fresh name, then renames it onto `name`. A
// hard link or a symbolic link that bears `name` is replaced, and the file it
// leads to, a legacy menu perhaps, is never opened. On failure the new file
// is removed again and an entry under `name` is left as it was.
IoError WriteOutputFile(Platform& platform, const std::string& directory,
                        const std::string& name, const std::string& bytes);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_OUTPUT_FILE_H_
