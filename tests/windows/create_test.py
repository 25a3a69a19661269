"""The Windows layer's create of a menu's name, by create_after_rename.exe
under Wine: whatever is planted at the name between the rename and the
create (a file, a symbolic link to a file or to nothing, a directory) makes
the create fail with 5, and stays as it was, with whatever it leads to; the
menu stays whole under its legacy copy name. Needs MENUCONVERT_LAUNCHER and
MENUCONVERT_CREATE_AFTER_RENAME (the built create_after_rename.exe)."""

import os
import shutil
import subprocess
import tempfile
import unittest

from menutest import LAUNCHER, snapshot

PROGRAM = os.path.abspath(os.environ.get("MENUCONVERT_CREATE_AFTER_RENAME",
                                         ""))
ACCESS_DENIED = 5
MENU = b"Main menu\r\n"
VICTIM = b"someone else's\r\n"


def plant_file(menus, outside):
    with open(os.path.join(menus, "main.mnu"), "wb") as handle:
        handle.write(b"theirs")
    return b"theirs"


def plant_link(target):
    def plant(menus, outside):
        os.symlink(os.path.join(outside, target),
                   os.path.join(menus, "main.mnu"))
        return ("link", os.path.join(outside, target))
    return plant


def plant_directory(menus, outside):
    os.mkdir(os.path.join(menus, "main.mnu"))
    return "directory"


class CreateAfterRename(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="menuconvert-create-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def create_with(self, name, plant):
        """Runs the rename and the create with `plant` in between, in
        directories of their own; gives the create's answer, what `plant`
        says it planted, and the two directories afterwards."""
        menus = os.path.join(self.root, name, "menus")
        outside = os.path.join(self.root, name, "outside")
        os.makedirs(menus)
        os.makedirs(outside)
        with open(os.path.join(menus, "main.mnu"), "wb") as handle:
            handle.write(MENU)
        with open(os.path.join(outside, "victim"), "wb") as handle:
            handle.write(VICTIM)
        process = subprocess.Popen(
            LAUNCHER + [PROGRAM, "main.mnu", "main.oldmnu"], cwd=menus,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        try:
            self.assertEqual(process.stdout.readline().strip(), b"moved")
            planted = plant(menus, outside)
            stdout, stderr = process.communicate(b"go\n", timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertEqual(process.returncode, 0, stderr)
        return int(stdout), planted, snapshot(menus), snapshot(outside)

    def test_a_name_taken_after_the_rename_refuses_the_create(self):
        rows = {
            "a file": plant_file,
            "a symbolic link to a file": plant_link("victim"),
            "a symbolic link to nothing": plant_link("made-through-the-link"),
            "a directory": plant_directory,
        }
        for index, (name, plant) in enumerate(rows.items()):
            with self.subTest(name):
                answer, planted, menus, outside = self.create_with(
                    "row%d" % index, plant)
                self.assertEqual(answer, ACCESS_DENIED)
                self.assertEqual(menus, {"main.oldmnu": MENU,
                                         "main.mnu": planted})
                self.assertEqual(outside, {"victim": VICTIM})

    def test_a_free_name_is_created(self):
        answer, _, menus, _ = self.create_with("free",
                                               lambda menus, outside: None)
        self.assertEqual(answer, 0)
        self.assertEqual(menus, {"main.oldmnu": MENU,
                                 "main.mnu": b"converted"})


if __name__ == "__main__":
    unittest.main()
