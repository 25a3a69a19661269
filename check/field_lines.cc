#include "check/field_lines.h"

#include <cstddef>
#include <cstdint>

#include "formats/text_file.h"

namespace menuconvert {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileCharacter = '\x1A';
constexpr std::size_t kMaxWordLength = 255;

// Which fields of a command entry are numbers: Value1, Value2, four links.
bool IsNumberField(int field) {
  return field >= 6 && field <= 11;
}

bool IsNumberInHeader(int field) {
  return field == 2 || field >= 7;
}

class FieldWalk {
 public:
  // Nothing at or after the first end-of-file character is ever read.
  explicit FieldWalk(std::string_view bytes)
      : data_(bytes.substr(0, bytes.find(kEndOfFileCharacter))) {}

  bool AtEnd() const { return at_ >= data_.size(); }
  bool StoppedAtBadNumber() const { return stopped_; }

  // Returns the line the field starts on and moves past it.
  int TextField() {
    const int line = line_;
    FinishLine();
    return line;
  }

  int NumberField(LegacyFieldLines& lines) {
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
  for (int field = 0; field < kLegacyHeaderFields; ++field) {
    lines.header[static_cast<std::size_t>(field)] =
        IsNumberInHeader(field) ? walk.NumberField(lines) : walk.TextField();
    if (walk.StoppedAtBadNumber()) return lines;
  }
  while (!walk.AtEnd()) {
    std::array<int, kLegacyEntryFields>& entry = lines.entries.emplace_back();
    for (int field = 0; field < kLegacyEntryFields; ++field) {
      entry[static_cast<std::size_t>(field)] =
          IsNumberField(field) ? walk.NumberField(lines) : walk.TextField();
      if (walk.StoppedAtBadNumber()) return lines;
    }
  }
  return lines;
}

}  // namespace menuconvert
