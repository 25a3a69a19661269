// Name and key comparison where only the ASCII letters A to Z fold to a to z
// and every other byte compares exactly: the POSIX platform's rules, which
// the in-memory test platform follows too.
#ifndef MENUCONVERT_PLATFORM_ASCII_NAMES_H_
#define MENUCONVERT_PLATFORM_ASCII_NAMES_H_

#include <cstddef>
#include <string_view>

namespace menuconvert {

inline char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Keys of different lengths never match.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// "*" matches any run of characters, "?" any one character.
inline bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_ASCII_NAMES_H_
