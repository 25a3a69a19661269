// What the conversion makes of legacy menu files, as the converter's own
// reading and assembly report it: the items, and every piece of legacy
// content that will not reach the converted menu.
#ifndef MENUCONVERT_CHECK_MENU_PREVIEW_H_
#define MENUCONVERT_CHECK_MENU_PREVIEW_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu_directory.h"
#include "check/converted_reader.h"
#include "check/menu_file_state.h"
#include "check/shown_names.h"
#include "formats/io_failure.h"
#include "formats/menu_records.h"
#include "formats/record_layout.h"
#include "platform/platform.h"
#include "platform/preview_platform.h"

namespace menuconvert {

// Exit statuses of the preview, worst last; several files give the worst.
enum PreviewStatus {
  kConvertsWhole = 0,
  kDropsContent = 1,
  kWouldStop = 2,
  kCannotRead = 3,
};

struct Finding {
  LineNumber line = 0;  // legacy line number, 0 for the file as a whole
  bool error = false;   // an error stops the conversion; a warning does not
  std::string kind;     // a stable name for the kind of finding
  std::string text;
};

// Of a legacy menu, the items it converts to; of a converted one, the items
// read back from it, where every legacy command is 0 and every line one of
// the converted file.
struct ItemPreview {
  struct Command {
    int legacy_command = 0;
    LineNumber line = 0;  // of its code
    std::string code;
    std::string data;
  };
  int first_command = 0;
  LineNumber line = 0;        // of its first command's text
  LineNumber links_line = 0;  // of its first command's link 1
  std::string key;
  std::string text;
  std::vector<Command> commands;
  std::array<int, kLinkCount> links{};
};

struct MenuPreview {
  std::string name;         // as given, or bare in a menu directory
  std::string legacy_copy;  // bare
  // Told from the bytes on the disk before the run; only a legacy or empty
  // file is previewed as the run converts it.
  MenuFileState state = MenuFileState::kLegacy;
  // Told unfinished, yet it reads as a whole converted menu: its length is
  // a whole number of blocks. The directory may show it complete.
  bool reads_whole = false;
  PreviewStatus status = kConvertsWhole;
  bool assembled = false;   // every item is made: `items` is complete
  int command_count = 0;
  std::vector<ItemPreview> items;
  std::vector<Finding> findings;  // in line order
  // The converted file's bytes, when it converts.
  std::string converted;
  // The owner, group and mode the run gives the converted file: those of
  // the file it reads.
  OwnerAndMode converted_access;
};

// Follows the reading and assembly of legacy menu files, one after the
// other, and makes a MenuPreview of each.
class PreviewCollector : public WalkObserver {
 public:
  PreviewCollector();
  ~PreviewCollector() override;

  // Starts the preview of the file `name`.
  void Start(const std::string& name, const std::string& legacy_copy_name);
  // Ends the current file's preview.
  void Finish();
  // Ends it with the conversion stopped by `failure`; `refusal` is why the
  // disk refused to open it, if it did.
  void Stop(const IoFailure& failure, IoError refusal);
  // The previews made, in order; the last may still be going on.
  std::vector<MenuPreview>& Previews() { return previews_; }
  // From now on each preview is handed to `finished` once the next file
  // starts, and is not kept: Previews() holds the current one alone.
  void HandOverFinished(std::function<void(MenuPreview&)> finished) {
    finished_ = std::move(finished);
  }
  // How many files have been started, handed over or not.
  std::size_t Started() const { return started_; }
  bool Stopped() const { return stopped_; }
  const IoFailure& Failure() const { return failure_; }
  // How the walk ended, when it ended without the failure stop.
  WalkOutcome Outcome() const { return outcome_; }

