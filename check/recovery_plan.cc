#include "check/recovery_plan.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/menu_directory.h"
#include "app/walk_refusals.h"
#include "check/converted_reader.h"
#include "check/dry_run_platform.h"
#include "check/menu_file_state.h"
#include "check/menu_preview.h"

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

namespace {

constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);

// Converted menus whose legacy copy name no copy bears, while a later menu
// of that name in the run's order is still legacy: the run deletes the
// copy of the earlier menu just before it moves the later one aside, so a
// stop between the two leaves this, and their legacy bytes are gone; each
// is marked in `deleted`. Returns whether any converted menu has no copy
// of its name otherwise, which only a clean-up that has begun leaves. Only
// menus whose copy name no copy bears are looked at.
bool FindDeletedCopies(const RecoveryInput& input,
                       const std::vector<std::size_t>& menus_without_copy,
                       const std::vector<MenuFileState>& states,
                       std::vector<bool>& deleted, RecoveryPlan& plan) {
  std::unordered_map<std::string, std::vector<std::size_t>> converted_of;
  for (const std::size_t at : menus_without_copy) {
    if (states[at] != MenuFileState::kConverted) continue;
    converted_of[input.name_key(LegacyCopyName(input.menus[at].name))]
        .push_back(at);
  }
  if (converted_of.empty()) return false;
  // The last legacy menu of each such name: every converted one before it
  // has lost its copy.
  std::unordered_map<std::string, std::size_t> last_legacy;
  // With no copy of its name about, an empty menu is one the run has not
  // reached: it makes a menu's file only once its copy is there.
  for (const std::size_t at : menus_without_copy) {
    if (states[at] != MenuFileState::kLegacy &&
        states[at] != MenuFileState::kEmpty) {
      continue;
    }
    std::string key = input.name_key(LegacyCopyName(input.menus[at].name));
    if (converted_of.count(key) != 0) last_legacy[std::move(key)] = at;
  }
  for (const auto& [key, later] : last_legacy) {
    for (const std::size_t earlier : converted_of[key]) {
      if (earlier > later) break;
      deleted[earlier] = true;
    }
  }
  for (const std::size_t at : menus_without_copy) {
    if (!deleted[at]) continue;
    const std::size_t later = last_legacy.at(
        input.name_key(LegacyCopyName(input.menus[at].name)));
    plan.uncertain.push_back(RecoveryUncertain{
        input.menus[at].name, UncertainReason::kCopyDeleted,
        input.menus[later].name});
  }
  for (const auto& [key, menus] : converted_of) {
    for (const std::size_t at : menus) {
      if (!deleted[at]) return true;
    }
  }
  return false;
}

}  // namespace

