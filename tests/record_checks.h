// Checks of the menu records that the tests and the fuzz targets share: a
// legacy header that writes a given converted header, and the first line
// where two records read apart.
#ifndef MENUCONVERT_TESTS_RECORD_CHECKS_H_
#define MENUCONVERT_TESTS_RECORD_CHECKS_H_

#include <string_view>
#include <type_traits>

#include "formats/menu_records.h"
#include "formats/record_layout.h"

namespace menuconvert {

// A legacy header that WriteMenuRecords writes as exactly these lines.
inline LegacyMenuHeader WritableHeader(const ConvertedMenuHeader& converted) {
  LegacyMenuHeader header;
  header.Text1 = converted.Text1;
  header.Text2 = converted.Text2;
  header.Number3 = converted.Number3;
  header.Text4 = converted.Text4;
  header.Text6 = converted.Text6;
  header.Text7 = converted.Text7;
  header.Mode = converted.Mode;
  header.Number9 = converted.Number9;
  header.Number10 = converted.Number10;
  header.Number11 = converted.Number11;
  header.Number12 = converted.Number12;
  return header;
}

// The name of the first line whose field differs between `a` and `b`; empty
// when every field of the layout is the same in both.
template <const auto& Layout, typename Record>
std::string_view FirstDifference(const Record& a, const Record& b) {
  std::string_view differs;
  EveryLine<Layout>([&](auto position) {
    constexpr auto& line = LineAt<Layout>(position);
    if constexpr (!std::is_same_v<std::decay_t<decltype(line)>, FixedLine>) {
      if (!(line.Of(a) == line.Of(b))) {
        differs = line.name;
        return false;
      }
    }
    return true;
  });
  return differs;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_RECORD_CHECKS_H_
