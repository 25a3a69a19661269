// What the legacy readers can tell about a file as they read it, for a
// reader that wants more than the records: on which line each field stands,
// what its line held beyond what the field keeps, and where the data ends.
//
// The converter passes no observer, and its reading then takes a plain path
// with no reports in it: the choice is made once per file.
#ifndef MENUCONVERT_FORMATS_READ_OBSERVER_H_
#define MENUCONVERT_FORMATS_READ_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/record_layout.h"
#include "formats/text_file.h"

namespace menuconvert {

struct FieldRead {
  int command = 0;  // legacy command number, 0 for the header
  int field = 0;    // position within the header or the entry, from 0
  // Where its text starts, or where the word of a number stands.
  LineNumber line = 0;
  // False when the data had ended before it: it reads as empty or 0.
  bool present = true;
  // A text field: what it keeps, at most `limit` characters, out of the
  // `characters` its line held. `limit` is 0 for a number field.
  std::size_t limit = 0;
  std::string_view text;
  std::size_t characters = 0;
  // A number field: the value its line held, before the low eight bits are
  // kept.
  std::uint32_t number = 0;
};

class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  // Every field of the header and of every command entry, in file order.
  virtual void OnField(const FieldRead& field) = 0;
  // After the last command entry: the line the data ended on, and how many
  // bytes the file holds behind the end-of-file character that ended it.
  virtual void OnDataEnd(LineNumber line, std::uint64_t bytes_after) = 0;
};

}  // namespace menuconvert

#endif  // MENUCONVERT_FORMATS_READ_OBSERVER_H_
