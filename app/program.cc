/*
 * Runs one conversion and turns the way it ends into an exit status. The inner handler prints a
 * report for an I/O failure; the outer one catches a console failure, whether from the run or from
 * that report, and returns the same status without printing. The console is built outside the
 * inner try so that the report can still use it.
 */
#include "app/program.h"

#include "app/console.h"
#include "app/failure_stop.h"
#include "app/menu_directory.h"
#include "version.h"

namespace menuconvert {

int RunConverter(Platform& platform, WalkObserver* observer) {
  try {
    Console console(platform);
    try {
      console.WriteLine("");
      console.WriteLine("Tallow BBS Menu File Converter for Tallow BBS v"
                        MENUCONVERT_VERSION " A15");
      console.WriteLine("");
      console.WriteLine(
          "THIS SHOULD ONLY BE EXECUTED ONCE IN YOUR MENUS DIRECTORY!");
      console.WriteLine("");
      const std::string program_path = platform.ProgramPath();
      if (program_path.empty()) {
        // Any directory put in its place would be the wrong one.
        console.WriteLine("Unable to find the directory of this program");
        console.Flush();
        return kExitStopped;
      }
      const std::string directory =
          ExtractDirectory(program_path, platform.Syntax());
      const WalkOutcome outcome = ConvertMenuDirectory(
          platform, console, directory,
          std::string_view(program_path).substr(directory.size()), observer);
      if (observer != nullptr) observer->OnWalkEnd(outcome);
      console.Flush();
      return outcome == WalkOutcome::kCompleted ? kExitConverted
                                                : kExitStopped;
    } catch (const IoFailure& failure) {
      if (observer != nullptr) observer->OnStop(failure);
      // Goes through the same buffer as every line before it, so the report
      // always follows them.
      WriteFailureReport(console, failure);
      console.Flush();
      return kFailureStopStatus;
    }
  } catch (const ConsoleFailure&) {
    return kFailureStopStatus;
  }
}

}  // namespace menuconvert
