#include "check/recovery_plan.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/menu_directory.h"
#include "check/dry_run_platform.h"
#include "check/menu_preview.h"
#include "formats/converted_reader.h"

namespace menuconvert {
namespace {

// A menu the run has taken: moved aside, and written anew under its name
// as far as it got.
bool TakenByTheRun(MenuFileState state) {
  return state == MenuFileState::kConverted ||
         state == MenuFileState::kUnfinished || state == MenuFileState::kEmpty;
}

// True when `menu`, in `state`, can be what the run wrote from `copy`: the
// whole of it for a converted menu, a beginning of it for one the stop cut
// short.
bool WrittenFrom(MenuFileState state, const std::string& menu,
                 const std::string& copy) {
  if (state == MenuFileState::kConverted) return menu == copy;
  return copy.compare(0, menu.size(), menu) == 0;
}

// The copy's name without its ".oldmnu", then ".mnu".
std::string StemMenuName(const std::string& copy) {
  const std::size_t suffix = kLegacyCopyEnding.size();
  return copy.substr(0, copy.size() >= suffix ? copy.size() - suffix : 0) +
         std::string(kLegacyMenuEnding);
}

// A POSIX shell word that stands for exactly `text`, whatever its bytes.
std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char character : text) {
    if (character == '\'') {
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

// A PowerShell literal that stands for exactly `text`: in single quotes,
// each quote doubled, the typographic single quotes too, since PowerShell
// takes them for quotes as well.
std::string PowerShellQuoted(std::string_view text) {
  static constexpr std::string_view kQuotes[] = {
      "'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};
  std::string quoted = "'";
  for (std::size_t at = 0; at < text.size();) {
    bool is_quote = false;
    for (const std::string_view quote : kQuotes) {
      if (text.substr(at, quote.size()) == quote) {
        quoted.append(quote).append(quote);
        at += quote.size();
        is_quote = true;
        break;
      }
    }
    if (!is_quote) quoted += text[at++];
  }
  return quoted + "'";
}

// A whole converted menu whose length is a whole number of blocks reads as
// unfinished, since a run stopped after its last block leaves the same
// bytes. The directory settles it: a stop or a kill cuts only the file the
// run is on, whose legacy copy is still there, so the menu is cut short only
// where a copy of its name converts to more than it holds, beginning with
// all of it.
bool SettlesAsConverted(const std::string& menu,
                        const std::vector<std::string>& copies,
                        std::unique_ptr<ConvertedMenu>& read) {
  if (!read) read = std::make_unique<ConvertedMenu>();
  if (ReadConvertedMenu(menu, *read).fault != ConvertedFault::kNone) {
    return false;
  }
  for (const std::string& copy : copies) {
    if (copy.size() > menu.size() &&
        copy.compare(0, menu.size(), menu) == 0) {
      return false;
    }
  }
  return true;
}

// The plan's input with every name's key made once, and the menus and
// copies grouped by the legacy copy name they share.
class RecoveryGroups {
 public:
  explicit RecoveryGroups(const RecoveryInput& input) : input_(input) {
    copies_of_.reserve(input.copies.size());
    for (std::size_t at = 0; at < input.copies.size(); ++at) {
      copies_of_[input.name_key(input.copies[at].name)].push_back(at);
    }
    menu_names_.reserve(input.menus.size());
    for (std::size_t at = 0; at < input.menus.size(); ++at) {
      const RecoveryMenu& menu = input.menus[at];
      menu_names_.insert(input.name_key(menu.name));
      const auto copies =
          copies_of_.find(input.name_key(LegacyCopyName(menu.name)));
      if (copies == copies_of_.end()) {
        menus_without_copy_.push_back(at);
      } else {
        menus_of_[&copies->second].push_back(at);
      }
    }
  }

  std::string MenuBytes(std::size_t at) const {
    const RecoveryMenu& menu = input_.menus[at];
    return input_.read_menu ? input_.read_menu(menu) : menu.bytes;
  }
  std::string ConvertsTo(std::size_t at) const {
    const RecoveryCopy& copy = input_.copies[at];
    return input_.convert_copy ? input_.convert_copy(copy) : copy.converts_to;
  }
  bool BearsName(const std::string& name) const {
    return menu_names_.count(input_.name_key(name)) != 0;
  }
  // The copies that share a key, and the menus of that legacy copy name in
  // the run's order; by first copy.
  struct Group {
    const std::vector<std::size_t>* copies;
    const std::vector<std::size_t>* menus;
  };
  std::vector<Group> Groups() const {
    std::vector<Group> groups;
    for (const auto& [copies, menus] : menus_of_) {
      groups.push_back(Group{copies, &menus});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) {
                return a.copies->front() < b.copies->front();
              });
    return groups;
  }
  const std::vector<std::size_t>& MenusWithoutCopy() const {
    return menus_without_copy_;
  }

 private:
  const RecoveryInput& input_;
  std::unordered_map<std::string, std::vector<std::size_t>> copies_of_;
  std::unordered_map<const std::vector<std::size_t>*,
                     std::vector<std::size_t>>
      menus_of_;
  std::vector<std::size_t> menus_without_copy_;
  std::unordered_set<std::string> menu_names_;
};

}  // namespace

RecoveryPlan PlanRecovery(const RecoveryInput& input) {
  RecoveryPlan plan;
  if (input.running) {
    plan.action = RecoveryAction::kRunning;
    return plan;
  }
  if (input.copies.empty()) return plan;
  const RecoveryGroups groups(input);

  // Each menu's state, once the directory has settled it, and each copy's
  // owner: of the menus whose name gives the copy's name, the one the run
  // took last, since a copy holds the legacy menu of the last one moved
  // aside to it. Only a menu whose bytes the copy can have given counts, so
  // that a menu whose copy was replaced is never handed another menu's
  // legacy bytes.
  std::vector<MenuFileState> states;
  states.reserve(input.menus.size());
  for (const RecoveryMenu& menu : input.menus) states.push_back(menu.state);
  constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);
  std::vector<std::size_t> owners(input.copies.size(), kNoOwner);
  std::vector<bool> owns_a_copy(input.menus.size(), false);
  std::unique_ptr<ConvertedMenu> read;
  const auto settle = [&](std::size_t at, const std::string& bytes,
                          const std::vector<std::string>& copies) {
    if (states[at] == MenuFileState::kUnfinished &&
        SettlesAsConverted(bytes, copies, read)) {
      states[at] = MenuFileState::kConverted;
      plan.settled_converted.push_back(input.menus[at].name);
    }
  };
  for (const std::size_t at : groups.MenusWithoutCopy()) {
    if (states[at] == MenuFileState::kUnfinished) {
      settle(at, groups.MenuBytes(at), {});
    }
  }
  for (const RecoveryGroups::Group& group : groups.Groups()) {
    const std::vector<std::size_t>* copy_group = group.copies;
    const std::vector<std::size_t>* menu_group = group.menus;
    // Made once the group holds a menu the run took.
    std::vector<std::string> converts_to;
    for (const std::size_t at : *menu_group) {
      if (!TakenByTheRun(states[at])) continue;
      if (converts_to.empty()) {
        for (const std::size_t copy : *copy_group) {
          converts_to.push_back(groups.ConvertsTo(copy));
        }
      }
      const std::string bytes = groups.MenuBytes(at);
      settle(at, bytes, converts_to);
      for (std::size_t k = 0; k < copy_group->size(); ++k) {
        if (WrittenFrom(states[at], bytes, converts_to[k])) {
          owners[(*copy_group)[k]] = at;
        }
      }
    }
  }
  std::sort(plan.settled_converted.begin(), plan.settled_converted.end());
  bool every_copy_owned = true;
  for (const std::size_t owner : owners) {
    if (owner == kNoOwner) every_copy_owned = false;
    else owns_a_copy[owner] = true;
  }
  bool every_menu_converted = every_copy_owned;
  for (const MenuFileState state : states) {
    if (state != MenuFileState::kConverted) every_menu_converted = false;
  }

  if (every_menu_converted) {
    plan.action = RecoveryAction::kFinish;
    for (const RecoveryCopy& copy : input.copies) {
      plan.steps.push_back(RecoveryStep{copy.name, std::string()});
    }
    return plan;
  }

  plan.action = RecoveryAction::kPutBack;
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    const std::string& copy = input.copies[at].name;
    if (owners[at] != kNoOwner) {
      plan.steps.push_back(RecoveryStep{copy, input.menus[owners[at]].name});
      continue;
    }
    const std::string menu = StemMenuName(copy);
    // A menu of that name is one the run never took: it must not be
    // replaced, so this copy stays for the operator to name.
    if (groups.BearsName(menu)) {
      plan.copies_left.push_back(copy);
    } else {
      plan.name_unknown.push_back(menu);
      plan.steps.push_back(RecoveryStep{copy, menu});
    }
  }
  for (std::size_t at = 0; at < input.menus.size(); ++at) {
    if (states[at] != MenuFileState::kConverted &&
        states[at] != MenuFileState::kUnfinished) {
      continue;
    }
    if (!owns_a_copy[at]) plan.needs_backup.push_back(input.menus[at].name);
  }
  return plan;
}