RecoveryPlan PlanRecovery(const RecoveryInput& input) {
  RecoveryPlan plan;
  if (input.running) {
    plan.action = RecoveryAction::kRunning;
    return plan;
  }
  const RecoveryGroups groups(input);
  plan.copies_found = !input.copies.empty();

  // Each menu's state, once the directory has settled it, and each copy's
  // owner: of the menus whose name gives the copy's name, the one the run
  // took last, since a copy holds the legacy menu of the last one moved
  // aside to it. Only a menu whose bytes the copy can have given counts, so
  // that a menu whose copy was replaced is never handed another menu's
  // legacy bytes.
  std::vector<MenuFileState> states;
  states.reserve(input.menus.size());
  for (const RecoveryMenu& menu : input.menus) states.push_back(menu.state);
  std::vector<std::size_t> owners(input.copies.size(), kNoOwner);
  std::vector<bool> owns_a_copy(input.menus.size(), false);
  // Copies of a name that a menu of unknown state gives: whose they are
  // cannot be told.
  std::vector<bool> beside_unknown(input.copies.size(), false);
  std::unique_ptr<ConvertedMenu> read;
  const auto settle = [&](std::size_t at, const std::string& bytes,
                          const std::vector<std::string>& copies) {
    if (states[at] == MenuFileState::kUnfinished &&
        SettlesAsConverted(bytes, copies, read)) {
      states[at] = MenuFileState::kConverted;
      plan.settled_converted.push_back(input.menus[at].name);
    }
  };
  if (!input.copies.empty()) {
    for (const std::size_t at : groups.MenusWithoutCopy()) {
      if (states[at] == MenuFileState::kUnfinished) {
        settle(at, groups.MenuBytes(at), {});
      }
    }
  }
  for (const RecoveryGroups::Group& group : groups.Groups()) {
    const std::vector<std::size_t>* copy_group = group.copies;
    const std::vector<std::size_t>* menu_group = group.menus;
    // Made once the group holds a menu the run took.
    std::vector<std::string> converts_to;
    for (const std::size_t at : *menu_group) {
      if (states[at] == MenuFileState::kUnknown) {
        for (const std::size_t copy : *copy_group) beside_unknown[copy] = true;
      }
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

  // What cannot be read is neither a menu the run took nor one it did not.
  // Where the directory shows no stop at all, it does not matter.
  bool taken = false;
  for (const MenuFileState state : states) {
    taken |= state == MenuFileState::kConverted ||
             state == MenuFileState::kUnfinished;
  }
  if (!input.copies.empty() || taken) {
    for (const RecoveryMenu& menu : input.menus) {
      if (menu.state == MenuFileState::kUnknown) {
        plan.uncertain.push_back(RecoveryUncertain{
            menu.name, UncertainReason::kUnreadable, menu.unreadable});
      }
    }
  }
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    const RecoveryCopy& copy = input.copies[at];
    if (!copy.unreadable.empty()) {
      plan.uncertain.push_back(RecoveryUncertain{
          copy.name, UncertainReason::kUnreadable, copy.unreadable});
      beside_unknown[at] = true;
    } else if (copy.is_link) {
      plan.uncertain.push_back(RecoveryUncertain{
          copy.name, UncertainReason::kLinkCopy, std::string()});
      beside_unknown[at] = true;
    }
  }
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    if (owners[at] != kNoOwner) owns_a_copy[owners[at]] = true;
  }
  for (std::size_t at = 0; at < input.menus.size(); ++at) {
    if ((states[at] == MenuFileState::kConverted ||
         states[at] == MenuFileState::kUnfinished) &&
        !owns_a_copy[at]) {
      plan.legacy_lost.push_back(input.menus[at].name);
    }
  }
  for (const bool last : {false, true}) {
    for (std::size_t at = 0; at < input.copies.size(); ++at) {
      if (owners[at] == kNoOwner) continue;
      if ((states[owners[at]] != MenuFileState::kConverted) != last) continue;
      plan.put_back.push_back(
          RecoveryStep{input.copies[at].name, input.menus[owners[at]].name});
    }
  }
  plan.states = states;
  for (const RecoveryMenu& menu : input.menus) {
    plan.unreadable.push_back(menu.unreadable);
    plan.is_link.push_back(menu.is_link);
  }
  std::vector<bool> copy_deleted(input.menus.size(), false);
  const bool cleanup_begun = FindDeletedCopies(
      input, groups.MenusWithoutCopy(), states, copy_deleted, plan);
  if (input.copies.empty()) {
    if (plan.uncertain.empty()) return plan;
    plan.action = RecoveryAction::kPutBack;
    for (std::size_t at = 0; at < input.menus.size(); ++at) {
      if (copy_deleted[at]) plan.needs_backup.push_back(input.menus[at].name);
    }
    return plan;
  }

  // A stop leaves at most one file being written: a menu cut short, or one
  // just created and still empty. An empty menu that owns a copy may as
  // well be an untouched empty legacy menu.
  bool writing = false;
  for (const MenuFileState state : states) {
    writing |= state == MenuFileState::kUnfinished;
  }
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    if (owners[at] == kNoOwner) continue;
    if (states[owners[at]] == MenuFileState::kEmpty) {
      writing = true;
      plan.uncertain.push_back(RecoveryUncertain{
          input.menus[owners[at]].name, UncertainReason::kEmptyMenu,
          input.copies[at].name});
    }
  }
  taken |= writing;
  // A copy no menu owns is the legacy menu the run had just moved aside,
  // its name gone, only where the directory shows a run that stopped right
  // there: one such copy, no file being written, no clean-up begun. Any
  // other may be a file of the operator's own.
  std::size_t unowned = 0;
  bool unknown_owner = false;
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    if (owners[at] == kNoOwner && !beside_unknown[at]) ++unowned;
    unknown_owner |= beside_unknown[at];
  }
  std::vector<bool> unsure_copy(input.copies.size(), false);
  for (std::size_t at = 0; at < input.copies.size(); ++at) {
    if (owners[at] != kNoOwner || beside_unknown[at]) continue;
    const std::string& name = input.copies[at].name;
    const bool several = unowned > 1;
    if (several || !taken || writing || cleanup_begun) {
      unsure_copy[at] = true;
      plan.uncertain.push_back(RecoveryUncertain{
          name,
          several  ? UncertainReason::kSeveralUnowned
          : !taken ? UncertainReason::kNoRunSeen
                   : UncertainReason::kNotLeftByTheStop,
          std::string()});
    }
  }
  // With no copy unowned and no file being written, the run may have
  // stopped right after moving a menu aside whose legacy bytes are those of
  // an earlier menu of the same copy name: the copy is then that menu's,
  // and its name is gone. (Where whose a copy is cannot be read, that is
  // said already.)
  if (unowned == 0 && !unknown_owner && !writing && !cleanup_begun) {
    for (std::size_t at = 0; at < input.copies.size(); ++at) {
      if (owners[at] == kNoOwner) continue;
      if (states[owners[at]] != MenuFileState::kConverted) continue;
      plan.uncertain.push_back(RecoveryUncertain{
          input.menus[owners[at]].name, UncertainReason::kSameBytes,
          input.copies[at].name});
    }
  }

  // Copies no run can have left say nothing of the menus: where every
  // other copy is owned, the menus are as converted as they read.
  bool every_copy_owned = true;
  for (std::size_t at = 0; at < owners.size(); ++at) {
    if (owners[at] == kNoOwner && !unsure_copy[at]) every_copy_owned = false;
  }
  bool every_menu_converted = every_copy_owned;
  for (const MenuFileState state : states) {
    if (state != MenuFileState::kConverted) every_menu_converted = false;
  }

  if (every_menu_converted) {
    plan.action = RecoveryAction::kFinish;
    if (!plan.uncertain.empty()) return plan;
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
    if (unsure_copy[at] || beside_unknown[at]) continue;
    const std::string menu = StemMenuName(copy);
    // A menu of that name is one the run never took: it must not be
    // replaced, so this copy stays for the operator to name.
    if (groups.BearsName(menu)) {
      plan.copies_left.push_back(copy);
    } else {
      plan.name_unknown.push_back(menu);
    }
    plan.uncertain.push_back(RecoveryUncertain{
        copy, UncertainReason::kNameGone,
        groups.BearsName(menu) ? std::string() : menu});
  }
  for (std::size_t at = 0; at < input.menus.size(); ++at) {
    if (states[at] != MenuFileState::kConverted &&
        states[at] != MenuFileState::kUnfinished) {
      continue;
    }
    if (!owns_a_copy[at]) plan.needs_backup.push_back(input.menus[at].name);
  }
  // Not sure of one file, the plan changes none: a step taken on its own
  // may be one that only the backup can undo.
  if (!plan.uncertain.empty()) plan.steps.clear();
  return plan;
}

