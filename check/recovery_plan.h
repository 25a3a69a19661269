// What puts a menu directory back after a run that ended before its
// clean-up was done: the legacy copies it left, each paired with the menu it
// belongs to, and the steps that either finish the run or put every legacy
// menu back.
#ifndef MENUCONVERT_CHECK_RECOVERY_PLAN_H_
#define MENUCONVERT_CHECK_RECOVERY_PLAN_H_

#include <functional>
#include <string>
#include <vector>

#include "check/converted_reader.h"
#include "check/menu_file_state.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

struct RecoveryMenu {
  std::string name;  // bare
  MenuFileState state = MenuFileState::kLegacy;
  std::string bytes;  // the file as it is now, unless read_menu reads it
  // Why the file cannot be read, where its state is unknown.
  std::string unreadable = std::string();
  // The entry is a symbolic link: the run replaces it with a file, so it is
  // one the run has not reached, and what the run makes of it is what it
  // leads to when the run reads it.
  bool is_link = false;
};

struct RecoveryCopy {
  std::string name;  // bare
  // What the run writes for the legacy menu this copy holds: a converted
  // menu, or nothing where its conversion stops; unless convert_copy makes
  // it.
  std::string converts_to;
  // Why the copy cannot be read; empty where it can.
  std::string unreadable = std::string();
  // The copy is a symbolic link: the run moved a link aside, and what it
  // led to then is not what it leads to now.
  bool is_link = false;
};

struct RecoveryInput {
  // A conversion holds the directory's lock: it is still at work, and every
  // copy may yet be needed by it.
  bool running = false;
  std::vector<RecoveryMenu> menus;  // in the order the run takes them
  std::vector<RecoveryCopy> copies;  // plain files only
  // The key two names share when the system takes them for one name.
  std::function<std::string(const std::string&)> name_key;
  // Where given, the bytes of a menu and what a copy converts to are made
  // here when the plan compares them, one menu and one copy's name at a
  // time, so that a directory's files are never all held at once.
  std::function<std::string(const RecoveryMenu&)> read_menu;
  std::function<std::string(const RecoveryCopy&)> convert_copy;
};

enum class RecoveryAction { kNone, kFinish, kPutBack, kRunning };

struct RecoveryStep {
  std::string copy;  // bare
  // Empty: delete the copy. Otherwise rename the copy to this bare name,
  // replacing what bears it.
  std::string menu;
};

// Why the plan cannot tell what a file holds: two stops leave the
// directory the same, and only the backup tells them apart.
enum class UncertainReason {
  // The file cannot be read (`other` says why).
  kUnreadable,
  // A converted menu whose legacy copy `other` converts to just what it
  // holds: the copy may instead be a later menu's of the same copy name,
  // with the same legacy bytes, that the run had just moved aside.
  kSameBytes,
  // An empty menu: one the run had just created, its legacy menu in the
  // copy `other`, or an untouched empty legacy menu, `other` then holding
  // another menu's.
  kEmptyMenu,
  // A converted menu with no legacy copy, while `other`, of the same copy
  // name and later in the run's order, is still legacy: the run deleted the
  // copy to move `other` aside, and stopped before it did.
  kCopyDeleted,
  // A copy no menu owns, in a directory where no menu was taken by a run:
  // it may be a file of the operator's own.
  kNoRunSeen,
  // One of several copies no menu owns: a run leaves at most one, that of
  // the menu it had just moved aside.
  kSeveralUnowned,
  // A copy no menu owns, while the directory shows the run was past the
  // point of leaving one: another file was being written, or the clean-up
  // had begun.
  kNotLeftByTheStop,
  // A menu file that is neither a legacy menu nor one the run wrote: a
  // directory, a device, or a file that begins as a converted menu and is
  // not one.
  kNotAMenu,
  // A menu that is a symbolic link, where the run has taken other menus:
  // what it leads to may be converted already, so finishing the run cannot
  // read what the run would have.
  kLinkMenu,
  // A copy that is a symbolic link: what it led to when the run moved it
  // aside cannot be read now.
  kLinkCopy,
  // A copy no menu owns, the legacy menu the run had just moved aside: its
  // name is gone, and `other`, the copy's stem with ".mnu", is only the
  // likeliest one (the name may have had more dots, or other letter case).
  kNameGone,
};

struct RecoveryUncertain {
  std::string name;  // bare: a menu, or a copy
  UncertainReason reason = UncertainReason::kUnreadable;
  std::string other;  // a bare name, or the system's reason
};

