// What one run of the converter would do in a menu directory, predicted by
// running the converter's own walk on the directory with every change kept
// in memory.
#ifndef MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_
#define MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_

#include <string>
#include <vector>

#include "check/menu_preview.h"
#include "check/shown_names.h"
#include "check/recovery_plan.h"
#include "platform/platform.h"

namespace menuconvert {

struct RunPrediction {
  int exit_status = 0;
  std::string stops_at;  // the file the run stops at, if it stops at one
  std::string report;    // the line the run ends with, if it stops
};

// A finding about the directory rather than the lines of one file.
struct DirectoryFinding {
  std::string file;  // the entry it is about; empty for the directory
  Finding finding;
};

struct DirectoryPreview {
  std::string directory;  // as given
  // Every legacy menu file, in the order the run takes them.
  std::vector<MenuPreview> files;
  RunPrediction run;
  std::vector<DirectoryFinding> findings;
  // The directory itself cannot be locked or listed: the run stops before
  // its first file.
  bool unreadable = false;
  // What puts the directory back after a run that stopped short.
  RecoveryPlan recovery;
};

// Reads through `disk` and never writes. The findings show names in the
// form `names`.
DirectoryPreview PreviewMenuDirectory(Platform& disk,
                                      const std::string& directory,
                                      const NameForm& names);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_
