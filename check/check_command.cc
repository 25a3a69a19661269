/*
 * Turns a command line into a preview and an exit status. RunCheck parses the options, opens the
 * output directory, sorts the operands into one menu directory or a list of files, and refuses a
 * wrong combination before it previews anything. Each previewed file then passes through one
 * callback that raises the status, hands the file to the chosen outputs and, with --output, writes
 * its converted bytes. After the last file the outputs receive what belongs to the whole
 * directory, unless a recovery script takes their place. Statuses are merged by taking the larger
 * number, so the PreviewStatus values must stay in order of severity.
 */
#include "check/check_command.h"

#include <algorithm>
#include <memory>

#include "app/menu_directory.h"
#include "check/check_output.h"
#include "check/json_writer.h"
#include "check/directory_preview.h"
#include "check/dot_graph.h"
#include "check/menu_preview.h"
#include "check/output_file.h"
#include "check/shown_names.h"
#include "platform/path_parts.h"

namespace menuconvert {
namespace {

// Printed when no operand was given at all. The same two lines open kCheckHelp, so change both
// together.
constexpr char kUsage[] =
    "Usage: menuconvert-check [OPTION]... DIRECTORY\n"
    "       menuconvert-check [OPTION]... FILE...\n";

// What ParseOptions gathers; the defaults give the full text listing. `dot`, `json` and
// `recovery_script` exclude one another once ParseOptions has returned true, so later code may
// test them in any order.
struct Options {
  bool dot = false;
  bool quiet = false;
  bool json = false;
  bool recovery_script = false;
  // Kept apart from `output` because "--output=" leaves that string empty and still counts as the
  // option being given.
  bool has_output = false;
  std::string output;
  std::vector<std::string> operands;
};

// Keeps the separator at the end: "menus/a.mnu" gives "menus/", and "a.mnu" gives an empty string.
// Callers depend on this, as they put an entry's name straight after the result or cut a path by
// its length.
std::string DirectoryPart(const Platform& platform, const std::string& path) {
  // A bare operand names an entry of the working directory, which a listing
  // mask reaches with no directory part at all.
  return std::string(
      SplitAtLastSeparator(path, platform.Syntax().separators).directory);
}

// The Windows command line hands a wildcard over as it stands, so the
// preview matches it itself, as the converter lists "*.mnu": by the
// system's own rules, in the system's order, plain files only.
bool ExpandWildcard(PreviewPlatform& platform, const std::string& argument,
                    std::vector<std::string>* files) {
  // The entries are joined to this part again below, so that each path can be opened from the
  // working directory just as the operand could.
  const std::string directory = DirectoryPart(platform, argument);
  std::vector<DirectoryEntry> entries;
  CollectEntries(platform, argument, kAttributeAnyEntry, &entries);
  // `files` may already hold the matches of an earlier operand, so its size cannot tell whether
  // this one matched.
  bool matched = false;
  for (const DirectoryEntry& entry : entries) {
    // A mask that matches nothing but directories leaves `matched` false and is reported as
    // matching no file.
    if ((entry.attributes & kAttributeDirectory) != 0) continue;
    files->push_back(directory + entry.name);
    matched = true;
  }
  return matched;
}

// Returns false, with the message in `err`, for a command line it cannot
// follow; `*done` for one that asks only for help or the version.
bool ParseOptions(const std::vector<std::string>& arguments,
                  const NameForm& names, Options* options, TextSink& out,
                  TextSink& err, bool* done) {
  // Set by "--": whatever follows is an operand, so "-- -q" names a file called "-q".
  bool options_end = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // An argument of fewer than two characters is an operand too, which covers "-" and an empty
    // one.
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      options->operands.push_back(argument);
    } else if (argument == "--") {
      options_end = true;
    } else if (argument == "--help" || argument == "-h") {
      // Help ends the parsing here. Later arguments are not looked at and the exclusions below are
      // not checked, but an unknown option that came earlier has already been refused.
      out.Put(kCheckHelp);
      *done = true;
      return true;
    } else if (argument == "--version") {
      out.Put(std::string("menuconvert-check ") + kVersion + "\n");
      *done = true;
      return true;
    } else if (argument == "--dot") {
      options->dot = true;
    } else if (argument == "-q" || argument == "--quiet") {
      options->quiet = true;
    } else if (argument == "--format=json") {
      options->json = true;
    } else if (argument == "--format=text") {
      // The last --format given wins, so "--format=json --format=text" gives text and may stand
      // beside --dot.
      options->json = false;
    } else if (argument == "--recovery-script") {
      options->recovery_script = true;
    } else if (argument == "--output" && at + 1 < arguments.size()) {
      options->has_output = true;
      // Steps over the value, so that the loop does not take it for an operand; it is accepted
      // even when it starts with "-". An "--output" at the very end has no value, fails the test
      // above and is refused as an unknown option.
      options->output = arguments[++at];
    } else if (argument.rfind("--output=", 0) == 0) {
      options->has_output = true;
      // Nine is the length of "--output=", so "--output=new" leaves "new".
      options->output = argument.substr(9);
    } else {
      err.Put("menuconvert-check: unknown option " + names.Shown(argument) +
              "\n");
      return false;
    }
  }
  // Tested after the last argument, so the order in which the options were given makes no
  // difference.
  if (options->dot && options->json) {
    err.Put("menuconvert-check: --dot and --format=json exclude each other\n");
    return false;
  }
  if (options->recovery_script && (options->dot || options->json)) {
    err.Put("menuconvert-check: --recovery-script excludes --dot and "
            "--format=json\n");
    return false;
  }
  return true;
}

