// Legacy menu files for the C++ tests, built from their lines. A file is a
// header of twelve lines, then fourteen lines for each command entry:
//   Text|Key|FallbackKey|ShortText|Code|Data|Value1|Value2|
//   Link1|Link2|Link3|Link4|ExtraText1|ExtraText2
// and every line ends in CR LF. A file cut short, or with other line ends,
// is spelled out byte by byte in the test that needs it.
#ifndef MENUCONVERT_TESTS_LEGACY_MENU_H_
#define MENUCONVERT_TESTS_LEGACY_MENU_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/crlf_lines.h"

namespace menuconvert {
namespace legacy_menu {

using Lines = std::vector<std::string>;

// "Top|Second|0" is {"Top", "Second", "0"}: one field per line, as compact
// tables of cases write them.
inline Lines Fields(const std::string& joined) {
  Lines fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = joined.find('|', start);
    fields.push_back(joined.substr(start, bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

// A header or an entry of another length is a fault of the test: the lines
// after it would fall into the wrong fields.
inline std::string Header(const Lines& lines) {
  EXPECT_EQ(lines.size(), 12u) << "a legacy header has twelve lines";
  return CrLfLines(lines);
}

inline std::string Entry(const Lines& lines) {
  EXPECT_EQ(lines.size(), 14u) << "a legacy command entry has fourteen lines";
  return CrLfLines(lines);
}

inline std::string File(const Lines& header,
                        const std::vector<Lines>& entries) {
  std::string file = Header(header);
  for (const Lines& entry : entries) file += Entry(entry);
  return file;
}

}  // namespace legacy_menu
}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_LEGACY_MENU_H_
