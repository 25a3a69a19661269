// The finding rules of the legacy preview: each tells one kind of legacy
// content that does not reach the converted menu, from the finished record
// and what the collector traced while reading and assembling it.
#ifndef MENUCONVERT_CHECK_FINDING_RULES_H_
#define MENUCONVERT_CHECK_FINDING_RULES_H_

#include <cstddef>
#include <optional>
#include <string>

#include "check/menu_preview.h"
#include "check/preview_trace.h"
#include "formats/menu_records.h"

namespace menuconvert {

// Adds findings to one file's preview, at the lines its trace holds.
class Findings {
 public:
  Findings(MenuPreview& preview, const PreviewCollector::Trace& trace)
      : preview_(preview), trace_(trace) {}
  void Warn(LineNumber line, const char* kind, const std::string& text) {
    preview_.findings.push_back(Finding{line, false, kind, text});
  }
  // The line of field `field` of legacy command `number`, 0 if none.
  LineNumber EntryLine(int number, int field) const {
    if (number < 1 ||
        static_cast<std::size_t>(number) > trace_.entry_lines.size()) {
      return 0;
    }
    return trace_.entry_lines[static_cast<std::size_t>(number - 1)]
                             [static_cast<std::size_t>(field)];
  }
  LineNumber HeaderLine(int field) const {
    return trace_.header_lines[static_cast<std::size_t>(field)];
  }
  int ItemOf(int number) const {
    return number >= 1 &&
                   static_cast<std::size_t>(number) <= trace_.item_of.size()
               ? trace_.item_of[static_cast<std::size_t>(number - 1)]
               : 0;
  }
  // True when legacy command `number` became an item command.
  bool Collected(int number) const {
    return trace_.collected_commands[static_cast<std::size_t>(number - 1)];
  }
  // Why link `link` (1..4) of legacy command `number` is lost, if it is.
  std::optional<LinkLoss> LinkLost(int number, int link) const {
    return trace_.lost_links[static_cast<std::size_t>(number - 1)]
                            [static_cast<std::size_t>(link - 1)];
  }
  // True when the writer never writes header field `field`.
  bool NeverWritten(int field) const {
    for (const PreviewCollector::Trace::DroppedField& dropped :
         trace_.dropped_header_fields) {
      if (dropped.field == field && dropped.why == HeaderDrop::kNeverWritten) {
        return true;
      }
    }
    return false;
  }
  const PreviewCollector::Trace& trace() const { return trace_; }

 private:
  MenuPreview& preview_;
  const PreviewCollector::Trace& trace_;
};

// header_field_never_written, header_text_dropped_by_mode
void FindHeaderLosses(const LegacyMenuHeader& header, Findings& found);
// short_code: of command `number`, which joins an item
void FindShortCode(const LegacyCommandList& commands, int number,
                   bool makes_item, Findings& found);
// link_lost: of command `number`, the first of its item
void FindLostFirstLinks(const LegacyCommandList& commands, int number,
                        Findings& found);
// later_link_dropped: of command `number`, a later command of the item
// whose first is `first`
void FindLostLaterLinks(const LegacyCommandList& commands, int number,
                        int first, Findings& found);
// own_fields_dropped: of a later command of item `item`
void FindLostOwnFields(const ConversionRecord& record, int item, int number,
                       Findings& found);
// text_completion: of item `item`, whose first command is `first`
void FindCompletionLoss(const ConversionRecord& record, int item, int first,
                        Findings& found);
// key_differs_only_in_case: of command `number`, the case twin of `twin`
void FindCaseTwin(const ConversionRecord& record, int number, int twin,
                  Findings& found);
// number_cut, text_cut
void FindOverfullFields(const LegacyCommandList& commands, Findings& found);
// ends_inside_header, ends_inside_command, bytes_after_end_of_file_character
void FindFileShape(const PreviewCollector::Trace& trace, Findings& found);
// The stop's finding is AddStopFinding (menu_preview.h): bad_number,
// too_many_commands, too_many_item_commands, does_not_fit,
// not_a_regular_file, held_by_another_process, cannot_be_read. Those of a
// file that is no legacy menu (already_converted, unfinished_menu,
// not_a_menu) are PreviewMenuFileState's, in menu_state_preview.cc.

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_FINDING_RULES_H_