// Returns an empty string when the platform cannot identify the directory, and callers take that
// as failure. An empty path, which DirectoryPart gives for a bare file name, is asked for as ".".
std::string Identity(PreviewPlatform& platform, const std::string& directory) {
  std::string identity;
  if (platform.DirectoryIdentity(directory.empty() ? "." : directory,
                                 &identity) != kNoError) {
    return std::string();
  }
  return identity;
}

// True when nothing bears the name `path`, which is no directory either.
bool NamesNothing(PreviewPlatform& platform, const std::string& path) {
  FileHandle file = 0;
  // The file is opened merely to learn the error and is closed at once. An error other than the
  // two below counts as the name existing, so the operand stays in the list and the preview deals
  // with it.
  const IoError error = platform.OpenForSharedReading(path, &file);
  if (error == kNoError) platform.CloseFile(file);
  return error == kErrorFileNotFound || error == kErrorPathNotFound;
}

// The output directory, opened once: every file is written through it,
// wherever its path may lead later.
struct OutputDirectory {
  explicit OutputDirectory(PreviewPlatform& system) : platform(system) {}
  ~OutputDirectory() {
    // `open` is still false when --output was not given or opening failed, and then there is no
    // handle to close.
    if (open) platform.CloseDirectory(handle);
  }
  // A copy would close the same handle a second time.
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  PreviewPlatform& platform;
  bool open = false;
  DirectoryHandle handle = 0;
  // Compared with the identities of the menu directories, since the text of two paths can differ
  // where the directory is the same.
  std::string identity;
};

// Opens `output`, which must be an existing directory, and takes its
// identity.
bool OpenOutputDirectory(PreviewPlatform& platform, const std::string& output,
                         const NameForm& names, OutputDirectory* opened,
                         TextSink& err) {
  // Taken before the directory is opened, so a name that is no directory gets its own message and
  // not a bare error number.
  opened->identity = Identity(platform, output);
  if (opened->identity.empty()) {
    err.Put("menuconvert-check: " + names.Shown(output) +
            " is not an existing directory\n");
    return false;
  }
  if (const IoError error = platform.OpenDirectory(output, &opened->handle)) {
    err.Put("menuconvert-check: cannot open " + names.Shown(output) +
            " (I/O error " + std::to_string(error) + ")\n");
    return false;
  }
  // From here on the destructor closes the handle, on whichever path RunCheck returns.
  opened->open = true;
  return true;
}

// False when the output directory `identity` is one of the menu directories
// previewed.
bool OutputDirectoryIsApart(PreviewPlatform& platform,
                            const std::string& output,
                            const std::string& identity,
                            const std::vector<std::string>& menu_directories,
                            const NameForm& names, TextSink& err) {
  for (const std::string& directory : menu_directories) {
    // `identity` must not be empty, which OpenOutputDirectory sees to: Identity also returns an
    // empty string for a menu directory it cannot identify, and two empty strings would pass for
    // the same directory. Converted files keep their legacy names, so in the menu directory they
    // would meet the legacy files themselves.
    if (Identity(platform, directory) == identity) {
      err.Put("menuconvert-check: " + names.Shown(output) +
              " is the menu directory itself: give another directory\n");
      return false;
    }
  }
  return true;
}

