/*
 * Turns a finished MenuPreview into the text of the listing: the items, then the findings, then a
 * closing line chosen by the status. Names go through NameForm and menu texts through the escapes
 * here, which keep control characters and bytes above 126 out of the output. The status is taken
 * as it stands and starts as kConvertsWhole, so ConcludePreview has to run before a preview is
 * formatted with its conclusion.
 */
#include <cstdio>
#include <string>
#include <string_view>

#include "check/menu_preview.h"

namespace menuconvert {

namespace {

std::string EscapedAs(std::string_view text, bool quotes_too) {
  std::string shown;
  for (const char character : text) {
    // Unsigned, because a plain char may be signed: byte E9 would then be -23 and print as more
    // than two hex digits.
    const auto byte = static_cast<unsigned char>(character);
    if (quotes_too && (character == '"' || character == '\\')) {
      shown += '\\';
      shown += character;
    } else if (byte < 32 || byte > 126) {
      // Room for the backslash, the x, two digits and the closing null: a tab becomes \x09.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += character;
    }
  }
  return shown;
}

}  // namespace

std::string Escaped(std::string_view text) { return EscapedAs(text, true); }

std::string EscapedBytes(std::string_view text) {
  return EscapedAs(text, false);
}

std::string Quoted(std::string_view text) {
  return "\"" + Escaped(text) + "\"";
}

// Gives "1 item", but "0 items" and "2 items".
std::string Counted(long long count, std::string_view noun) {
  return Number(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string FormatFinding(const std::string& name, const Finding& finding,
                          const NameForm& names) {
  return names.Shown(name) + ":" +
         (finding.line > 0 ? Number(finding.line) + ":" : std::string()) +
         (finding.error ? " error: " : " warning: ") + finding.text + "\n";
}

std::string FormatPreview(const MenuPreview& preview, const NameForm& names,
                          bool list_items, bool conclude) {
  std::string out;
  const std::string name = names.Shown(preview.name);
  // A line of 0 stands for the whole file and leaves the number out.
  auto at = [&name](LineNumber line) {
    return line > 0 ? name + ":" + Number(line) + ": " : name + ": ";
  };
  const bool read_back = preview.state != MenuFileState::kLegacy &&
                         preview.state != MenuFileState::kEmpty;
  // Items read back carry no legacy command numbers, so nothing is said of them.
  auto from = [read_back](int legacy_command) {
    return read_back ? std::string()
                     : " (legacy command " + Number(legacy_command) + ")";
  };
  if (preview.assembled && list_items) {
    // Reads like "3 legacy commands make 2 items", or "holds 2 items" for a menu read back.
    out += at(0) +
           (read_back
                ? "holds "
                : Counted(preview.command_count, "legacy command") +
                      (preview.command_count == 1 ? " makes " : " make ")) +
           Counted(static_cast<long long>(preview.items.size()), "item") +
           "\n";
    for (std::size_t item = 0; item < preview.items.size(); ++item) {
      const ItemPreview& shown = preview.items[item];
      out += at(shown.line) + "item " +
             Number(static_cast<long long>(item + 1)) + " key " +
             Quoted(shown.key) + " text " + Quoted(shown.text) +
             from(shown.first_command) + "\n";
      for (const ItemPreview::Command& command : shown.commands) {
        out += at(command.line) + "  command " + Quoted(command.code) +
               " data " + Quoted(command.data) +
               from(command.legacy_command) + "\n";
      }
      out += at(shown.links_line) + "  links:";
      for (std::size_t k = 0; k < shown.links.size(); ++k) {
        const int target = shown.links[k];
        out += k == 0 ? " " : ", ";
        // Links count items from 1, so link 3 names the item at index 2. A target of 0 wraps round
        // to a huge index, which is harmless because "none" is chosen before the index is looked
        // at.
        const auto index = static_cast<std::size_t>(target - 1);
        out += target == 0 ? "none"
               // A converted file can link past its items.
               : index >= preview.items.size()
                   ? "item " + Number(target)
                   : "item " + Number(target) + " (key " +
                         Quoted(preview.items[index].key) + ")";
      }
      out += "\n";
    }
  }
  for (const Finding& finding : preview.findings) {
    // Passes the name as given, not the shown form in `name`: FormatFinding applies `names`
    // itself, and doing so twice could alter it.
    out += FormatFinding(preview.name, finding, names);
  }
  if (!conclude) return out;
  switch (preview.status) {
    case kConvertsWhole:
      out += at(0) + "converts with nothing dropped\n";
      break;
    case kDropsContent:
      // Each finding counted here is a warning, since ConcludePreview gives kWouldStop as soon as
      // one is an error.
      out += at(0) + "converts, but drops what the " +
             (preview.findings.size() == 1
                  ? std::string("warning above says")
                  : Number(static_cast<long long>(preview.findings.size())) +
                        " warnings above say") +
             "\n";
      break;
    case kWouldStop:
      out += at(0) + (read_back ? "the run converts nothing while this file "
                                  "is here\n"
                                : "the conversion would stop at this file\n");
      break;
    // Adds no closing line; the findings above are all that is said.
    case kCannotRead:
      break;
  }
  return out;
}

}  // namespace menuconvert
