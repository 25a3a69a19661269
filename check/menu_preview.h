// What the conversion of one legacy menu file will make of it, worked out
// with the converter's own reading and assembly and without writing anything:
// the items, and every piece of legacy content that will not reach the
// converted menu.
#ifndef MENUCONVERT_CHECK_MENU_PREVIEW_H_
#define MENUCONVERT_CHECK_MENU_PREVIEW_H_

#include <memory>
#include <string>
#include <vector>

#include "check/field_lines.h"
#include "formats/menu_records.h"
#include "platform/platform.h"

namespace menuconvert {

// Exit statuses of the preview, worst last; several files give the worst.
enum PreviewStatus {
  kConvertsWhole = 0,
  kDropsContent = 1,
  kWouldStop = 2,
  kCannotRead = 3,
};

struct Finding {
  int line = 0;  // legacy line number, 0 for the file as a whole
  std::string text;  // "warning: ..." or "error: ..."
};

struct MenuPreview {
  std::string name;  // as given on the command line
  PreviewStatus status = kConvertsWhole;
  // The legacy file read and assembled, when it converts.
  std::unique_ptr<ConversionRecord> record;
  LegacyFieldLines lines;
  // For each item, the legacy command numbers (from 1) of its first command
  // and of its collected commands in item command order.
  std::vector<int> first_commands;
  std::vector<std::vector<int>> collected_commands;
  std::vector<Finding> findings;  // in line order
};

// Reads the legacy menu file at `path` through `platform`, twice: once as raw
// bytes to find its line numbers, once with the converter's own reader.
MenuPreview PreviewMenuFile(Platform& platform, const std::string& path);

// The items with their commands and links (unless `list_items` is false),
// then every finding, one per line in the form "NAME:LINE: warning: ...",
// then what the findings amount to.
std::string FormatPreview(const MenuPreview& preview, bool list_items = true);

// A text as it is shown: in double quotes, with quote, backslash, control
// characters and bytes above 126 escaped, so every line stays one line.
std::string Quoted(std::string_view text);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_MENU_PREVIEW_H_