namespace {

// The files of `menus` the plan does not list as unsure that no recovery
// can be sure of either: one that cannot be read, one that is no menu.
void AddUnsureMenus(const RecoveryPlan& plan,
                    const std::vector<std::string>& menus,
                    RecoveryCourse& course) {
  course.not_sure = plan.uncertain;
  for (std::size_t at = 0; at < menus.size() && at < plan.states.size();
       ++at) {
    bool listed = false;
    for (const RecoveryUncertain& uncertain : plan.uncertain) {
      listed |= uncertain.name == menus[at];
    }
    if (listed) continue;
    if (plan.states[at] == MenuFileState::kUnknown) {
      course.not_sure.push_back(RecoveryUncertain{
          menus[at], UncertainReason::kUnreadable, plan.unreadable[at]});
    } else if (plan.states[at] == MenuFileState::kOther) {
      course.not_sure.push_back(RecoveryUncertain{
          menus[at], UncertainReason::kNotAMenu, std::string()});
    }
  }
}

}  // namespace

RecoveryCourse AbortCourse(const RecoveryPlan& plan,
                           const std::vector<std::string>& menus) {
  RecoveryCourse course;
  // No run has taken a menu here: whatever a file holds, it was not the
  // run that put it there.
  if (plan.action == RecoveryAction::kNone && plan.legacy_lost.empty()) {
    course.nothing_to_do = true;
    return course;
  }
  AddUnsureMenus(plan, menus, course);
  course.only_in_backup = plan.legacy_lost;
  if (!course.not_sure.empty() || !course.only_in_backup.empty()) {
    return course;
  }
  course.put_back = plan.put_back;
  course.nothing_to_do = course.put_back.empty();
  return course;
}

