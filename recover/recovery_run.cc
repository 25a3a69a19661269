/*
 * Takes a menu directory from its lock to an exit status: it turns away what may not be touched,
 * lists the files, and recovers by the plan alone or, when a backup is named, by the backup. The
 * plan's way notes what the files hold, chooses its steps, and takes the first only after its last
 * refusal, so a refusal changes nothing. Failures travel as exceptions to RecoverMenuDirectory,
 * whose handlers read from the shared Steps how far the work got.
 */
#include "recover/recovery_run.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "check/recovery_plan.h"
#include "formats/io_failure.h"
#include "recover/recovery_steps.h"

namespace menuconvert {

int RecoverFromPlan(PreviewPlatform& platform, Console& console,
                    const RecoveryRequest& request,
                    const std::string& directory, const Listing& listing,
                    SeenFiles& seen, Steps& steps) {
  // What each file holds is noted before the plan reads it, so that a
  // change while it reads is seen at the step.
  const auto shown = [&console](const std::string& name) {
    return console.ShownName(name);
  };
  std::string bytes;
  IoError error = kNoError;
  for (const DirectoryEntry& entry : listing.menus) {
    // The result is passed over on purpose of the loop: a plain file that cannot be read is noted
    // as absent, and Check raises ChangedFile if a step comes to touch it while it is there.
    seen.ReadAndNote(entry.name, &bytes, &error);
  }
  for (const DirectoryEntry& entry : listing.copies) {
    seen.ReadAndNote(entry.name, &bytes, &error);
  }
  // The caller already holds the directory's lock, so the plan is told that no conversion is
  // running.
  const RecoveryPlan plan = PlanDirectoryRecovery(
      platform, directory, listing.menus, /*running=*/false);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : listing.menus) {
    names.push_back(entry.name);
  }
  const bool abort = request.verb == RecoveryVerb::kAbort;
  const RecoveryCourse course =
      abort ? AbortCourse(plan, names) : ContinueCourse(plan, names);
  // One doubtful menu refuses the whole recovery, the sure ones included; all doubtful ones are
  // listed first.
  if (!course.not_sure.empty() || !course.only_in_backup.empty()) {
    for (const RecoveryUncertain& uncertain : course.not_sure) {
      console.WriteWholeLine("Not sure of " + shown(uncertain.name) + ": " +
                             UncertainText(uncertain, shown));
    }
    for (const std::string& menu : course.only_in_backup) {
      console.WriteWholeLine("Only the backup holds the legacy menu of " +
                             shown(menu));
    }
    console.WriteWholeLine(kNeedsBackupLine);
    return kRecoveryRefused;
  }
  if (course.nothing_to_do) {
    steps.Say(abort ? "Nothing to do: no run has changed this directory"
                    : "Nothing to do: every menu is converted");
    return kRecoveryDone;
  }
  // Planned in the order they are taken, because Steps::Left drops the first Done() entries. With
  // 2 menus to put back and 3 to convert the plan holds 2 + 3 + 1 = 6 steps; after 3 done, the
  // last 3 are told as left.
  for (const RecoveryStep& step : course.put_back) {
    steps.Plan("put back " + shown(step.menu) + " from " + shown(step.copy));
  }
  if (!abort) PlanTheRest(steps, console, course.convert);
  if (!abort) {
    // The converted files of the stopped run reach the disk before any of
    // their copies is deleted.
    error = platform.FlushDirectory(directory);
    // No step has begun yet, so this failure ends as "Nothing was changed" with kRecoveryRefused.
    if (error != kNoError) RaiseIoFailure(platform, error);
  }
  for (const RecoveryStep& step : course.put_back) {
    steps.PutBack(step.copy, step.menu);
  }
  if (abort) {
    // The renames must be on disk before the last line says that the directory is as it was.
    error = platform.FlushDirectory(directory);
    if (error != kNoError) RaiseIoFailure(platform, error);
    steps.Say("Done: the menu directory is as it was before the run");
    return kRecoveryDone;
  }
  ConvertTheRest(platform, console, directory, seen, steps, course.convert);
  steps.Say("Done: every menu is converted");
  return kRecoveryDone;
}

int RecoverMenuDirectory(PreviewPlatform& platform, Console& console,
                         const RecoveryRequest& request) {
  // `seen` and `steps` keep references to this string, so it has to be declared before them and
  // outlive them.
  const std::string directory =
      AddTrailingSeparator(request.menu_directory, platform.Syntax());
  SeenFiles seen(platform, directory);
  Steps steps(platform, console, directory, seen, request.quiet);
  const auto stopped = [&]() {
    // Began decides, not Done: a first step that fails after Begin may have changed something, so
    // it is told as stopped after 0 steps, with kFailureStopStatus.
    if (!steps.Began()) {
      console.WriteWholeLine(kNothingChangedLine);
      return kRecoveryRefused;
    }
    console.WriteWholeLine("Stopped after " + std::to_string(steps.Done()) +
                      " of " + std::to_string(steps.Planned()) +
                      " steps: mend what the lines above name, then run "
                      "menuconvert-recover again");
    for (const std::string& step : steps.Left()) {
      console.WriteWholeLine("Left to do: " + step);
    }
    return kFailureStopStatus;
  };
  try {
    const IoError lock_error = platform.LockDirectory(directory);
    if (lock_error == kErrorLockedByAnotherProcess) {
      console.WriteWholeLine("A conversion is running in this menu directory");
      return kRecoveryLocked;
    }
    // Any other lock error goes through the failure report and, with no step begun, ends with
    // status 1, not 2.
    if (lock_error != kNoError) RaiseIoFailure(platform, lock_error);
    std::vector<OtherUsersControl> others;
    const IoError control_error = platform.FindOtherUsersControl(
        directory, platform.ProgramPath(), &others);
    if (control_error != kNoError) RaiseIoFailure(platform, control_error);
    if (!others.empty()) {
      // Rebuilds the request as a command line for the refusal; `quiet` is not carried over.
      std::string command = "menuconvert-recover ";
      command += request.verb == RecoveryVerb::kAbort ? "--abort" : "--continue";
      if (!request.backup.empty()) {
        command += " --backup " + console.ShownName(request.backup);
      }
      command += " " + console.ShownName(request.menu_directory);
      RefuseOtherUsersControl(console, others, command, kNothingChangedLine);
      return kRecoveryRefused;
    }
    const Listing listing = ListDirectory(platform, directory);
    // As for the run: one of two such names would empty the other.
    {
      // The views point into `listing`, which is const and outlives them; the pairs found are
      // indexes into this vector.
      std::vector<std::string_view> names;
      for (const DirectoryEntry& entry : listing.menus) {
        names.push_back(entry.name);
      }
      const auto pairs = NamesEqualButForCase(platform, names);
      if (!pairs.empty()) {
        for (const auto& [first, second] : pairs) {
          console.WriteWholeLine(kNamesEqualLine +
                                 console.ShownName(names[first]) + " and " +
                                 console.ShownName(names[second]));
        }
        console.WriteWholeLine(kNothingChangedLine);
        return kRecoveryRefused;
      }
    }
    return request.backup.empty()
               ? RecoverFromPlan(platform, console, request, directory,
                                 listing, seen, steps)
               : RecoverWithBackup(platform, console, request, directory,
                                   listing, seen, steps);
  } catch (const ChangedFile& changed) {
    console.WriteWholeLine("Changed since it was read: " +
                      console.ShownName(changed.name));
    return stopped();
  } catch (const IoFailure& failure) {
    WriteFailureReport(console, failure);
    return stopped();
  }
}

}  // namespace menuconvert