// Writes the converted bytes of each file that converts into `output`, as
// the files come; after a failure, no more.
class ConvertedFiles {
 public:
  // `output` goes into the messages alone; the writing goes through `handle`.
  ConvertedFiles(PreviewPlatform& platform, const std::string& output,
                 DirectoryHandle handle, const NameForm& names)
      : platform_(platform),
        directory_(AddTrailingSeparator(output, platform.Syntax())),
        handle_(handle),
        names_(names) {}

  void Write(const MenuPreview& file) {
    // kDropsContent is the worst status that still converts, so a file that would stop the run has
    // nothing written for it.
    if (file.status > kDropsContent || !failure_.empty()) return;
    // Cuts off the directory the file was read from: "menus/a.mnu" is written as "a.mnu".
    const std::string name =
        file.name.substr(DirectoryPart(platform_, file.name).size());
    if (const IoError error =
            WriteOutputFile(platform_, handle_, name, file.converted,
                            file.converted_access)) {
      // Kept and not printed here, so that the listing can go on to its end; RunCheck reports it
      // after the summary.
      failure_ = "menuconvert-check: cannot write " +
                 names_.Shown(directory_ + name) + " (I/O error " +
                 std::to_string(error) + ")\n";
    }
  }
  // The message of the write that failed; empty when none did.
  const std::string& Failure() const { return failure_; }

 private:
  PreviewPlatform& platform_;
  std::string directory_;
  // Borrowed from OutputDirectory, which closes it and must outlive this object. Without --output
  // it is 0 and RunCheck does not call Write.
  DirectoryHandle handle_;
  const NameForm& names_;
  std::string failure_;
};

// The plan as a script that names every file by its absolute path.
int WriteRecoveryScript(PreviewPlatform& platform, const std::string& directory,
                        const RecoveryPlan& plan, TextSink& out,
                        TextSink& err) {
  std::string absolute;
  // An absolute directory keeps the script's paths the same whatever working directory it is
  // started from.
  if (const IoError error = platform.AbsoluteDirectory(directory, &absolute)) {
    err.Put("menuconvert-check: cannot tell the full path of " +
            NameForm(platform, platform.IsStandardErrorCharacterDevice())
                .Shown(directory) +
            " (I/O error " +
            std::to_string(error) + ")\n");
    return kCannotRead;
  }
  const PathSyntax syntax = platform.Syntax();
  // The separator that ends a directory tells the systems apart, and with them the program's file
  // name and the kind of script.
  const bool windows = syntax.directory_end == '\\';
  // menuconvert-recover is installed beside the preview.
  const std::string program = platform.ProgramPath();
  std::string recover = windows ? "menuconvert-recover.exe"
                                : "menuconvert-recover";
  // When the program's own path is unknown, the bare name is left in the script.
  if (!program.empty()) recover = ExtractDirectory(program, syntax) + recover;
  out.Put(RecoveryScript(plan, AddTrailingSeparator(absolute, syntax),
                         recover, windows));
  // The script has been written by now whatever the plan is. The status tells about the plan
  // alone: 2 while a conversion runs, 1 when some file is uncertain, otherwise 0.
  if (plan.action == RecoveryAction::kRunning) return kWouldStop;
  return plan.uncertain.empty() ? kConvertsWhole : kDropsContent;
}

// Where the preview goes; a recovery script is the plan alone.
// Each listing shows names for the stream it goes to: `console` for
// standard error, `listed` for standard output.
std::vector<std::unique_ptr<PreviewOutput>> OutputsOf(
    const Options& options, const std::string& directory,
    const NameForm& console, const NameForm& listed, TextSink& out,
    TextSink& err) {
  std::vector<std::unique_ptr<PreviewOutput>> outputs;
  // With no outputs, the file callback still runs for each file but lists nothing.
  if (options.recovery_script) return outputs;
  if (options.json) {
    outputs.push_back(JsonOutput(out, directory));
  } else if (options.dot) {
    // The graph has standard output to itself. The listing beside it goes to standard error with
    // its items turned off, because the graph shows them.
    outputs.push_back(DotGraphOutput(out));
    outputs.push_back(ListingOutput(
        err, directory, ListingStyle{false, options.quiet}, console));
  } else {
    outputs.push_back(ListingOutput(
        out, directory, ListingStyle{true, options.quiet}, listed));
  }
  return outputs;
}