RecoveryCourse ContinueCourse(const RecoveryPlan& plan,
                              const std::vector<std::string>& menus) {
  RecoveryCourse course;
  AddUnsureMenus(plan, menus, course);
  bool taken = !plan.copies_found ? !plan.legacy_lost.empty() : true;
  for (const MenuFileState state : plan.states) {
    taken |= state == MenuFileState::kConverted ||
             state == MenuFileState::kUnfinished;
  }
  for (std::size_t at = 0; taken && at < menus.size() &&
                           at < plan.is_link.size();
       ++at) {
    if (plan.is_link[at]) {
      course.not_sure.push_back(RecoveryUncertain{
          menus[at], UncertainReason::kLinkMenu, std::string()});
    }
  }
  // Finishing needs the legacy bytes of a menu cut short alone.
  for (const std::string& lost : plan.legacy_lost) {
    for (std::size_t at = 0; at < menus.size(); ++at) {
      if (menus[at] == lost && plan.states[at] != MenuFileState::kConverted) {
        course.only_in_backup.push_back(lost);
      }
    }
  }
  if (!course.not_sure.empty() || !course.only_in_backup.empty()) {
    return course;
  }
  // A menu cut short is the one the run was at: the first of the rest in
  // its order, though the listing may no longer show it there once the run
  // made its file anew.
  std::vector<bool> first(menus.size(), false);
  for (const RecoveryStep& step : plan.put_back) {
    for (std::size_t at = 0; at < menus.size(); ++at) {
      if (menus[at] != step.menu ||
          plan.states[at] == MenuFileState::kConverted) {
        continue;
      }
      course.put_back.push_back(step);
      course.convert.push_back(menus[at]);
      first[at] = true;
    }
  }
  for (std::size_t at = 0; at < menus.size(); ++at) {
    if (!first[at] && plan.states[at] != MenuFileState::kConverted) {
      course.convert.push_back(menus[at]);
    }
  }
  course.nothing_to_do = course.convert.empty() && !plan.copies_found;
  return course;
}

bool SettledConverted(const RecoveryPlan& plan, const std::string& name) {
  const std::vector<std::string>& settled = plan.settled_converted;
  return plan.action == RecoveryAction::kNone || !plan.copies_found ||
         std::binary_search(settled.begin(), settled.end(), name);
}

RecoveryPlan PlanDirectoryRecovery(PreviewPlatform& disk,
                                   const std::string& menu_directory,
                                   const std::vector<DirectoryEntry>& listed,
                                   bool running) {
  RecoveryInput input;
  input.running = running;
  const PathSyntax syntax = disk.Syntax();
  input.name_key = [syntax](const std::string& name) {
    return NameKey(name, syntax);
  };
  if (running) return PlanRecovery(input);
  std::vector<DirectoryEntry> copies;
  CollectEntries(disk, menu_directory + kLegacyCopyMask, kAttributeAnyEntry,
                 &copies);
  std::string bytes;
  for (const DirectoryEntry& copy : copies) {
    if ((copy.attributes & kAttributeDirectory) != 0) continue;
    RecoveryCopy taken{copy.name, std::string(), std::string()};
    // Opened here only: what it converts to is made where it is compared.
    IoError error = kNoError;
    bytes.clear();
    std::string target;
    if (disk.ReadSymbolicLink(menu_directory + copy.name, &taken.is_link,
                              &target) != kNoError) {
      taken.is_link = false;
    }
    if (!taken.is_link &&
        !ReadStart(disk, menu_directory + copy.name, 0, &bytes, &error)) {
      taken.unreadable = UnreadableReason(error);
    }
    input.copies.push_back(std::move(taken));
  }
  // Each file is read again where the plan compares it, rather than held:
  // a directory of many files would otherwise be held whole.
  input.convert_copy = [&](const RecoveryCopy& copy) {
    if (copy.is_link || !copy.unreadable.empty()) return std::string();
    return PreviewMenuFile(disk, menu_directory + copy.name).converted;
  };
  input.read_menu = [&](const RecoveryMenu& menu) {
    std::string read;
    if (!ReadStart(disk, menu_directory + menu.name, kMaxConvertedBytes + 1,
                   &read)) {
      read.clear();
    }
    return read;
  };
  auto converted = std::make_unique<ConvertedMenu>();
  for (std::size_t at = 0; at < listed.size(); ++at) {
    const DirectoryEntry& entry = listed[at];
    RecoveryMenu menu;
    menu.name = entry.name;
    bytes.clear();
    IoError error = kNoError;
    std::string target;
    if (disk.ReadSymbolicLink(menu_directory + entry.name, &menu.is_link,
                              &target) != kNoError) {
      menu.is_link = false;
    }
    if (menu.is_link) {
      // The run replaces a link with a file: it has not reached this one.
      menu.state = MenuFileState::kLegacy;
    } else if ((entry.attributes & kAttributeDirectory) != 0) {
      menu.state = MenuFileState::kOther;
    } else if (!ReadStart(disk, menu_directory + entry.name,
                          kMaxConvertedBytes + 1, &bytes, &error)) {
      // Anything but a regular file is nothing the run wrote; a regular
      // file that cannot be read may be anything.
      if (error == kErrorNotRegularFile) {
        menu.state = MenuFileState::kOther;
      } else {
        menu.state = MenuFileState::kUnknown;
        menu.unreadable = UnreadableReason(error);
      }
    } else {
      menu.state = TellMenuFileState(bytes, *converted);
    }
    input.menus.push_back(std::move(menu));
  }
  return PlanRecovery(input);
}