bool SettledConverted(const RecoveryPlan& plan, const std::string& name) {
  const std::vector<std::string>& settled = plan.settled_converted;
  return plan.action == RecoveryAction::kNone ||
         std::binary_search(settled.begin(), settled.end(), name);
}

RecoveryPlan PlanDirectoryRecovery(Platform& disk,
                                   const std::string& menu_directory,
                                   const std::vector<DirectoryEntry>& listed,
                                   bool running) {
  RecoveryInput input;
  input.running = running;
  const PathSyntax syntax = disk.Syntax();
  input.name_key = [syntax](const std::string& name) {
    return NameKey(name, syntax);
  };
  std::vector<DirectoryEntry> copies;
  CollectEntries(disk, menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
                 &copies);
  for (const DirectoryEntry& copy : copies) {
    if ((copy.attributes & kAttributeDirectory) != 0) continue;
    input.copies.push_back(RecoveryCopy{copy.name, std::string()});
  }
  if (input.copies.empty() || running) return PlanRecovery(input);
  // Each file is read again where the plan compares it, rather than held:
  // a directory of many files would otherwise be held whole.
  input.convert_copy = [&](const RecoveryCopy& copy) {
    return PreviewMenuFile(disk, menu_directory + copy.name).converted;
  };
  input.read_menu = [&](const RecoveryMenu& menu) {
    std::string bytes;
    if (!ReadStart(disk, menu_directory + menu.name, kMaxConvertedBytes + 1,
                   &bytes)) {
      bytes.clear();
    }
    return bytes;
  };
  auto converted = std::make_unique<ConvertedMenu>();
  std::string bytes;
  for (const DirectoryEntry& entry : listed) {
    RecoveryMenu menu;
    menu.name = entry.name;
    // A menu that cannot be read, or no file at all, is nothing the run
    // wrote.
    bytes.clear();
    if ((entry.attributes & kAttributeDirectory) != 0 ||
        !ReadStart(disk, menu_directory + entry.name, kMaxConvertedBytes + 1,
                   &bytes)) {
      menu.state = MenuFileState::kOther;
    } else {
      menu.state = TellMenuFileState(bytes, *converted);
    }
    input.menus.push_back(std::move(menu));
  }
  return PlanRecovery(input);
}

