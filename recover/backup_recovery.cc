#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/menu_directory.h"
#include "check/recovery_plan.h"
#include "recover/recovery_steps.h"

namespace menuconvert {
namespace {

struct BackupMenu {
  std::string name;    // bare, as the backup has it
  std::string legacy;  // its bytes
  // What the run writes for it; empty where its conversion stops.
  std::string converted;
  bool stops = false;
  // Where the backup's menu is a symbolic link: where it leads.
  std::string link;
  // The menu directory holds that link still.
  bool link_now = false;
  // A file of the menu directory bears its name.
  bool listed = false;
  // What the menu directory holds under its name now.
  bool present = false;
  std::string now;
};

// Where the entry `name` of `directory` is a symbolic link, where it leads:
// a bare name for an entry of that directory; otherwise empty.
std::string LinkTarget(PreviewPlatform& platform, const std::string& directory,
                       const std::string& name) {
  bool is_link = false;
  std::string target;
  if (platform.ReadSymbolicLink(directory + name, &is_link, &target) !=
          kNoError ||
      !is_link) {
    return std::string();
  }
  if (target.compare(0, directory.size(), directory) == 0) {
    target.erase(0, directory.size());
  }
  return target.empty() ? std::string(1, '.') : target;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0 &&
         start.size() <= text.size();
}

// The run had moved the menu aside and not yet written it whole.
bool InFlight(const BackupMenu& menu) {
  if (!menu.listed) return true;
  return menu.present && !menu.link_now && menu.now != menu.legacy &&
         (menu.stops || menu.now != menu.converted);
}

}  // namespace

int RecoverWithBackup(PreviewPlatform& platform, Console& console,
                      const RecoveryRequest& request,
                      const std::string& directory, const Listing& listing,
                      SeenFiles& seen, Steps& steps) {
  const auto shown = [&console](const std::string& name) {
    return console.ShownName(name);
  };
  const PathSyntax syntax = platform.Syntax();
  const auto key = [syntax](const std::string& name) {
    return NameKey(name, syntax);
  };
  const std::string backup = AddTrailingSeparator(request.backup, syntax);
  std::string backup_identity;
  std::string menu_identity;
  if (platform.DirectoryIdentity(backup, &backup_identity) == kNoError &&
      platform.DirectoryIdentity(directory, &menu_identity) == kNoError &&
      backup_identity == menu_identity) {
    console.WriteWholeLine("The backup is the menu directory itself");
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }
  std::vector<DirectoryEntry> entries;
  IoError error = CollectEntries(platform, backup + kLegacyMenuMask,
                                 kAttributeAnyEntry, &entries);
  if (error != kNoError) {
    console.WriteWholeLine("Cannot list the backup: " + UnreadableReason(error));
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }

  std::vector<std::string> misfits;
  std::vector<BackupMenu> menus;
  std::unordered_map<std::string, std::size_t> menu_of;
  for (const DirectoryEntry& entry : entries) {
    if ((entry.attributes & kAttributeDirectory) != 0) continue;
    BackupMenu menu;
    menu.name = entry.name;
    if (!ReadStart(platform, backup + entry.name, kWholeFile, &menu.legacy,
                   &error)) {
      misfits.push_back("Cannot read the backup's " + shown(entry.name) +
                        ": " + UnreadableReason(error));
      continue;
    }
    const MenuPreview preview = PreviewMenuFile(platform, backup + entry.name);
    menu.stops = preview.status >= kWouldStop;
    menu.link = LinkTarget(platform, backup, entry.name);
    if (!menu.stops) menu.converted = preview.converted;
    menu_of[key(menu.name)] = menus.size();
    menus.push_back(std::move(menu));
  }

  std::string bytes;
  for (const DirectoryEntry& entry : listing.menus) {
    if (!seen.ReadAndNote(entry.name, &bytes, &error)) {
      misfits.push_back("Not sure of " + shown(entry.name) +
                        ": it cannot be read (" + UnreadableReason(error) +
                        ")");
      continue;
    }
    const auto found = menu_of.find(key(entry.name));
    if (found == menu_of.end()) {
      misfits.push_back("Does not fit the backup: " + shown(entry.name) +
                        ": the backup has no menu of that name");
      continue;
    }
    BackupMenu& menu = menus[found->second];
    menu.listed = true;
    // A link the run has not reached is the backup's link; the run writes a
    // regular file in its place.
    const std::string link = LinkTarget(platform, directory, entry.name);
    if (!link.empty()) {
      if (link != menu.link) {
        misfits.push_back("Does not fit the backup: " + shown(entry.name) +
                          ": it is a symbolic link that the backup's menu "
                          "is not");
        continue;
      }
      menu.present = true;
      menu.now = menu.legacy;
      menu.link_now = true;
      continue;
    }
    // A run leaves a menu legacy, converted or cut short.
    if (bytes != menu.legacy && !StartsWith(menu.converted, bytes)) {
      misfits.push_back("Does not fit the backup: " + shown(entry.name) +
                        ": it holds neither the backup's legacy menu nor "
                        "what the run writes for it");
      continue;
    }
    menu.present = true;
    menu.now = bytes;
  }
  std::vector<std::string> copies;
  std::vector<std::string> copy_bytes;
  // A copy that is a symbolic link is the link a menu of the backup is:
  // the run moved the link aside. What it leads to now is another matter.
  std::vector<std::string> copy_links;
  std::vector<std::string> unreadable_copies;
  for (const DirectoryEntry& entry : listing.copies) {
    const std::string link = LinkTarget(platform, directory, entry.name);
    if (!seen.ReadAndNote(entry.name, &bytes, &error) && link.empty()) {
      misfits.push_back("Not sure of " + shown(entry.name) +
                        ": it cannot be read (" + UnreadableReason(error) +
                        ")");
      unreadable_copies.push_back(key(entry.name));
      continue;
    }
    if (!link.empty()) bytes.clear();
    bool fits = false;
    for (const BackupMenu& menu : menus) {
      fits |= key(LegacyCopyName(menu.name)) == key(entry.name) &&
              menu.link == link && (!link.empty() || menu.legacy == bytes);
    }
    if (!fits) {
      misfits.push_back(
          "Does not fit the backup: " + shown(entry.name) +
          (link.empty() ? ": it holds the legacy menu of no menu of the "
                          "backup with that copy name"
                        : ": it is a symbolic link that no menu of the "
                          "backup with that copy name is"));
      continue;
    }
    copies.push_back(entry.name);
    copy_bytes.push_back(bytes);
    copy_links.push_back(link);
  }
  // A menu the run was writing (its name bearing nothing yet, or only the
  // start of its converted menu) has its legacy bytes in its copy: the run
  // moves a menu aside before it makes its file, and deletes a copy only
  // once that menu is converted whole.
  for (const BackupMenu& menu : menus) {
    if (!InFlight(menu)) continue;
    // A copy that cannot be read is named already.
    bool held = std::find(unreadable_copies.begin(), unreadable_copies.end(),
                          key(LegacyCopyName(menu.name))) !=
                unreadable_copies.end();
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      held |= key(LegacyCopyName(menu.name)) == key(copies[copy]) &&
              copy_links[copy] == menu.link &&
              (!menu.link.empty() || copy_bytes[copy] == menu.legacy);
    }
    if (!held) {
      misfits.push_back(
          "Does not fit the backup: " + shown(menu.name) +
          (menu.listed ? ": the run was writing it, and no legacy copy "
                         "holds the backup's"
                       : ": no file of the menu directory bears its name, "
                         "and no legacy copy holds the backup's"));
    }
  }
  if (!misfits.empty()) {
    for (const std::string& line : misfits) console.WriteWholeLine(line);
    console.WriteWholeLine(kNothingChangedLine);
    return kRecoveryRefused;
  }

