/*
 * Turns the command line into a RecoveryRequest and hands it to RecoverMenuDirectory, whose status
 * becomes the exit status. Help and version text goes through the Console, while complaints about
 * the command line are gathered in `err` for the caller to write. Arguments are read once from
 * left to right, and the checks that need the whole line, then those that ask the platform about
 * directories, come before the recovery starts.
 */
#include "recover/recover_command.h"

#include <string_view>

#include "app/console.h"
#include "app/failure_stop.h"
#include "recover/recovery_run.h"
#include "version.h"

namespace menuconvert {

// Has to stay an array: RunRecover takes its length with sizeof, which on a pointer would give the
// size of the pointer.
const char kRecoverHelp[] =
    "Usage: menuconvert-recover --abort [--backup BACKUP] [-q] MENUDIR\n"
    "       menuconvert-recover --continue [--backup BACKUP] [-q] MENUDIR\n"
    "\n"
    "Recovers a menu directory after a run of menuconvert that ended before\n"
    "its clean-up: killed, stopped at a file, or cut off by a power cut.\n"
    "menuconvert-check MENUDIR shows what such a run left.\n"
    "\n"
    "  --abort          put every menu back as it was before the run: the\n"
    "                   same names, the same bytes\n"
    "  --continue       finish the run: convert the menus still legacy as\n"
    "                   the run would have, then delete the legacy copies\n"
    "  --backup BACKUP  the copy of the menu directory taken before the run;\n"
    "                   with it both are exact whatever the run left\n"
    "  -q, --quiet      leave out the lines of its own steps and its last\n"
    "                   line; the conversions print theirs as the run does\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Without a backup it acts only where the directory shows for sure what\n"
    "the run did; otherwise it changes nothing, names each file it is not\n"
    "sure of and why, and ends with 1. It holds the directory as a\n"
    "conversion does, so that none can start meanwhile, and before each\n"
    "step it makes sure the files still hold what it read. Stopped at any\n"
    "point, it can be run again.\n"
    "\n"
    "Exit status:\n"
    "  0    done, or nothing to do\n"
    "  1    refused, or the backup is needed: nothing was changed\n"
    "  2    a conversion or another recovery is running in MENUDIR\n"
    "  3    the command line cannot be followed\n"
    "  217  stopped part way: a menu stops the conversion or a step failed;\n"
    "       mend what the lines name, then run it again\n";

namespace {

constexpr char kUsage[] =
    "Usage: menuconvert-recover --abort|--continue [--backup BACKUP] [-q] "
    "MENUDIR\n"
    "Try menuconvert-recover --help\n";

// An empty line in the text is written as an empty line; an empty text writes nothing.
void WriteLines(Console& console, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    console.WriteWholeLine(text.substr(0, end));
    // The last line may lack its '\n'. Without this break, npos + 1 would wrap to 0, nothing would
    // be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

// `err` is only appended to, and only for a command line that is refused. Exceptions other than
// ConsoleFailure pass through to the caller.
int RunRecover(PreviewPlatform& platform,
               const std::vector<std::string>& arguments, std::string* err) {
  try {
    Console console(platform);
    RecoveryRequest request;
    bool verb_given = false;
    bool options_end = false;
    std::vector<std::string> operands;
    // Returns the status as well as filling `err`, so that each refusal is a single return
    // statement.
    const auto usage = [&](const std::string& message) {
      if (!message.empty()) *err += "menuconvert-recover: " + message + "\n";
      *err += kUsage;
      return kRecoveryUsage;
    };
    for (std::size_t at = 0; at < arguments.size(); ++at) {
      const std::string& argument = arguments[at];
      // A lone "-" and an empty argument count as operands, as does everything after "--", so a
      // directory named "-old" can be given as "-- -old".
      if (options_end || argument.size() < 2 || argument[0] != '-') {
        operands.push_back(argument);
      } else if (argument == "--") {
        options_end = true;
      } else if (argument == "--help" || argument == "-h") {
        // Acts at once: arguments after it are not looked at, but a bad option before it has
        // already been refused.
        WriteLines(console, std::string_view(kRecoverHelp,
                                             sizeof kRecoverHelp - 2));
        console.Flush();
        return kRecoveryDone;
      } else if (argument == "--version") {
        console.WriteWholeLine(std::string("menuconvert-recover ") + kVersion);
        console.Flush();
        return kRecoveryDone;
      } else if (argument == "--abort" || argument == "--continue") {
        const RecoveryVerb verb = argument == "--abort"
                                      ? RecoveryVerb::kAbort
                                      : RecoveryVerb::kContinue;
        // Repeating the same verb is accepted; only two different ones clash.
        if (verb_given && verb != request.verb) {
          return usage("--abort and --continue exclude each other");
        }
        verb_given = true;
        request.verb = verb;
      } else if (argument == "--backup" && at + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like, even one starting with "-", and steps
        // past it. A later --backup replaces an earlier one.
        request.backup = arguments[++at];
        if (request.backup.empty()) return usage("--backup needs a folder");
      } else if (argument.rfind("--backup=", 0) == 0) {
        // "--backup=" is 9 characters long, so "--backup=old" gives "old".
        request.backup = argument.substr(9);
        if (request.backup.empty()) return usage("--backup needs a folder");
      } else if (argument == "-q" || argument == "--quiet") {
        request.quiet = true;
      } else {
        return usage("unknown option " + console.ShownName(argument));
      }
    }
    if (!verb_given) return usage("say --abort or --continue");
    if (operands.size() != 1) return usage("give one menu directory");
    request.menu_directory = operands[0];
    // Filled by both calls below but never compared here; only their error results matter.
    std::string identity;
    if (platform.DirectoryIdentity(request.menu_directory, &identity) !=
        kNoError) {
      return usage(console.ShownName(request.menu_directory) +
                   " is no directory");
    }
    if (!request.backup.empty() &&
        platform.DirectoryIdentity(request.backup, &identity) != kNoError) {
      return usage("the backup " + console.ShownName(request.backup) +
                   " is no directory");
    }
    const int status = RecoverMenuDirectory(platform, console, request);
    console.Flush();
    return status;
  } catch (const ConsoleFailure&) {
    return kFailureStopStatus;
  }
}

}  // namespace menuconvert