struct RecoveryPlan {
  RecoveryAction action = RecoveryAction::kNone;
  std::vector<RecoveryStep> steps;
  // Menus the run had taken whose legacy bytes no copy holds any more: a
  // later menu of the same legacy copy name replaced it, or a clean-up that
  // was cut short deleted it. Only a backup has them.
  std::vector<std::string> needs_backup;
  // Copies whose menu no longer bears any name in the directory (the stop
  // came between moving it aside and creating its converted file), as their
  // stem with ".mnu": the likeliest name, unless it had more dots or other
  // letter case. Each is also uncertain, so no step touches them.
  std::vector<std::string> name_unknown;
  // Copies of that kind whose stem name a menu the run never took bears:
  // no step touches them, and the operator names them.
  std::vector<std::string> copies_left;
  // Menus told unfinished that are whole converted menus of whole blocks,
  // which the directory shows to be complete: no legacy copy of their name
  // converts to more than they hold. Sorted.
  std::vector<std::string> settled_converted;
  // Files the plan cannot be sure of, in the order found. Where there is
  // any, the plan has no steps: a step could destroy the only bytes of a
  // menu, or make a menu of a file no run made.
  std::vector<RecoveryUncertain> uncertain;
  // Whether the directory holds any legacy copy.
  bool copies_found = false;

  // What undoes the run wherever the directory shows it, whatever `action`
  // says: each copy renamed over the menu that owns it, in the order of
  // the copies, except that the copy of a menu being written comes last,
  // so that a recovery stopped part way still shows a file being written.
  std::vector<RecoveryStep> put_back;
  // The menus the run took (converted or cut short) that own no copy:
  // their legacy bytes are in no file here.
  std::vector<std::string> legacy_lost;
  // Each menu's state as the directory settles it, in the input's order,
  // and why it cannot be read where it is unknown.
  std::vector<MenuFileState> states;
  std::vector<std::string> unreadable;
  std::vector<bool> is_link;
  // The plan is root's, and another user controls the menu directory.
  bool others_control_directory = false;
};

// What menuconvert-recover does without a backup, by the plan of the
// directory whose menus are `menus` (bare, in the run's order, as the plan
// was given them).
struct RecoveryCourse {
  // Where any of these is given, it changes nothing: the files it is not
  // sure of, and the menus whose legacy bytes only the backup holds.
  std::vector<RecoveryUncertain> not_sure;
  std::vector<std::string> only_in_backup;
  // Otherwise: the copies renamed over their menus, in this order; then,
  // for --continue, the menus converted as the run converts them, in this
  // order, and the clean-up.
  std::vector<RecoveryStep> put_back;
  std::vector<std::string> convert;
  // Nothing is left to do: no run changed the directory (--abort), or every
  // menu is converted and no copy is left (--continue).
  bool nothing_to_do = false;
};

RecoveryCourse AbortCourse(const RecoveryPlan& plan,
                           const std::vector<std::string>& menus);
RecoveryCourse ContinueCourse(const RecoveryPlan& plan,
                              const std::vector<std::string>& menus);

// Why `uncertain` is not sure, in words; `shown` gives a bare name as it is
// to be written.
std::string UncertainText(
    const RecoveryUncertain& uncertain,
    const std::function<std::string(const std::string&)>& shown);

RecoveryPlan PlanRecovery(const RecoveryInput& input);

// Whether the menu `name`, told unfinished though it reads as a whole
// converted menu, is complete by `plan`: no legacy copy of its name
// converts to more than it holds (with no copy at all, none does).
bool SettledConverted(const RecoveryPlan& plan, const std::string& name);

// The plan for `menu_directory` (ending in its separator) as it stands on
// `disk`, whose "*.mnu" entries are `listed` in the run's order. Every menu
// is read, so that `states` tells each of them, and menuconvert-recover's
// course is the one the preview tells.
RecoveryPlan PlanDirectoryRecovery(PreviewPlatform& disk,
                                   const std::string& menu_directory,
                                   const std::vector<DirectoryEntry>& listed,
                                   bool running);

// "none", "finish", "put_back" or "running".
const char* RecoveryActionName(RecoveryAction action);

// The plan as a script that works from any working directory, and whose
// one step is menuconvert-recover at `recover_program`: --abort where the
// plan puts every menu back, --continue where it finishes the clean-up,
// with the backup given as the script's first argument, if any. The plan's
// steps and the files it is not sure of stand in its comments; where the
// backup is needed, the script without one changes nothing and fails.
// `directory` is absolute and ends in its separator. A POSIX shell script,
// or a PowerShell script where `windows`.
std::string RecoveryScript(const RecoveryPlan& plan,
                           const std::string& directory,
                           const std::string& recover_program, bool windows);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_RECOVERY_PLAN_H_