  const bool abort = request.verb == RecoveryVerb::kAbort;
  std::vector<const BackupMenu*> restore;
  // The menus the run had not finished: those it took first, in the order
  // of the backup, then the legacy ones in the directory's order.
  std::vector<std::string> convert;
  std::vector<bool> converting(menus.size(), false);
  // A link still there is converted from the backup's bytes: what it
  // leads to in the directory may be converted already.
  std::vector<const BackupMenu*> links;
  for (std::size_t at = 0; at < menus.size(); ++at) {
    const BackupMenu& menu = menus[at];
    const bool done = !abort && menu.present && !menu.stops &&
                      !menu.link_now && menu.now == menu.converted;
    if (done) continue;
    if (!abort && menu.link_now && !menu.stops) {
      links.push_back(&menu);
      continue;
    }
    const bool taken = !menu.present || menu.now != menu.legacy;
    if (taken) restore.push_back(&menu);
    if (!abort && taken) convert.push_back(menu.name);
    converting[at] = !abort && !taken;
  }
  for (const DirectoryEntry& entry : listing.menus) {
    const auto found = menu_of.find(key(entry.name));
    if (found != menu_of.end() && converting[found->second]) {
      convert.push_back(menus[found->second].name);
    }
  }
  if (restore.empty() && convert.empty() && links.empty() && copies.empty()) {
    steps.Say(abort ? "Nothing to do: no run has changed this directory"
                    : "Nothing to do: every menu is converted");
    return kRecoveryDone;
  }