std::string UncertainText(
    const RecoveryUncertain& uncertain,
    const std::function<std::string(const std::string&)>& shown) {
  switch (uncertain.reason) {
    case UncertainReason::kUnreadable:
      return "it cannot be read (" + uncertain.other + ")";
    case UncertainReason::kSameBytes:
      return "its legacy copy " + shown(uncertain.other) +
             " converts to just what it holds, so the copy may instead be "
             "the legacy menu of a later menu of that copy name, with the "
             "same bytes, which the run had just moved aside, its name "
             "gone";
    case UncertainReason::kEmptyMenu:
      return "it is empty: either the run had just created it, its legacy "
             "menu in " + shown(uncertain.other) +
             ", or it is an untouched empty menu, the copy then holding "
             "another menu's";
    case UncertainReason::kCopyDeleted:
      return "it is converted and has no legacy copy, while " +
             shown(uncertain.other) +
             " of the same copy name is still legacy: the run deleted the "
             "copy to move that menu aside and stopped before it did, or "
             "the menus were converted by another means";
    case UncertainReason::kNoRunSeen:
      return "no menu here was taken by a run, so this copy may be a file "
             "of your own rather than that of a menu whose name is gone";
    case UncertainReason::kSeveralUnowned:
      return "one of several copies that no menu here owns, while a run "
             "leaves at most one: that of the menu it had just moved aside";
    case UncertainReason::kNotAMenu:
      return "it is neither a legacy menu nor a menu the run wrote";
    case UncertainReason::kLinkMenu:
      return "it is a symbolic link, and the run has taken other menus: "
             "what it leads to may be converted already, so what the run "
             "would have read from it cannot be read now";
    case UncertainReason::kLinkCopy:
      return "it is a symbolic link the run moved aside: what it led to "
             "then cannot be read now";
    case UncertainReason::kNameGone:
      return uncertain.other.empty()
                 ? "no menu here owns it: it is the legacy menu the run had "
                   "just moved aside, and its name is gone"
                 : "no menu here owns it: it is the legacy menu the run had "
                   "just moved aside, and its name is gone; " +
                       shown(uncertain.other) +
                       " is the likeliest, but the name may have had more "
                       "dots or other letter case";
    case UncertainReason::kNotLeftByTheStop:
      return "no menu here owns it, and the run was past the point of "
             "leaving such a copy (a file was being written, or the "
             "clean-up had begun)";
  }
  return std::string();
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

}  // namespace

