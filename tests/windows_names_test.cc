// The Windows layer's spelling of names and paths, which calls no system and
// so is tested here on every platform.
#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace menuconvert {
namespace {

TEST(WindowsNames, EveryNameOnDiskKeepsItsOwnBytesBothWays) {
  const struct {
    std::u16string name;
    std::string bytes;
  } cases[] = {
      {u"main.mnu", "main.mnu"},
      {u"\u0101bc.mnu", "\xC4\x81" "bc.mnu"},
      {u"\u83DC\u5355.mnu", "\xE8\x8F\x9C\xE5\x8D\x95.mnu"},
      {u"\xD83D\xDE00.mnu", "\xF0\x9F\x98\x80.mnu"},
      // Lone surrogates, which NTFS allows in a name.
      {u"\xD800x.mnu", "\xED\xA0\x80x.mnu"},
      {u"a\xDC00", "a\xED\xB0\x80"},
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Utf8FromUtf16(c.name), c.bytes);
    std::u16string back;
    ASSERT_TRUE(Utf16FromUtf8(c.bytes, &back));
    EXPECT_EQ(back, c.name);
  }
}

TEST(WindowsNames, BytesThatNoNameGivesAreRefused) {
  const std::string refused[] = {
      "\xE9t\xE9.mnu",             // the ANSI code page's bytes
      "\x80",                      // a continuation byte alone
      "\xC0\xAF",                  // an overlong "/"
      "\xE0\x80\xAF",              // an overlong "/"
      "\xF4\x90\x80\x80",          // above U+10FFFF
      "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair in two pieces
      "\xE8\x8F",                  // cut short
  };
  for (const std::string& bytes : refused) {
    std::u16string name;
    EXPECT_FALSE(Utf16FromUtf8(bytes, &name)) << bytes;
  }
}

TEST(WindowsNames, PathsReachTheSystemFullAndAsGiven) {
  const struct {
    const char* path;
    const char* base;
    const char* system_form;
  } cases[] = {
      {"C:\\BBS\\MENUS\\main.mnu", "D:\\", "\\\\?\\C:\\BBS\\MENUS\\main.mnu"},
      {"C:/BBS//MENUS/", "", "\\\\?\\C:\\BBS\\MENUS"},
      {"C:\\", "", "\\\\?\\C:\\"},
      // Trailing dots and spaces and device names are parts of a name.
      {"a.mnu.", "C:\\BBS", "\\\\?\\C:\\BBS\\a.mnu."},
      {"sp ace.mnu ", "C:\\BBS", "\\\\?\\C:\\BBS\\sp ace.mnu "},
      {"aux.mnu", "C:\\", "\\\\?\\C:\\aux.mnu"},
      {"*.mnu", "\\\\?\\C:\\long", "\\\\?\\C:\\long\\*.mnu"},
      // "." and ".." are resolved, never above the root.
      {"..\\menus\\.\\x.mnu", "C:\\bbs\\work", "\\\\?\\C:\\bbs\\menus\\x.mnu"},
      {"..\\..\\..\\x.mnu", "C:\\a", "\\\\?\\C:\\x.mnu"},
      {"\\x.mnu", "C:\\a\\b", "\\\\?\\C:\\x.mnu"},
      {"D:menus\\a.mnu", "D:\\bbs", "\\\\?\\D:\\bbs\\menus\\a.mnu"},
      {"\\\\server\\share\\menus\\a.mnu", "C:\\",
       "\\\\?\\UNC\\server\\share\\menus\\a.mnu"},
      {"x.mnu", "\\\\server\\share", "\\\\?\\UNC\\server\\share\\x.mnu"},
      {"\\x.mnu", "\\\\server\\share\\a", "\\\\?\\UNC\\server\\share\\x.mnu"},
      // Already in the system's form: taken as it stands.
      {"\\\\?\\C:\\a.\\..\\b", "D:\\", "\\\\?\\C:\\a.\\..\\b"},
      {"..\\b", "\\\\?\\C:\\a.\\c", "\\\\?\\C:\\a.\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtendedPath(c.path, c.base), c.system_form);
  }
}

}  // namespace
}  // namespace menuconvert
