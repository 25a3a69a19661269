/*
 * Reads a menu file's bytes from the disk and, where they begin as a converted menu, fills the
 * preview with the items read back and one error finding that says why the run must not convert
 * it. A short first read decides whether the file is worth reading in full, so legacy menus cost
 * one block here. Line numbers are not stored in the menu but counted again from the record
 * layout.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "check/converted_reader.h"
#include "check/menu_file_state.h"
#include "check/menu_preview.h"
#include "formats/converted_start.h"
#include "formats/record_layout.h"

namespace menuconvert {

// Appends to `bytes`, and what it already holds counts towards `limit`, so a caller that wants a
// fresh read clears it first. After a failed read the bytes got so far stay in it.
bool ReadStart(PreviewPlatform& disk, const std::string& path,
               std::size_t limit, std::string* bytes, IoError* error) {
  FileHandle file = 0;
  IoError failed = disk.OpenForSharedReading(path, &file);
  if (failed != kNoError) {
    if (error != nullptr) *error = failed;
    return false;
  }
  bool read = true;
  char block[4096];
  while (bytes->size() < limit) {
    std::size_t count = 0;
    // Never asks for more than is left: a limit of 5000 is read as at most 4096 bytes, then 904.
    const std::size_t wanted = std::min(sizeof block, limit - bytes->size());
    failed = disk.ReadBlock(file, block, wanted, &count);
    if (failed != kNoError) {
      if (error != nullptr) *error = failed;
      read = false;
      break;
    }
    // A successful read of no bytes is the end of the file, which may come well before the limit.
    if (count == 0) break;
    bytes->append(block, count);
  }
  disk.CloseFile(file);
  return read;
}

namespace {

constexpr int kItemFirstLink =
    PositionOf<kConvertedItemLayout>(&MenuItem::Links, 0);

// Marks the preview assembled even when the reading found a fault, so that the items the menu does
// hold are still listed.
void ShowReadBack(const ConvertedMenu& menu, MenuPreview& preview) {
  preview.assembled = true;
  LineNumber line = kConvertedHeaderLines + 1;  // after the header lines
  for (int at = 0; at < menu.ItemCount; ++at) {
    const MenuItem& item = menu.Items[at];
    ItemPreview shown;
    shown.line = line;
    shown.links_line = line + kItemFirstLink;
    shown.key = std::string(item.Key.View());
    shown.text = std::string(item.Text.View());
    for (int link = 0; link < kLinkCount; ++link) {
      shown.links[static_cast<std::size_t>(link)] = item.Links[link];
    }
    // Commands follow their item's own lines, so an item with two commands moves the next item
    // down by kConvertedItemLines plus twice kConvertedCommandLines.
    line += kConvertedItemLines;
    for (int k = 0; k < item.CommandCount; ++k) {
      ItemPreview::Command command;
      command.line = line;
      command.code = std::string(item.Commands[k].Code.View());
      command.data = std::string(item.Commands[k].Data.View());
      shown.commands.push_back(std::move(command));
      line += kConvertedCommandLines;
    }
    preview.items.push_back(std::move(shown));
  }
}

}  // namespace

// Every file that begins as a converted menu keeps the run from starting.
constexpr std::string_view kNoRunWhileHere =
    "; the run converts nothing while it is here (\"Already converted:\")";

Finding AlreadyConverted() {
  return Finding{0, true, "already_converted",
                 "is a converted menu already: converting it again would "
                 "destroy it" + std::string(kNoRunWhileHere)};
}

void SettleAsConverted(MenuPreview& preview) {
  preview.state = MenuFileState::kConverted;
  preview.reads_whole = false;
  for (Finding& finding : preview.findings) {
    if (finding.kind == "unfinished_menu") finding = AlreadyConverted();
  }
}

bool PreviewMenuFileState(PreviewPlatform& disk, const std::string& path,
                          MenuPreview& preview) {
  std::string bytes;
  preview.state = MenuFileState::kLegacy;
  if (!ReadStart(disk, path, kFirstBlockSize, &bytes)) return false;
  if (bytes.empty()) preview.state = MenuFileState::kEmpty;
  if (!BeginsAsConvertedMenu(bytes)) return false;
  // The second read starts at the file's beginning again; without this the first block would stand
  // in `bytes` twice.
  bytes.clear();
  // One byte more than the longest converted menu, so that a longer file is not cut to a length a
  // whole menu could have.
  if (!ReadStart(disk, path, kMaxConvertedBytes + 1, &bytes)) return false;
  auto menu = std::make_unique<ConvertedMenu>();
  ConvertedReading reading;
  preview.state = TellMenuFileState(bytes, *menu, &reading);
  ShowReadBack(*menu, preview);
  const std::string size = std::to_string(bytes.size());
  switch (preview.state) {
    case MenuFileState::kConverted:
      preview.findings.push_back(AlreadyConverted());
      break;
    case MenuFileState::kUnfinished:
      // True when the length alone made it unfinished, as with a whole menu of exactly 512 bytes;
      // false when the data really ends early.
      preview.reads_whole = reading.fault == ConvertedFault::kNone;
      preview.findings.push_back(Finding{
          0, true, "unfinished_menu",
          (reading.fault == ConvertedFault::kNone
               ? "is a converted menu of " + size +
                     " bytes, whole blocks of 256: a run stopped after its "
                     "last block leaves the same bytes, so it may be cut short"
               : "is a converted menu cut short after " + size +
                     " bytes, whole blocks of 256, as a run stopped while "
                     "writing it leaves it") +
              ": the whole legacy menu is only in its legacy copy or the "
              "backup" + std::string(kNoRunWhileHere)});
      break;
    default:
      // Data that ends early gets here only off a block boundary, such as at 700 bytes, since
      // TellMenuFileState calls the other case unfinished; hence the added phrase.
      preview.findings.push_back(Finding{
          reading.line, true, "not_a_menu",
          "begins as a converted menu, but " +
              std::string(ConvertedFaultText(reading.fault)) +
              (reading.fault == ConvertedFault::kDataEnds
                   ? " and not after a whole block of 256 bytes, where a "
                     "stopped run leaves it"
                   : "") +
              ": it is neither a converted nor a legacy menu" +
              std::string(kNoRunWhileHere)});
      break;
  }
  return true;
}

}  // namespace menuconvert
