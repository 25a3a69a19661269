// A file of the preview's --output directory, written so that an entry
// already there under its name is replaced and never written through, and
// so that it hands out no more than the legacy file it was converted from.
#ifndef MENUCONVERT_CHECK_OUTPUT_FILE_H_
#define MENUCONVERT_CHECK_OUTPUT_FILE_H_

#include <string>

#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

// Writes `bytes` to a new file of `directory` under a fresh name, readable
// by this user alone, gives it the owner, group and mode the converter
// gives a file converted from one with `model` (but no group's bits on a
// group other than the model's), then renames it onto `name`. A hard link
// or a symbolic link that bears `name` is replaced, and the file it leads
// to, a legacy menu perhaps, is never opened. With `model` unknown the file
// stays this user's alone. On failure the new file is removed again and an
// entry under `name` is left as it was.
IoError WriteOutputFile(PreviewPlatform& platform, DirectoryHandle directory,
                        const std::string& name, const std::string& bytes,
                        const OwnerAndMode& model);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_OUTPUT_FILE_H_
