"""menuconvert-check.exe under Wine predicts what the system refuses the
run started right after: a menu file held open with no sharing and an entry
that is no file on the disk (the run cannot move either aside), and a menu
directory whose lock another run holds; and a file system that fills up.
Runs with the end-to-end harness and its environment, and
MENUCONVERT_CHECK_EXE (the built menuconvert-check.exe).

What Wine cannot stage: a read-only mount (the wineserver, outside the
test's mount namespace, sees the directory writable), a file marked
immutable and a sticky directory (no Windows program sees those marks; the
Windows build has no such rule), another user (a Wine prefix serves only the
user who made it), and a flock of a Linux process (Wine keeps out only
Windows programs)."""

import json
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "end_to_end"))

from harness import (EXECUTABLE, LAUNCHER, TRAITS, ConverterCase,  # noqa: E402
                     copy_program, snapshot)
from menus import MAIN_MENU  # noqa: E402

NAMES = ["a.mnu", "b.mnu", "c.mnu"]


def bind_socket(path):
    with socket.socket(socket.AF_UNIX) as bound:
        bound.bind(path)


class RefusedByTheSystem(ConverterCase):

    def setUp(self):
        super().setUp()
        self.check = self.preview_program()
        self.write_files(self.menus, {name: MAIN_MENU for name in NAMES})

    def preview(self, menus=None):
        completed = subprocess.run(
            LAUNCHER + [self.check, "--format=json", "."], cwd=menus or self.menus,
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return json.loads(completed.stdout)

    def real_end(self, result):
        lines = result.stdout.split(b"\r\n")[:-1]
        announced = [line[len(b"Converting: "):] for line in lines
                     if line.startswith(b"Converting: ")]
        stops_at = announced[-1].decode() if result.status == 1 and \
            lines[-1].startswith(b"Unable to rename") else None
        return {"exit_status": result.status, "stops_at": stops_at,
                "report": lines[-1].decode()}

    def test_a_file_held_without_sharing_stops_the_run_at_its_rename(self):
        self.need(TRAITS.hold_lock_missing)
        with TRAITS.hold_lock(os.path.join(self.menus, "b.mnu")):
            preview = self.preview()
            result = self.run_converter()
        self.assertEqual(preview["run"], self.real_end(result))
        self.assertEqual(preview["run"]["stops_at"], "b.mnu")
        self.assertEqual(preview["run"]["report"],
                         "Unable to rename menu file: b.mnu")
        with open(os.path.join(self.menus, "b.mnu"), "rb") as held:
            self.assertEqual(held.read(), MAIN_MENU)

    def test_an_entry_wine_will_not_move_stops_the_run_at_its_rename(self):
        self.need(TRAITS.special_entries_missing)
        makers = {
            "a named pipe": os.mkfifo,
            "a socket": bind_socket,
            "a link to a device": lambda path: os.symlink("/dev/null", path),
        }
        for label, make in makers.items():
            with self.subTest(entry=label):
                menus = self.make_menu_directory(label.replace(" ", "-"))
                self.write_files(menus, {"a.mnu": MAIN_MENU,
                                         "c.mnu": MAIN_MENU})
                make(os.path.join(menus, "b.mnu"))
                preview = self.preview(menus)
                result = self.run_converter(menus)
                self.assertEqual(preview["run"], self.real_end(result))
                self.assertEqual(preview["run"]["report"],
                                 "Unable to rename menu file: b.mnu")

    def test_a_file_system_that_fills_at_the_third_of_five_menus(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to mount a small tmpfs")
        menus = os.path.join(self.root, "small")
        os.mkdir(menus)
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=256m", "tmpfs", menus],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if mounted.returncode != 0:
            self.skipTest("the system refuses a tmpfs mount: "
                          + mounted.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", menus],
                        stdin=subprocess.DEVNULL, capture_output=True)
        copy_program(EXECUTABLE, menus)
        self.write_files(menus, {name: MAIN_MENU for name in
                                 ("a.mnu", "b.mnu", "c.mnu", "d.mnu",
                                  "e.mnu")})
        # Room for two converted menus of one block each.
        status = os.statvfs(menus)
        used = (status.f_blocks - status.f_bfree) * status.f_frsize
        subprocess.run(["mount", "-o", f"remount,size={used + 2 * 4096}",
                        menus], check=True, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
        listed = [n for n in os.listdir(menus) if n.endswith(".mnu")]
        preview = self.preview(menus)
        result = self.run_converter(menus)
        lines = result.stdout.split(b"\r\n")
        announced = [line[len(b"Converting: "):].decode() for line in lines
                     if line.startswith(b"Converting: ")]
        start = next(at for at, line in enumerate(lines)
                     if line.startswith(b"An unhandled exception"))
        report = lines[start + 1].decode()
        self.assertEqual(
            preview["run"], {"exit_status": result.status,
                             "stops_at": announced[-1], "report": report})
        self.assertEqual(preview["run"], {
            "exit_status": 217, "stops_at": listed[2],
            "report": "EInOutError : Disk Full"})

    def test_a_held_directory_lock_is_a_conversion_running(self):
        self.need(TRAITS.directory_lock_missing)
        before = snapshot(self.menus)
        with TRAITS.hold_directory_lock(self.menus):
            preview = self.preview()
            result = self.run_converter()
        self.assertEqual(preview["run"], self.real_end(result))
        self.assertEqual(
            preview["run"]["report"],
            "Another conversion is running in this menu directory")
        self.assertIn("conversion_running",
                      [f["kind"] for f in preview["findings"]])
        self.assertEqual(snapshot(self.menus), before)


if __name__ == "__main__":
    unittest.main()