std::string RecoveryScript(const RecoveryPlan& plan,
                           const std::string& directory,
                           const std::string& recover_program,
                           bool windows) {
  // The byte order mark has PowerShell read the names as UTF-8, not in the
  // ANSI code page.
  std::string script = windows ? "\xEF\xBB\xBF" : "#!/bin/sh\n";
  // Comments and messages show a name escaped: a line break in it must not
  // end the comment, and a control character must not reach the terminal
  // of someone reading the script. Backslashes stay single, as the
  // operator types the path.
  script += "# menuconvert-check recovery of " + EscapedBytes(directory) +
            ": " + RecoveryActionName(plan.action) + "\n";
  if (plan.action == RecoveryAction::kNone) return script;
  script += windows
                ? "# Run it as: powershell -File SCRIPT [BACKUP], BACKUP the "
                  "copy of the menu\n# directory taken before the run.\n"
                  "param([string]$Backup = '')\n"
                  "$ErrorActionPreference = 'Stop'\n"
                : "# Run it as: sh SCRIPT [BACKUP], BACKUP the copy of the "
                  "menu directory taken\n# before the run.\nset -e\n";
  if (plan.action == RecoveryAction::kRunning) {
    const std::string message =
        "a conversion is running in " + EscapedBytes(directory);
    script += windows ? "Write-Error " + PowerShellQuoted(message) + "\n"
                      : "printf '%s\\n' " + ShellQuoted(message) +
                            " >&2\nexit 1\n";
    return script;
  }
  // The plan as it stood, for the reader: menuconvert-recover reads the
  // directory again, and makes sure of each file before each step.
  script += "# The plan when this script was written:\n";
  for (const RecoveryUncertain& uncertain : plan.uncertain) {
    script += "#   not sure of " + EscapedBytes(directory + uncertain.name) +
              ": " +
              EscapedBytes(UncertainText(uncertain,
                                        [](const std::string& name) {
                                          return name;
                                        })) +
              "\n";
  }
  for (const RecoveryStep& step : plan.steps) {
    script += step.menu.empty()
                  ? "#   delete " + EscapedBytes(directory + step.copy) + "\n"
                  : "#   rename " + EscapedBytes(directory + step.copy) +
                        " to " + EscapedBytes(directory + step.menu) + "\n";
  }
  for (const std::string& copy : plan.copies_left) {
    script += "#   left for you to name: " + EscapedBytes(directory + copy) +
              "\n";
  }
  for (const std::string& menu : plan.needs_backup) {
    script += "#   only the backup holds the legacy menu of " +
              EscapedBytes(directory + menu) + "\n";
  }
  const char* verb =
      plan.action == RecoveryAction::kFinish ? "--continue" : "--abort";
  const bool needs_backup =
      !plan.uncertain.empty() || !plan.needs_backup.empty();
  std::string unsure;
  for (const RecoveryUncertain& uncertain : plan.uncertain) {
    unsure += (unsure.empty() ? "not sure of " : ", ") +
              EscapedBytes(uncertain.name);
  }
  std::string lost;
  for (const std::string& menu : plan.needs_backup) {
    lost += (lost.empty() ? "only the backup holds the legacy menu of "
                          : ", ") +
            EscapedBytes(menu);
  }
  const std::string message =
      unsure + (unsure.empty() || lost.empty() ? "" : "; ") + lost + " in " +
      EscapedBytes(directory) +
      ": nothing was changed; the backup settles it: give it as the first "
      "argument";
  if (windows) {
    // A native command takes each argument as it stands: no wildcard is
    // expanded. A trailing backslash would escape the quote PowerShell
    // puts around an argument with a space, so none is passed.
    std::string menus = directory;
    if (menus.size() > 3 && menus.back() == '\\') menus.pop_back();
    script += "$recover = " + PowerShellName(recover_program) + "\n";
    script += "$menus = " + PowerShellName(menus) + "\n";
    script += "if ($Backup.Length -gt 3) { $Backup = $Backup.TrimEnd('\\') }\n";
    script += needs_backup
                  ? "if (-not $Backup) { throw " + PowerShellQuoted(message) +
                        " }\n& $recover '" + verb + "' '--backup' $Backup " +
                        "$menus\n"
                  : std::string("if ($Backup) { & $recover '") + verb +
                        "' '--backup' $Backup $menus } else { & $recover '" +
                        verb + "' $menus }\n";
    script += "exit $LASTEXITCODE\n";
    return script;
  }
  std::string setup;
  const std::string recover = ShellName("recover", recover_program, &setup);
  const std::string menus = ShellName("menus", directory, &setup);
  script += setup;
  script += "if [ $# -gt 0 ]; then\n  exec " + recover + " " + verb +
            " --backup \"$1\" -- " + menus + "\nfi\n";
  script += needs_backup ? "printf '%s\\n' " + ShellQuoted(message) +
                              " >&2\nexit 1\n"
                        : "exec " + recover + " " + verb + " -- " + menus +
                              "\n";
  return script;
}

}  // namespace menuconvert