// JSON on a terminal: every character it could take for a control is
// written as its \u escape, which stands for the same string.
class TerminalJsonSink final : public TextSink {
 public:
  TerminalJsonSink(TextSink& out, ConsoleCharacters characters)
      : out_(out), characters_(characters) {}
  void Put(std::string_view text) override {
    // Each piece is converted by itself and nothing is carried over to the next, so a character
    // must not be split between two calls.
    out_.Put(JsonForTerminal(text, characters_));
  }

 private:
  TextSink& out_;
  ConsoleCharacters characters_;
};

// A file's own part of the exit status.
int FileStatus(const MenuPreview& file, bool in_directory) {
  // In a menu directory, a file that cannot be read is where the run
  // stops.
  return in_directory ? std::min(static_cast<int>(file.status),
                                 static_cast<int>(kWouldStop))
                      : static_cast<int>(file.status);
}

// The exit status `files_status`, the worst of the files', comes to with
// what the directory adds.
int StatusOf(const DirectoryPreview& preview, int files_status) {
  // Starts from the files' worst status and is only raised from there. With files at 0, a warning
  // gives 1, and a predicted run that ends with a nonzero status gives 2.
  int status = files_status;
  for (const DirectoryFinding& found : preview.findings) {
    const PreviewStatus found_status =
        found.finding.error ? kWouldStop : kDropsContent;
    status = std::max(status, static_cast<int>(found_status));
  }
  // `directory` is empty when files were named one by one; no run is predicted then, so `run` is
  // left out of account.
  if (!preview.directory.empty() && preview.run.exit_status != 0) {
    status = std::max(status, static_cast<int>(kWouldStop));
  }
  if (!preview.recovery.uncertain.empty()) {
    status = std::max(status, static_cast<int>(kDropsContent));
  }
  if (preview.unreadable) status = kCannotRead;
  return status;
}

}  // namespace

// The header declares this constant extern, which gives it external linkage; a const at namespace
// scope would otherwise be local to its source file. The options and exit statuses described here
// are decided in ParseOptions, StatusOf and WriteRecoveryScript, so a change there needs one here.
const char kCheckHelp[] =
    "Usage: menuconvert-check [OPTION]... DIRECTORY\n"
    "       menuconvert-check [OPTION]... FILE...\n"
    "\n"
    "Shows what menuconvert will do, and writes nothing. Given the menu\n"
    "directory, it runs the converter's own walk over it with every change\n"
    "kept in memory, and predicts the run: for each legacy menu file, in the\n"
    "order the run takes them, its legacy copy and the items it converts to,\n"
    "then what it finds in the directory, the recovery plan where legacy\n"
    "copies are there, how the run ends (its exit status, the file it stops\n"
    "at and the line it prints there), and a summary.\n"
    "Given legacy menu files, it shows what each one converts to.\n"
    "\n"
    "Each item is listed with its number, key and text, its item commands\n"
    "and its four links. A warning names legacy content that will not reach\n"
    "the converted menu; an error names what would stop the conversion.\n"
    "Every line starts with the file name and the legacy line number, as in\n"
    "  main.mnu:27: warning: ...\n"
    "A FILE with * or ? in its name stands for every file that matches it.\n"
    "Texts are shown in double quotes; a quote or backslash in them is\n"
    "shown as \\\" or \\\\, a control character or a byte above 126 as \\xNN.\n"
    "Names and paths are shown as menuconvert prints them on this console\n"
    "(on Windows in its code page, elsewhere as UTF-8 where the locale is\n"
    "UTF-8); \\xNN stands only for a control character or a byte the console\n"
    "cannot show (on a terminal also for a C1 or a bidirectional control),\n"
    "and \\\" or \\\\ for a quote or a backslash that is no path separator.\n"
    "\n"
    "Options:\n"
    "  --output OUTDIR  write the converted bytes of every file that converts\n"
    "                   into OUTDIR, under the same name (OUTDIR must exist\n"
    "                   and must not be the menu directory), each with the\n"
    "                   owner and mode the converter gives it, never more\n"
    "                   than its legacy file allows\n"
    "  --format=json    write one JSON object instead of the listing\n"
    "  --recovery-script\n"
    "                   write the recovery plan of the menu directory as a\n"
    "                   script, for review, whose one step runs\n"
    "                   menuconvert-recover (--continue where the plan\n"
    "                   finishes a run stopped short, --abort where it puts\n"
    "                   every legacy menu back), given the backup as the\n"
    "                   script's argument: POSIX shell, or PowerShell on\n"
    "                   Windows\n"
    "  -q, --quiet      show only the findings, the recovery plan, the run's\n"
    "                   end (run: ...) and the summary\n"
    "  --dot            write the items and their links as a Graphviz graph\n"
    "                   to standard output; the rest of the listing (legacy\n"
    "                   copies, states, findings, the recovery plan, the\n"
    "                   run's end, the summary) goes to standard error\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status, the highest that applies:\n"
    "  0  every file converts, nothing is dropped, and nothing in the\n"
    "     directory needs a look\n"
    "  1  every file converts, but something is dropped or found (see the\n"
    "     warnings)\n"
    "  2  the conversion would stop at a file, or the run would not end\n"
    "     with exit status 0 (see the errors)\n"
    "  3  a file or the menu directory cannot be read, a name names\n"
    "     nothing, no file matches a FILE with * or ?, or the command line\n"
    "     cannot be followed (then, as for an OUTDIR it refuses, nothing\n"
    "     is previewed)\n"
    "With --recovery-script: 0 once the script is written, 1 when the\n"
    "plan is not sure of a file (the script then needs the backup),\n"
    "2 while a conversion runs in the directory, 3 as above.\n";