  // A menu the run was writing takes its copy first: put back, the copy
  // goes and the menu comes in one step, so that no stop leaves a menu the
  // run was writing without its copy.
  std::vector<bool> used(copies.size(), false);
  std::vector<std::size_t> source(restore.size(), copies.size());
  std::vector<std::size_t> by_need;
  for (const bool in_flight : {true, false}) {
    for (std::size_t at = 0; at < restore.size(); ++at) {
      if (InFlight(*restore[at]) == in_flight) by_need.push_back(at);
    }
  }
  for (const std::size_t at : by_need) {
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      const bool holds = restore[at]->link.empty()
                             ? copy_links[copy].empty() &&
                                   copy_bytes[copy] == restore[at]->legacy
                             : copy_links[copy] == restore[at]->link;
      if (!used[copy] && holds &&
          key(LegacyCopyName(restore[at]->name)) == key(copies[copy])) {
        used[copy] = true;
        source[at] = copy;
        break;
      }
    }
  }
  for (std::size_t at = 0; at < restore.size(); ++at) {
    steps.Plan(source[at] < copies.size()
                   ? "put back " + shown(restore[at]->name) + " from " +
                         shown(copies[source[at]])
                   : "write " + shown(restore[at]->name) + " from the backup");
  }
  for (const BackupMenu* menu : links) {
    steps.Plan("convert " + shown(menu->name));
  }
  if (abort) {
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      if (!used[copy]) steps.Plan("delete " + shown(copies[copy]));
    }
  } else {
    PlanTheRest(steps, console, convert);
  }
  if (!abort) {
    // The converted files of the stopped run reach the disk before any of
    // their copies is deleted.
    error = platform.FlushDirectory(directory);
    if (error != kNoError) RaiseIoFailure(platform, error);
  }
  for (std::size_t at = 0; at < restore.size(); ++at) {
    if (source[at] < copies.size()) {
      steps.PutBack(copies[source[at]], restore[at]->name);
    } else {
      steps.WriteFromBackup(
          "Writing from the backup: " + shown(restore[at]->name),
          backup + restore[at]->name, restore[at]->name, restore[at]->legacy);
    }
  }
  for (const BackupMenu* menu : links) {
    steps.WriteFromBackup("Converting: " + shown(menu->name),
                          backup + menu->name, menu->name, menu->converted);
  }
  if (!abort) {
    ConvertTheRest(platform, console, directory, seen, steps, convert);
    steps.Say("Done: every menu is converted");
    return kRecoveryDone;
  }
  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    if (!used[copy]) steps.Delete(copies[copy]);
  }
  error = platform.FlushDirectory(directory);
  if (error != kNoError) RaiseIoFailure(platform, error);
  steps.Say("Done: the menu directory is as it was before the run");
  return kRecoveryDone;
}

}  // namespace menuconvert
