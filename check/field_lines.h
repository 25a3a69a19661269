// Where each field of a legacy menu file starts.
//
// The reader itself keeps no line count, so the preview walks the same bytes
// again by the same reading rules: a text field takes the rest of its line, a
// number field first passes over blanks, control characters and whole empty
// lines, then takes the line its word stands on. A blank number line
// therefore moves every later field one line down, exactly as it does for the
// converter.
#ifndef MENUCONVERT_CHECK_FIELD_LINES_H_
#define MENUCONVERT_CHECK_FIELD_LINES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace menuconvert {

constexpr int kLegacyHeaderFields = 12;
constexpr int kLegacyEntryFields = 14;

// Positions of fields within one fourteen-line command entry, counted from 0.
constexpr int kEntryText = 0;
constexpr int kEntryKey = 1;
constexpr int kEntryCode = 4;
constexpr int kEntryValue1 = 6;
constexpr int kEntryFirstLink = 8;
constexpr int kEntryExtraText1 = 12;

// A field whose line holds more than the field keeps: a text longer than its
// limit, or a number above 255, of which the field keeps the low eight bits.
struct OverfullField {
  int line = 0;
  int entry = 0;  // legacy command number, 0 for the header
  int field = 0;  // position within the header or the entry, from 0
  std::size_t length = 0;    // text: characters on the line
  std::uint32_t number = 0;  // number: the value the line holds
};

// The limit of each text field, 0 for a number field.
extern const std::array<std::size_t, 12> kHeaderFieldLimits;
extern const std::array<std::size_t, 14> kEntryFieldLimits;

struct LegacyFieldLines {
  // Line of each header field, from 1; a field past the end of the data has
  // the line the data ended on.
  std::array<int, kLegacyHeaderFields> header{};
  // Line of each field of every command entry, also those past the limit of
  // 100 that the converter refuses.
  std::vector<std::array<int, kLegacyEntryFields>> entries;
  // The first word in a number field that is not a number, and its line; 0
  // when every number field holds one. The walk stops at it.
  int bad_number_line = 0;
  std::string bad_number_word;
  std::vector<OverfullField> overfull;
};

LegacyFieldLines LocateLegacyFields(std::string_view file_bytes);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_FIELD_LINES_H_
