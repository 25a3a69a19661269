// Lines as the converter writes them and legacy menus hold them: each
// ended by CR LF.
#ifndef MENUCONVERT_TESTS_CRLF_LINES_H_
#define MENUCONVERT_TESTS_CRLF_LINES_H_

#include <string>
#include <vector>

namespace menuconvert {

inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_TESTS_CRLF_LINES_H_
