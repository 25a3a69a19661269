"""The Windows build under Wine takes exactly the files whose own long names
end in ".mnu", under the names they have on disk: never a file whose short
name matches, never a look-alike of a name the ANSI code page cannot hold,
also beyond 260 characters of path. Runs with the end-to-end harness and its
environment (MENUCONVERT_EXE, MENUCONVERT_LAUNCHER, MENUCONVERT_PLATFORM).

Wine gives every name that is not already 8.3 a short name such as
MENU~QNL.MNU, so "menu.mnux" and the like have short names that match
"*.mnu" here, as on a FAT volume or an NTFS volume with short names."""

import json
import os
import subprocess
import unittest
from dataclasses import dataclass

from harness import (LAUNCHER, PLATFORM, ConverterCase,
                     converting_line,
                     output_pattern, snapshot)
from menus import (HEADER_ONLY_CONVERTED, HEADER_ONLY_MENU,
                   MAIN_MENU, MAIN_MENU_CONVERTED)

NOT_A_MENU = b"USER DATA NOT A MENU\r\n"
# Deep enough that the menu directory's full Windows path ("Z:" and the
# Linux path) passes 260 characters.
LONG_DIRECTORY = os.path.join(*[("deep%02d" % n) + "x" * 43 for n in range(6)])


@dataclass(frozen=True)
class Row:
    label: str
    before: dict  # directory: {name: bytes} made before the run
    run_in: str  # the directory whose executable runs
    # The "Converting: " names as printed, in the console's code page (1252
    # under Wine, which has no form for U+0101 or U+83DC).
    printed: list
    after: dict  # every directory's files afterwards


ROWS = [
    Row("only long names that end in .mnu",
        {"menus": {"a.mnu": MAIN_MENU, "menu.mnux": NOT_A_MENU,
                   "b.mnux": NOT_A_MENU, "main.mnu_bak": NOT_A_MENU,
                   "sp ace.mnux": NOT_A_MENU, "keep.oldmnu_bak": NOT_A_MENU,
                   "t.mnu.": NOT_A_MENU}},
        "menus", [b"a.mnu"],
        {"menus": {"a.mnu": MAIN_MENU_CONVERTED, "menu.mnux": NOT_A_MENU,
                   "b.mnux": NOT_A_MENU, "main.mnu_bak": NOT_A_MENU,
                   "sp ace.mnux": NOT_A_MENU, "keep.oldmnu_bak": NOT_A_MENU,
                   "t.mnu.": NOT_A_MENU}}),
    Row("a name beside its best-fit look-alike",
        {"menus": {"abc.mnu": MAIN_MENU, "\u0101bc.mnu": HEADER_ONLY_MENU}},
        "menus", [b"abc.mnu", b"?bc.mnu"],
        {"menus": {"abc.mnu": MAIN_MENU_CONVERTED,
                   "\u0101bc.mnu": HEADER_ONLY_CONVERTED}}),
    Row("a name with no character in the code page",
        {"menus": {"\u83dc\u5355.mnu": MAIN_MENU}},
        "menus", [b"??.mnu"],
        {"menus": {"\u83dc\u5355.mnu": MAIN_MENU_CONVERTED}}),
    Row("the program's own directory beside its look-alike",
        {"\u0101bc": {"main.mnu": MAIN_MENU}, "abc": {"main.mnu": MAIN_MENU}},
        "\u0101bc", [b"main.mnu"],
        {"\u0101bc": {"main.mnu": MAIN_MENU_CONVERTED},
         "abc": {"main.mnu": MAIN_MENU}}),
    Row("a menu directory past 260 characters",
        {LONG_DIRECTORY: {"main.mnu": MAIN_MENU}},
        LONG_DIRECTORY, [b"main.mnu"],
        {LONG_DIRECTORY: {"main.mnu": MAIN_MENU_CONVERTED}}),
]


@unittest.skipUnless(PLATFORM == "windows", "names of the Windows build")
class NamesOnDisk(ConverterCase):

    def test_each_row_converts_exactly_the_menus_it_names(self):
        for index, row in enumerate(ROWS):
            with self.subTest(row.label):
                directories = {name: self.make_menu_directory(
                    os.path.join("row%d" % index, name))
                    for name in row.before}
                for name, files in row.before.items():
                    self.write_files(directories[name], files)
                if row.run_in == LONG_DIRECTORY:
                    self.assertGreater(len("Z:" + directories[row.run_in]),
                                       260)
                result = self.run_converter(directories[row.run_in])
                self.assertEqual(result.status, 0, result.stdout)
                for name, files in row.after.items():
                    self.assertEqual(snapshot(directories[name]), files, name)
                order = self.announced_order(result.stdout, row.printed)
                self.assert_run(result, 0, output_pattern(
                    b"".join(converting_line(name) for name in order)))


class NamesOnTheCommandLine(ConverterCase):
    """menuconvert-check takes a name as typed, never the look-alike the
    ANSI code page would make of it."""

    def test_a_name_beyond_the_code_page_is_the_file_previewed(self):
        check = self.preview_program()
        self.write_files(self.menus, {"abc.mnu": MAIN_MENU,
                                      "\u0101bc.mnu": HEADER_ONLY_MENU})
        completed = subprocess.run(
            LAUNCHER + [check, "--format=json", "\u0101bc.mnu"],
            cwd=self.menus, stdin=subprocess.DEVNULL, capture_output=True,
            timeout=60)
        preview = json.loads(completed.stdout)
        self.assertEqual([f["name"] for f in preview["files"]],
                         ["\u0101bc.mnu"], completed.stdout)
        self.assertEqual(preview["files"][0]["items"], [])


if __name__ == "__main__":
    unittest.main()
