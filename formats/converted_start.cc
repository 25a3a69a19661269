/*
 * Tells a converted menu by walking the first block line by line against the start of the
 * converted header's layout table, from which the number of lines to check is also computed at
 * compile time.
 */
#include "formats/converted_start.h"

#include "formats/flag_string.h"
#include "formats/number_word.h"
#include "formats/record_layout.h"

namespace menuconvert {
namespace {

// The lines that tell a converted menu from its first block: the header's
// up to its flag string and the empty lines right after it.
constexpr int kToldLines = [] {
  constexpr auto& header = kPlainLayout<kConvertedHeaderLayout>;
  std::size_t line = 0;
  while (header[line].kind != LineKind::kHeaderFlags) ++line;
  // Counts the flag line itself before testing for empty ones: flags at index 3 with empty lines
  // at 4 and 5 give 6.
  do {
    ++line;
  } while (header[line].kind == LineKind::kEmpty);
  return static_cast<int>(line);
}();

}  // namespace

bool BeginsAsConvertedMenu(std::string_view first_block) {
  constexpr auto& kHeader = kPlainLayout<kConvertedHeaderLayout>;
  // Passing a whole file gives the same answer as passing its first block.
  std::string_view block = first_block.substr(0, kFirstBlockSize);
  for (int line = 0; line < kToldLines; ++line) {
    const std::size_t end = block.find_first_of("\r\n");
    if (end == std::string_view::npos) return false;
    const std::string_view text = block.substr(0, end);
    switch (kHeader[static_cast<std::size_t>(line)].kind) {
      case LineKind::kTitle:
        if (text != kConvertedTitle) return false;
        break;
      case LineKind::kHeaderFlags:
        if (text.size() != kFlagStringLength || text[0] != '0' ||
            !AllDigits(text)) {
          return false;
        }
        break;
      case LineKind::kEmpty:
        if (!text.empty()) return false;
        break;
      // Other header lines may hold any text, but must still end within the block.
      default:
        break;
    }
    // CR LF must pass as one line end, or its LF would count as an extra empty line and shift all
    // later kinds.
    const bool crlf = block[end] == '\r' && end + 1 < block.size() &&
                      block[end + 1] == '\n';
    block.remove_prefix(end + (crlf ? 2 : 1));
  }
  return true;
}

}  // namespace menuconvert
