// How the Windows layer spells names and paths for the system, and back.
//
// Names travel through the converter as UTF-8 bytes and are turned into the
// system's UTF-16 only at the calls into it, so that the name used is the
// name on disk. The conversion is exact both ways for every name a volume
// can hold: a lone surrogate, which NTFS allows in a name, keeps its own
// three-byte form, and a byte string that no name gives is refused rather
// than guessed at, so two names never meet in one spelling.
//
// Every path is handed to the system in its "\\?\" form: full, with "\"
// separators, "." and ".." already resolved, and every other part exactly as
// given. In that form the system takes a name as it is (no trailing dot or
// space is stripped, "aux.mnu" is a file and no device) and the 260-character
// limit does not apply.
//
// Nothing here calls the system, so it is tested on every platform.
#ifndef MENUCONVERT_PLATFORM_WINDOWS_NAMES_H_
#define MENUCONVERT_PLATFORM_WINDOWS_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace menuconvert {

inline void AppendUtf8(std::uint32_t code_point, std::string* out) {
  auto put = [out](std::uint32_t byte) {
    out->push_back(static_cast<char>(static_cast<unsigned char>(byte)));
  };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

inline bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

inline std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    AppendUtf8(unit, &out);
  }
  return out;
}

// The command line as typed, each argument in UTF-8: wmain is handed the
// arguments in UTF-16, where a narrow main would get them in the ANSI code
// page, with a look-alike for every character the code page has no form
// for ("\u0101bc.mnu" would arrive as "abc.mnu", another file).
inline std::vector<std::string> Utf8Arguments(int argc,
                                              const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int at = 1; at < argc; ++at) {
    std::u16string wide;
    for (const wchar_t* unit = argv[at]; *unit != L'\0'; ++unit) {
      wide.push_back(static_cast<char16_t>(*unit));
    }
    arguments.push_back(Utf8FromUtf16(wide));
  }
  return arguments;
}

// False, leaving `out` unspecified, for bytes that Utf8FromUtf16 never gives.
inline bool Utf16FromUtf8(std::string_view text, std::u16string* out) {
  out->clear();
  out->reserve(text.size());
  bool after_high_surrogate = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code_point = lead;
    std::uint32_t smallest = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = lead & 0x07u;
      smallest = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = lead & 0x0Fu;
      smallest = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = lead & 0x1Fu;
      smallest = 0x80;
    } else if (lead >= 0x80) {
      return false;  // a continuation byte, or a lead byte no name gives
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < smallest || code_point > 0x10FFFF) return false;
    // A pair of surrogates always has the four-byte form.
    if (after_high_surrogate && IsLowSurrogate(code_point)) return false;
    after_high_surrogate = IsHighSurrogate(code_point);
    if (code_point >= 0x10000) {
      code_point -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(code_point));
    }
    i += length;
  }
  return true;
}

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

inline bool StartsWithDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

// "C:name": relative to the current directory of drive C.
inline bool IsDriveRelativePath(std::string_view path) {
  return StartsWithDriveLetter(path) &&
         (path.size() == 2 || !IsPathSeparator(path[2]));
}

// "\\?\..." or "\\.\...": already the system's own form.
inline bool IsSystemFormPath(std::string_view path) {
  return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
         (path[2] == '?' || path[2] == '.') && path[3] == '\\';
}

inline bool IsAbsolutePath(std::string_view path) {
  if (IsSystemFormPath(path)) return true;
  if (path.size() >= 2 && IsPathSeparator(path[0]) &&
      IsPathSeparator(path[1])) {
    return true;  // a share: \\server\share
  }
  return StartsWithDriveLetter(path) && path.size() >= 3 &&
         IsPathSeparator(path[2]);
}

namespace windows_names_detail {

struct SplitPath {
  std::string root;  // in "\\?\" form, without a final "\"; "" when relative
  std::vector<std::string> parts;
  bool rooted = false;  // "\name": from the root of the base's drive
};

inline void AddParts(std::string_view rest, bool resolve_dots,
                     std::string_view separators,
                     std::vector<std::string>* parts) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of(separators, start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (!resolve_dots) {
      if (!part.empty()) parts->emplace_back(part);
    } else if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->emplace_back(part);
    }
    start = end + 1;
  }
}

inline SplitPath Split(std::string_view path) {
  SplitPath split;
  if (IsSystemFormPath(path)) {
    // Taken as it stands: the root is the volume part ("\\?\C:",
    // "\\?\UNC\server\share", "\\?\Volume{...}"), only "\" separates.
    std::size_t root_end = path.find('\\', 4);
    if (path.substr(4, 4) == "UNC\\") {
      root_end = path.find('\\', 8);
      if (root_end != std::string_view::npos) {
        root_end = path.find('\\', root_end + 1);
      }
    }
    if (root_end == std::string_view::npos) root_end = path.size();
    split.root = std::string(path.substr(0, root_end));
    AddParts(path.substr(root_end), false, "\\", &split.parts);
    return split;
  }
  std::string_view rest = path;
  if (path.size() >= 2 && IsPathSeparator(path[0]) &&
      IsPathSeparator(path[1])) {
    // \\server\share\rest
    std::size_t server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string_view::npos) server_end = path.size();
    std::size_t share_end =
        server_end < path.size() ? path.find_first_of("\\/", server_end + 1)
                                 : server_end;
    if (share_end == std::string_view::npos) share_end = path.size();
    split.root = "\\\\?\\UNC\\" + std::string(path.substr(2, server_end - 2));
    if (server_end < path.size()) {
      split.root +=
          "\\" + std::string(path.substr(server_end + 1,
                                         share_end - server_end - 1));
    }
    rest = path.substr(share_end);
  } else if (StartsWithDriveLetter(path)) {
    split.root = "\\\\?\\" + std::string(path.substr(0, 2));
    rest = path.substr(2);
    // "C:name" keeps no root of its own: the caller resolves it against the
    // current directory of that drive.
    if (rest.empty() || !IsPathSeparator(rest[0])) split.root.clear();
  } else if (!path.empty() && IsPathSeparator(path[0])) {
    split.rooted = true;
  }
  AddParts(rest, true, "\\/", &split.parts);
  return split;
}

}  // namespace windows_names_detail

// The "\\?\" form of `path`. A path that is not absolute is taken relative
// to `base`, a full path: the current directory, or for "C:name" the
// current directory of drive C.
inline std::string ExtendedPath(std::string_view path, std::string_view base) {
  using windows_names_detail::Split;
  using windows_names_detail::SplitPath;
  if (IsSystemFormPath(path)) return std::string(path);
  SplitPath split = Split(path);
  if (split.root.empty()) {
    SplitPath full = Split(base);
    if (split.rooted) full.parts.clear();
    std::string_view rest = path;
    if (StartsWithDriveLetter(rest)) rest.remove_prefix(2);
    windows_names_detail::AddParts(rest, true, "\\/", &full.parts);
    split = std::move(full);
  }
  std::string result = split.root;
  for (const std::string& part : split.parts) result += "\\" + part;
  // A volume's root keeps its "\": without it, "\\?\C:" is the volume.
  if (split.parts.empty()) result += "\\";
  return result;
}

}  // namespace menuconvert

#endif  // MENUCONVERT_PLATFORM_WINDOWS_NAMES_H_
