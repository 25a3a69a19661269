// menuconvert-recover's work on a menu directory after a run that ended
// before its clean-up: either every menu put back as it was before the run
// (abort), or the run finished (continue), through the recovery plan of
// menuconvert-check and the converter's own walk.
#ifndef MENUCONVERT_RECOVER_RECOVERY_RUN_H_
#define MENUCONVERT_RECOVER_RECOVERY_RUN_H_

#include <string>

#include "app/console.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

enum class RecoveryVerb { kAbort, kContinue };

struct RecoveryRequest {
  RecoveryVerb verb = RecoveryVerb::kContinue;
  std::string menu_directory;  // as given
  // The copy of the menu directory taken before the run; empty for none.
  std::string backup;
  // Leaves out the lines of the steps and the last line of a recovery that
  // ends well.
  bool quiet = false;
};

constexpr int kRecoveryDone = 0;
// Refused, or the backup is needed: nothing was changed.
constexpr int kRecoveryRefused = 1;
// A conversion, or another recovery, holds the menu directory.
constexpr int kRecoveryLocked = 2;
constexpr int kRecoveryUsage = 3;
// Stopped part way, by a menu whose conversion stops or by a step that
// failed: kFailureStopStatus, the converter's own.

// Carries out `request` and returns the exit status. Holds the directory's
// lock from before its first look to the end of the process. Right before
// each step it makes sure that the files the step touches still hold what
// was read when the steps were chosen. Prints each step on `console` as it
// takes it; at a failed step, the converter's failure report and how far
// it got.
int RecoverMenuDirectory(PreviewPlatform& platform, Console& console,
                         const RecoveryRequest& request);

}  // namespace menuconvert

#endif  // MENUCONVERT_RECOVER_RECOVERY_RUN_H_