  void OnField(const FieldRead& field) override;
  void OnDataEnd(LineNumber line, std::uint64_t bytes_after) override;
  void OnJoined(int command, int item) override;
  void OnCollected(int command, int item) override;
  void OnCaseTwin(int command, int earlier) override;
  void OnTextCompletion(int item, int command) override;
  void OnLinkLost(int command, int link, LinkLoss why) override;
  void OnAssembled(const ConversionRecord& record) override;
  void OnHeaderFieldDropped(int field, std::string_view text,
                            HeaderDrop why) override;
  void OnHeaderWritten() override;
  void OnMenuFile(const std::string& name,
                  const std::string& legacy_copy_name) override;
  void OnWalkEnd(WalkOutcome outcome) override { outcome_ = outcome; }
  void OnStop(const IoFailure& failure) override;

  struct Trace;

 private:
  // The findings of an assembled file, from every report up to its header's
  // write, the last of them.
  void FindLosses(const ConversionRecord& record);

  std::vector<MenuPreview> previews_;
  std::function<void(MenuPreview&)> finished_;
  std::size_t started_ = 0;
  std::unique_ptr<Trace> trace_;
  bool stopped_ = false;
  IoFailure failure_;
  WalkOutcome outcome_ = WalkOutcome::kCompleted;
};

// Previews the one menu file at `path` with the converter's own conversion
// of a file, reading it through `disk` with a shared open and keeping the
// converted bytes in memory; a file that is not a legacy menu (nor empty)
// is shown as PreviewMenuFileState shows it.
MenuPreview PreviewMenuFile(PreviewPlatform& disk, const std::string& path);

// The most bytes a converted menu holds: every item and command with all
// its texts and numbers at their longest.
constexpr std::size_t kMaxConvertedBytes =
    600 + kMaxMenuItems * (3 * 162 + 14 + 32 + 22 + 3 * 7 + 3 * 2 +
                           11 * 5 + 4 + kMaxItemCommands * (4 + 32 + 162 + 5 + 4));
static_assert(kMaxConvertedBytes >=
                  kMostBytes<kConvertedHeaderLayout> +
                      kMaxMenuItems *
                          (kMostBytes<kConvertedItemLayout> +
                           kMaxItemCommands *
                               kMostBytes<kConvertedCommandLayout>),
              "the most a converted menu can hold is read whole");

// Up to `limit` bytes of the file at `path`, read through `disk` with a
// shared open; false when it cannot be read, the system's error then in
// `*error` where given.
bool ReadStart(PreviewPlatform& disk, const std::string& path,
               std::size_t limit, std::string* bytes, IoError* error = nullptr);

// `preview`, told unfinished though it reads whole, is a complete converted
// menu after all (the directory shows it): its state and finding say so.
void SettleAsConverted(MenuPreview& preview);

// Tells the state of the menu file at `path` from its bytes on `disk`, read
// with a shared open. True when it is converted, unfinished or other: then
// `preview` shows the items read back from it and why the run must not
// take it for a legacy menu. A file that cannot be read is told legacy:
// its legacy preview says why.
bool PreviewMenuFileState(PreviewPlatform& disk, const std::string& path,
                          MenuPreview& preview);

// Sorts the findings by line and sets the status they amount to.
void ConcludePreview(MenuPreview& preview);

// A stop, as an error finding of `preview`.
void AddStopFinding(MenuPreview& preview, const IoFailure& failure,
                    IoError refusal);

// The items with their commands and links (unless `list_items` is false),
// then every finding, one per line in the form "NAME:LINE: warning: ...",
// then what the findings amount to (unless `conclude` is false). The name is
// shown in the form `names`.
std::string FormatPreview(const MenuPreview& preview, const NameForm& names,
                          bool list_items = true, bool conclude = true);

// One finding as a line of the listing.
std::string FormatFinding(const std::string& name, const Finding& finding,
                          const NameForm& names);

// A text as it is shown: in double quotes, with quote, backslash, control
// characters and bytes above 126 escaped, so every line stays one line.
std::string Quoted(std::string_view text);
// The same escapes without the quotes.
std::string Escaped(std::string_view text);
// Control characters and bytes above 126 escaped alone, quotes and
// backslashes kept as they are: a path as the operator types it, safe on a
// terminal and on one line.
std::string EscapedBytes(std::string_view text);

// `count` and `noun`, which takes an "s" for any count but 1.
std::string Counted(long long count, std::string_view noun);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_MENU_PREVIEW_H_