const char* RecoveryActionName(RecoveryAction action) {
  switch (action) {
    case RecoveryAction::kFinish: return "finish";
    case RecoveryAction::kPutBack: return "put_back";
    case RecoveryAction::kRunning: return "running";
    case RecoveryAction::kNone: break;
  }
  return "none";
}

namespace {

// True for the bytes every terminal shows as themselves: a script made of
// them alone can be read with cat.
bool IsPlainText(std::string_view text) {
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 32 || byte > 126) return false;
  }
  return true;
}

// A name in a POSIX script. A plain name is a quoted word; any other is
// given to the variable `variable` first by printf, every byte outside the
// plain ones written as an octal escape, so that the script holds no
// control byte and no character a terminal could take for one. The
// command substitution drops trailing line ends, so a dot follows the name
// and is cut off again.
std::string ShellName(const std::string& variable, std::string_view text,
                      std::string* setup) {
  if (IsPlainText(text)) return ShellQuoted(text);
  std::string format;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '%') {
      format += "%%";
    } else if (character == '\\') {
      format += "\\\\";
    } else if (byte < 32 || byte > 126) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      format += escape;
    } else {
      format += character;
    }
  }
  *setup += variable + "=$(printf " + ShellQuoted(format + ".") + "); " +
            variable + "=${" + variable + "%.}\n";
  return "\"$" + variable + "\"";
}

// The code point of the UTF-8 sequence at the start of `text` and its
// length; a byte that begins none is U+FFFD, which names no file of the
// directory, so the step fails instead of touching another name.
char32_t NextCodePoint(std::string_view text, std::size_t* length) {
  const auto lead = static_cast<unsigned char>(text[0]);
  *length = 1;
  if (lead < 0x80) return lead;
  if (lead < 0xC0 || lead > 0xF7) return 0xFFFD;
  const std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (text.size() < count) return 0xFFFD;
  char32_t code = lead & (0x7Fu >> count);
  for (std::size_t at = 1; at < count; ++at) {
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xC0u) != 0x80u) return 0xFFFD;
    code = (code << 6) | (next & 0x3Fu);
  }
  *length = count;
  return code;
}

