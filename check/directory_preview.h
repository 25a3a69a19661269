// What one run of the converter would do in a menu directory, predicted by
// running the converter's own walk on the directory with every change kept
// in memory.
#ifndef MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_
#define MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_

#include <functional>
#include <string>
#include <vector>

#include "check/menu_preview.h"
#include "check/recovery_plan.h"
#include "check/shown_names.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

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
  // Every legacy menu file, in the order the run takes them; empty where
  // each file was handed on as it was done.
  std::vector<MenuPreview> files;
  RunPrediction run;
  std::vector<DirectoryFinding> findings;
  // The directory itself cannot be locked or listed: the run stops before
  // its first file.
  bool unreadable = false;
  // What puts the directory back after a run that stopped short.
  RecoveryPlan recovery;
  // What menuconvert-recover does without a backup, each way.
  RecoveryCourse abort_course;
  RecoveryCourse continue_course;
};

// Takes each file's preview, complete, in the order the run takes them.
using FilePreviewSink = std::function<void(MenuPreview& file)>;

// Reads through `disk` and never writes. The findings show names in the
// form `names`. Each file's preview is handed to `each_file` as soon as it
// is complete and then dropped, so that the memory a directory takes does
// not grow with its files' contents.
DirectoryPreview PreviewMenuDirectory(PreviewPlatform& disk,
                                      const std::string& directory,
                                      const NameForm& names,
                                      const FilePreviewSink& each_file);
// The same, with every file's preview kept in `files`.
DirectoryPreview PreviewMenuDirectory(PreviewPlatform& disk,
                                      const std::string& directory,
                                      const NameForm& names);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_DIRECTORY_PREVIEW_H_
