#include "app/program.h"

#include "app/console.h"
#include "app/failure_stop.h"
#include "app/menu_directory.h"

namespace menuconvert {

int RunConverter(Platform& platform, WalkObserver* observer) {
  try {
    Console console(platform);
    try {
      console.WriteLine("");
      console.WriteLine(
          "Tallow BBS Menu File Converter for Tallow BBS v1.10 A15");
      console.WriteLine("");
      console.WriteLine(
          "THIS SHOULD ONLY BE EXECUTED ONCE IN YOUR MENUS DIRECTORY!");
      console.WriteLine("");
      const std::string menu_directory =
          ExtractDirectory(platform.ProgramPath(), platform.Syntax());
      const WalkOutcome outcome =
          ConvertMenuDirectory(platform, console, menu_directory, observer);
      console.Flush();
      return outcome == WalkOutcome::kCompleted ? kExitConverted
                                                : kExitRenameFailed;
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
