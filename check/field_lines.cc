/*
 * Walks the bytes of a legacy menu field by field, noting the line of each field, the contents too
 * large for their field and the first word that is no number. Two limit tables drive it: limit 0
 * selects the number reader, any other value the text reader. One walker carries position and line
 * count from field to field, so fields must be read in file order. A bad number ends the walk, and
 * what was found so far is returned.
 */
#include "check/field_lines.h"

#include <cstddef>
#include <cstdint>

#include "formats/text_file.h"

namespace menuconvert {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileCharacter = '\x1A';
// A longer word is judged by its first 255 characters; FinishLine passes over the rest.
constexpr std::size_t kMaxWordLength = 255;

}  // namespace

const std::array<std::size_t, 12> kHeaderFieldLimits = {255, 255, 0,  30, 15, 20,
                                                        20,  0,   0,  0,  0,  0};
const std::array<std::size_t, 14> kEntryFieldLimits = {79, 8, 8, 30, 2, 79, 0,
                                                       0,  0, 0, 0,  0, 79, 79};

namespace {

// Holds a view of the caller's bytes, which must outlive the walk. Without an end-of-file
// character, find() gives npos and substr() keeps everything.
class FieldWalk {
 public:
  // Nothing at or after the first end-of-file character is ever read.
  explicit FieldWalk(std::string_view bytes)
      : data_(bytes.substr(0, bytes.find(kEndOfFileCharacter))) {}

  bool AtEnd() const { return at_ >= data_.size(); }
  bool StoppedAtBadNumber() const { return stopped_; }

  // Returns the line the field starts on and moves past it.
  int TextField(std::size_t limit, OverfullField where,
                LegacyFieldLines& lines) {
    // Taken before FinishLine, which already counts the next line.
    const int line = line_;
    const std::size_t start = at_;
    FinishLine();
    std::size_t length = at_ - start;
    // FinishLine moved past the line end too; taking it off makes "abc\r\n" count as 3 characters.
    while (length != 0 && (data_[start + length - 1] == kLineFeed ||
                           data_[start + length - 1] == kCarriageReturn)) {
      --length;
    }
    if (length > limit) {
      where.line = line;
      where.length = length;
      lines.overfull.push_back(where);
    }
    return line;
  }

  int NumberField(OverfullField where, LegacyFieldLines& lines) {
    // Skipped line ends are counted here, so the field gets the line of its word. The cast keeps
    // bytes above 0x7F from comparing as negative and passing for blanks.
    while (!AtEnd() && static_cast<unsigned char>(data_[at_]) <= ' ') {
      PassLineEndOrCharacter();
    }
    const int line = line_;
    if (AtEnd()) return line;
    const std::size_t start = at_;
    while (!AtEnd() && at_ - start < kMaxWordLength &&
           static_cast<unsigned char>(data_[at_]) > ' ') {
      ++at_;
    }
    const std::string_view word = data_.substr(start, at_ - start);
    std::uint32_t value = 0;
    if (!ParseNumberWord(word, &value)) {
      lines.bad_number_line = line;
      lines.bad_number_word = std::string(word);
      stopped_ = true;
      return line;
    }
    // The full value is recorded: for 300 the field itself keeps 300 - 256 = 44.
    if (value > 0xFF) {
      where.line = line;
      where.number = value;
      lines.overfull.push_back(where);
    }
    FinishLine();
    return line;
  }

 private:
  // One character; a line end, whichever of LF, CR LF or CR alone, counts
  // one line.
  void PassLineEndOrCharacter() {
    const char character = data_[at_++];
    if (character == kLineFeed) {
      ++line_;
    } else if (character == kCarriageReturn) {
      if (!AtEnd() && data_[at_] == kLineFeed) ++at_;
      ++line_;
    }
  }

  void FinishLine() {
    while (!AtEnd()) {
      const char character = data_[at_];
      if (character == kLineFeed || character == kCarriageReturn) {
        PassLineEndOrCharacter();
        return;
      }
      ++at_;
    }
  }

  std::string_view data_;
  std::size_t at_ = 0;
  int line_ = 1;
  bool stopped_ = false;
};

}  // namespace

LegacyFieldLines LocateLegacyFields(std::string_view file_bytes) {
  LegacyFieldLines lines;
  FieldWalk walk(file_bytes);
  for (std::size_t field = 0; field < kHeaderFieldLimits.size(); ++field) {
    OverfullField where;
    where.field = static_cast<int>(field);
    const std::size_t limit = kHeaderFieldLimits[field];
    lines.header[field] = limit == 0 ? walk.NumberField(where, lines)
                                     : walk.TextField(limit, where, lines);
    if (walk.StoppedAtBadNumber()) return lines;
  }
  while (!walk.AtEnd()) {
    // Added before its fields are read, so size() is already this entry's number, from 1. If a bad
    // number stops the walk inside it, the fields after that one stay 0.
    lines.entries.emplace_back();
    for (std::size_t field = 0; field < kEntryFieldLimits.size(); ++field) {
      OverfullField where;
      where.entry = static_cast<int>(lines.entries.size());
      where.field = static_cast<int>(field);
      const std::size_t limit = kEntryFieldLimits[field];
      const int line = limit == 0 ? walk.NumberField(where, lines)
                                  : walk.TextField(limit, where, lines);
      lines.entries.back()[field] = line;
      if (walk.StoppedAtBadNumber()) return lines;
    }
  }
  return lines;
}

}  // namespace menuconvert