int RunCheck(PreviewPlatform& platform,
             const std::vector<std::string>& arguments, TextSink& out,
             TextSink& err) {
  // Messages go to standard error, the listing to standard output (to
  // standard error with --dot); each is shown for the stream it goes to.
  const NameForm console(platform, platform.IsStandardErrorCharacterDevice());
  // The two forms can differ in one run, as when standard output is redirected to a file while
  // standard error is still a terminal.
  const NameForm listed(platform, platform.IsStandardOutputCharacterDevice());
  Options options;
  bool done = false;
  if (!ParseOptions(arguments, console, &options, out, err, &done)) {
    err.Put("Try menuconvert-check --help\n");
    return kCannotRead;
  }
  if (done) return kConvertsWhole;
  // The whole command line is checked before any menu file is read.
  OutputDirectory output(platform);
  // The menu directories are not known yet, so whether OUTDIR is one of them is checked further
  // down.
  if (options.has_output &&
      !OpenOutputDirectory(platform, options.output, console, &output, err)) {
    return kCannotRead;
  }

  std::vector<std::string> files;
  std::vector<std::string> directories;
  // A bad operand sets this to 3 and the loop goes on. With "a.mnu gone.mnu", where the second
  // does not exist, a.mnu is still previewed and the exit status is 3.
  int status = kConvertsWhole;
  for (const std::string& operand : options.operands) {
    std::string identity;
    // Tested first, so a name with "*" or "?" is treated as a mask and not looked up as it stands.
    if (operand.find_first_of("*?") != std::string::npos) {
      if (!ExpandWildcard(platform, operand, &files)) {
        err.Put("menuconvert-check: no file matches " +
                console.Shown(operand) + "\n");
        status = kCannotRead;
      }
    } else if (platform.DirectoryIdentity(operand, &identity) == kNoError) {
      // Directories are sorted out before NamesNothing is asked, since its answer holds only for a
      // path that is no directory.
      directories.push_back(operand);
    } else if (NamesNothing(platform, operand)) {
      err.Put("menuconvert-check: " + console.Shown(operand) +
              " does not exist\n");
      status = kCannotRead;
    } else {
      files.push_back(operand);
    }
  }
  // Past this point there is either exactly one directory and no file, or no directory. The code
  // below relies on that when it takes directories.front().
  if (!directories.empty() && (directories.size() > 1 || !files.empty())) {
    err.Put("menuconvert-check: give one menu directory, or legacy menu "
            "files\n");
    return kCannotRead;
  }
  if (directories.empty() && files.empty()) {
    // The status is still 0 here only when there were no operands. Otherwise each one has had its
    // own message, and the usage text would add nothing.
    if (status == kConvertsWhole) {
      err.Put(kUsage);
      err.Put("Try menuconvert-check --help\n");
    }
    return kCannotRead;
  }

  // WriteRecoveryScript is later given directories.front(), which needs this check.
  if (options.recovery_script && directories.empty()) {
    err.Put("menuconvert-check: --recovery-script needs the menu directory\n");
    return kCannotRead;
  }

  // Named files may come from several directories, and the output directory must differ from each
  // of them. A bare name adds an empty string, which Identity reads as the working directory.
  std::vector<std::string> menu_directories = directories;
  for (const std::string& file : files) {
    menu_directories.push_back(DirectoryPart(platform, file));
  }
  if (options.has_output &&
      !OutputDirectoryIsApart(platform, options.output, output.identity,
                              menu_directories, console, err)) {
    return kCannotRead;
  }

  // JSON escapes what needs it in its own way.
  const NameForm& shown = options.dot ? console : listed;
  // The directory preview receives this form for the names it reports. For JSON they stay
  // verbatim, because JsonString escapes the finished message and escaping twice would change the
  // names.
  const NameForm found = options.json ? NameForm::Verbatim() : shown;
  const bool in_directory = !directories.empty();
  const std::string shown_directory =
      in_directory ? directories.front() : std::string();
  // Each file is written out as soon as it is previewed, and then dropped.
  const bool terminal_json =
      options.json && platform.IsStandardOutputCharacterDevice();
  // Declared before `outputs` because the JSON output keeps a reference to its sink. It is built
  // in every case but used only for JSON on a terminal.
  TerminalJsonSink json_sink(out, platform.ConsoleCharacterSet());
  // Creating the JSON output already writes the start of its object, so a return between here and
  // the calls to End would leave it cut short. The early return for a recovery script has no
  // outputs to close.
  const std::vector<std::unique_ptr<PreviewOutput>> outputs =
      OutputsOf(options, shown_directory, console, listed,
                terminal_json ? json_sink : out, err);
  // With a recovery script, OUTDIR is still opened and checked, but nothing is written into it.
  const bool writes_converted = options.has_output && !options.recovery_script;
  ConvertedFiles converted(platform, options.output, output.handle, console);
  int files_status = kConvertsWhole;
  const auto each_file = [&](MenuPreview& file) {
    files_status = std::max(files_status, FileStatus(file, in_directory));
    for (const auto& each : outputs) each->File(file);
    if (writes_converted) converted.Write(file);
  };
  // Keeps its default value when files were named, so End and StatusOf see an empty directory and
  // no directory findings.
  DirectoryPreview preview;
  if (in_directory) {
    preview = PreviewMenuDirectory(platform, directories.front(), found,
                                   each_file);
  } else {
    for (const std::string& file : files) {
      MenuPreview one = PreviewMenuFile(platform, file);
      // There is no directory walk here to supply the name of the legacy copy, so it is worked out
      // from the file's name without its directory.
      one.legacy_copy =
          LegacyCopyName(file.substr(DirectoryPart(platform, file).size()));
      each_file(one);
    }
  }
  // Leaves `files_status` aside: the exit status of a script comes from the plan, or is 3 when the
  // full path cannot be told.
  if (options.recovery_script) {
    return WriteRecoveryScript(platform, directories.front(), preview.recovery,
                               out, err);
  }
  // `status` may already be 3 from an operand that named nothing, and a good preview of the rest
  // must not lower it.
  status = std::max(status, StatusOf(preview, files_status));
  // Called before a write failure is reported, so that the summary is written and a JSON object is
  // closed even then.
  for (const auto& each : outputs) each->End(preview);
  if (!converted.Failure().empty()) {
    err.Put(converted.Failure());
    return kCannotRead;
  }
  return status;
}

int RunCheck(PreviewPlatform& platform,
             const std::vector<std::string>& arguments, std::string* out,
             std::string* err) {
  // The sinks wrap the caller's strings, so both overloads run the same code.
  StringSink out_sink(out);
  StringSink err_sink(err);
  return RunCheck(platform, arguments, out_sink, err_sink);
}

}  // namespace menuconvert
