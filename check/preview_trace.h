// The collector's trace of one legacy menu file, which the finding rules
// read.
#ifndef MENUCONVERT_CHECK_PREVIEW_TRACE_H_
#define MENUCONVERT_CHECK_PREVIEW_TRACE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/menu_preview.h"

namespace menuconvert {

// What the reading, assembly and writing of the current file reported.
struct PreviewCollector::Trace {
  struct Overfull {
    int command = 0;
    int field = 0;
    LineNumber line = 0;
    std::size_t characters = 0;
    std::size_t limit = 0;
    std::uint32_t number = 0;
  };
  std::array<LineNumber, kLegacyHeaderFields> header_lines{};
  std::vector<std::array<LineNumber, kLegacyEntryFields>> entry_lines;
  std::vector<Overfull> overfull;
  // The first field that lay past the end of the data, if any.
  int missing_command = -1;
  int missing_field = -1;
  LineNumber missing_line = 0;
  bool data_ended = false;
  LineNumber data_end_line = 0;
  std::uint64_t bytes_after = 0;
  // By legacy command, from 0: the item it joins (from 1, or 0), and the
  // earlier command whose key it matches only ignoring letter case.
  std::vector<int> item_of;
  std::vector<int> case_twin;
  // By legacy command, from 0: whether it became an item command, and why
  // each of its links is lost, if it is.
  std::vector<bool> collected_commands;
  std::vector<std::array<std::optional<LinkLoss>, kLinkCount>> lost_links;
  // By item, from 0.
  std::vector<int> first_commands;
  std::vector<std::vector<int>> collected;
  std::vector<int> completion_source;
  struct DroppedField {
    int field = 0;
    std::string text;
    HeaderDrop why = HeaderDrop::kNeverWritten;
  };
  // The header fields the writer leaves out, in the order it tells them.
  std::vector<DroppedField> dropped_header_fields;
  // The finished record, once assembled, until the header is written.
  const ConversionRecord* assembled_record = nullptr;
};

// Positions of the fields of a legacy command, as `entry_lines` holds them.
constexpr int kEntryText = 0;
constexpr int kEntryKey = 1;
constexpr int kEntryCode = 4;
constexpr int kEntryValue1 = 6;
constexpr int kEntryFirstLink = 8;
constexpr int kEntryExtraText1 = 12;

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_PREVIEW_TRACE_H_
