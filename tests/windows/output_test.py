"""menuconvert-check --output of the Windows build under Wine: an entry in
the output directory under a menu's name (a hard link or a symbolic link to
the legacy menu) is replaced by the converted menu, and the legacy menu is
never written. Runs with the end-to-end harness and its environment
(MENUCONVERT_EXE, MENUCONVERT_LAUNCHER, MENUCONVERT_CHECK_EXE)."""

import os
import stat
import subprocess
import unittest

from harness import LAUNCHER, ConverterCase, snapshot
from menus import (HEADER_ONLY_CONVERTED, HEADER_ONLY_MENU,
                   MAIN_MENU, MAIN_MENU_CONVERTED)


class OutputThroughLinks(ConverterCase):

    def test_links_in_the_output_directory_are_replaced(self):
        check = self.preview_program()
        self.write_files(self.menus, {"main.mnu": MAIN_MENU,
                                      "short.mnu": HEADER_ONLY_MENU})
        before = snapshot(self.menus)
        output = os.path.join(self.root, "out")
        os.mkdir(output)
        os.link(os.path.join(self.menus, "main.mnu"),
                os.path.join(output, "main.mnu"))
        os.symlink(os.path.join(self.menus, "short.mnu"),
                   os.path.join(output, "short.mnu"))
        completed = subprocess.run(
            LAUNCHER + [check, "--output", "out", "menus"], cwd=self.root,
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(completed.returncode, 1, completed.stdout)
        self.assertEqual(snapshot(self.menus), before)
        self.assertEqual(snapshot(output), {
            "main.mnu": MAIN_MENU_CONVERTED,
            "short.mnu": HEADER_ONLY_CONVERTED})
        for name in ("main.mnu", "short.mnu"):
            status = os.lstat(os.path.join(output, name))
            self.assertTrue(stat.S_ISREG(status.st_mode), name)
            self.assertEqual(status.st_nlink, 1, name)


if __name__ == "__main__":
    unittest.main()
