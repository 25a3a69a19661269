#include "check/check_command.h"

#include "check/dot_graph.h"
#include "check/menu_preview.h"

namespace menuconvert {
namespace {

// The Windows command line hands a wildcard over as it stands, so the
// preview matches it itself, as the converter lists "*.mnu": by the
// system's own rules, in the system's order, plain files only.
bool ExpandWildcard(Platform& platform, const std::string& argument,
                    std::vector<std::string>* files) {
  const std::size_t end = argument.find_last_of(platform.Syntax().separators);
  const std::string directory =
      end == std::string::npos ? std::string() : argument.substr(0, end + 1);
  std::vector<DirectoryEntry> entries;
  platform.ListEntries(argument, kAttributeAnyEntry, &entries);
  bool matched = false;
  for (const DirectoryEntry& entry : entries) {
    if ((entry.attributes & kAttributeDirectory) != 0) continue;
    files->push_back(directory + entry.name);
    matched = true;
  }
  return matched;
}

}  // namespace

const char kCheckHelp[] =
    "Usage: menuconvert-check [--dot] FILE...\n"
    "\n"
    "Shows what menuconvert will make of each legacy menu file named, and\n"
    "writes nothing. For each file it lists the items the conversion makes,\n"
    "in order: number, key and text, the item commands with their code and\n"
    "data, and the four links with the item each points to. Then it prints a\n"
    "warning for each piece of legacy content that will not reach the\n"
    "converted menu, and an error for what would stop the conversion. Every\n"
    "line starts with the file name and the legacy line number, as in\n"
    "  main.mnu:27: warning: ...\n"
    "A FILE with * or ? in its name stands for every file that matches it.\n"
    "Texts are shown in double quotes; a quote or backslash in them is\n"
    "shown as \\\" or \\\\, a control character or a byte above 126 as \\xNN.\n"
    "\n"
    "Options:\n"
    "  --dot   write the items and their links as a Graphviz graph to standard\n"
    "          output instead of the listing; the warnings and errors go to\n"
    "          standard error\n"
    "  --help  show this text\n"
    "\n"
    "Exit status, the highest of all files:\n"
    "  0  every file converts and nothing is dropped\n"
    "  1  a file converts, but something is dropped (see the warnings)\n"
    "  2  the conversion would stop at a file (see the error)\n"
    "  3  a file cannot be read, no file matches a FILE with * or ?, or no\n"
    "     file was named\n";

int RunCheck(Platform& platform, const std::vector<std::string>& arguments,
             std::string* out, std::string* err) {
  bool dot = false;
  bool options_end = false;
  std::vector<std::string> files;
  std::vector<std::string> unmatched;
  for (const std::string& argument : arguments) {
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (!options_end && argument == "--help") {
      *out += kCheckHelp;
      return kConvertsWhole;
    } else if (!options_end && argument == "--dot") {
      dot = true;
    } else if (!options_end && argument.size() > 1 && argument[0] == '-') {
      *err += "menuconvert-check: unknown option " + argument + "\n";
      *err += "Try menuconvert-check --help\n";
      return kCannotRead;
    } else if (argument.find_first_of("*?") != std::string::npos) {
      if (!ExpandWildcard(platform, argument, &files)) {
        unmatched.push_back(argument);
      }
    } else {
      files.push_back(argument);
    }
  }
  int status = kConvertsWhole;
  for (const std::string& pattern : unmatched) {
    *err += "menuconvert-check: no file matches " + pattern + "\n";
    status = kCannotRead;
  }
  if (files.empty() && unmatched.empty()) {
    *err += "Usage: menuconvert-check [--dot] FILE...\n";
    *err += "Try menuconvert-check --help\n";
    return kCannotRead;
  }
  std::vector<MenuPreview> previews;
  for (const std::string& file : files) {
    MenuPreview preview = PreviewMenuFile(platform, file);
    if (preview.status > status) status = preview.status;
    if (dot) {
      *err += FormatPreview(preview, false);
      previews.push_back(std::move(preview));
    } else {
      *out += FormatPreview(preview);
    }
  }
  if (dot) *out += FormatDotGraph(previews);
  return status;
}

}  // namespace menuconvert