// A name in a PowerShell script: plain runs as quoted literals, every other
// character by its number, joined into one string.
std::string PowerShellName(std::string_view text) {
  if (IsPlainText(text)) return PowerShellQuoted(text);
  std::string parts;
  std::string run;
  const auto add = [&parts](const std::string& part) {
    parts += parts.empty() ? "(" : " + ";
    parts += part;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 32 && byte <= 126) {
      run += text[at++];
      continue;
    }
    if (!run.empty()) add(PowerShellQuoted(run));
    run.clear();
    std::size_t length = 1;
    const char32_t code = NextCodePoint(text.substr(at), &length);
    at += length;
    char number[48];
    if (code > 0xFFFF) {
      std::snprintf(number, sizeof number,
                    "[char]::ConvertFromUtf32(0x%X)",
                    static_cast<unsigned>(code));
    } else {
      std::snprintf(number, sizeof number, "[string][char]0x%04X",
                    static_cast<unsigned>(code));
    }
    add(number);
  }
  if (!run.empty()) add(PowerShellQuoted(run));
  return parts + ")";
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING renames onto the entry that
// bears the name: a symbolic link there is itself replaced, never
// followed, and a directory or junction there is refused. PowerShell's
// own moves take the destination as a wildcard or move into a directory
// that a name leads to.
constexpr char kPowerShellMove[] =
    "Add-Type -Namespace MenuconvertRecovery -Name Entry -MemberDefinition "
    "'[DllImport(\"kernel32.dll\", CharSet = CharSet.Unicode, "
    "SetLastError = true)] public static extern bool MoveFileExW(string "
    "from, string to, int flags);'\n"
    "function Move-Entry([string]$From, [string]$To) {\n"
    "  if (-not [MenuconvertRecovery.Entry]::MoveFileExW($From, $To, 1)) {\n"
    "    throw (New-Object ComponentModel.Win32Exception "
    "([Runtime.InteropServices.Marshal]::GetLastWin32Error()))\n"
    "  }\n"
    "}\n";


}  // namespace

std::string RecoveryScript(const RecoveryPlan& plan,
                           const std::string& directory, bool windows) {
  // The byte order mark has PowerShell read the names as UTF-8, not in the
  // ANSI code page.
  std::string script = windows
                           ? "\xEF\xBB\xBF$ErrorActionPreference = 'Stop'\n"
                           : "#!/bin/sh\nset -e\n";
  // Comments and messages show a name escaped: a line break in it must not
  // end the comment, and a control character must not reach the terminal
  // of someone reading the script. Backslashes stay single, as the
  // operator types the path.
  script += "# menuconvert-check recovery of " + EscapedBytes(directory) +
            ": " + RecoveryActionName(plan.action) + "\n";
  if (plan.action == RecoveryAction::kRunning) {
    const std::string message =
        "a conversion is running in " + Escaped(directory);
    script += windows ? "Write-Error " + PowerShellQuoted(message) + "\n"
                      : "printf '%s\\n' " + ShellQuoted(message) +
                            " >&2\nexit 1\n";
    return script;
  }
  // Each step acts on one name of the directory and follows no link, so
  // root may still take them; the converter itself refuses such a
  // directory.
  if (plan.others_control_directory && !plan.steps.empty()) {
    const std::string warning =
        "warning: another user controls this menu directory; run these "
        "steps as that user rather than as root";
    script += windows ? "Write-Warning " + PowerShellQuoted(warning) + "\n"
                      : "printf '%s\\n' " + ShellQuoted(warning) + " >&2\n";
  }
  bool renames = false;
  for (const RecoveryStep& step : plan.steps) renames |= !step.menu.empty();
  if (renames) {
    script += windows ? kPowerShellMove
                      : "# Each rename replaces the entry that bears the "
                        "menu's name, a link too, and never\n# moves into "
                        "a directory a name leads to (mv -T of GNU "
                        "coreutils).\n";
  }
  for (const RecoveryStep& step : plan.steps) {
    if (windows) {
      const std::string copy = PowerShellName(directory + step.copy);
      script += step.menu.empty()
                    ? "Remove-Item -LiteralPath " + copy + " -Force\n"
                    : "Move-Entry " + copy + " " +
                          PowerShellName(directory + step.menu) + "\n";
      continue;
    }
    std::string setup;
    const std::string copy = ShellName("copy", directory + step.copy, &setup);
    if (step.menu.empty()) {
      script += setup + "rm -f -- " + copy + "\n";
    } else {
      const std::string menu =
          ShellName("menu", directory + step.menu, &setup);
      script += setup + "mv -f -T -- " + copy + " " + menu + "\n";
    }
  }
  for (const std::string& copy : plan.copies_left) {
    script +=
        "# left for you to name: " + EscapedBytes(directory + copy) + "\n";
  }
  for (const std::string& menu : plan.needs_backup) {
    script += "# only the backup holds the legacy menu of " +
              EscapedBytes(directory + menu) + "\n";
  }
  return script;
}

}  // namespace menuconvert
