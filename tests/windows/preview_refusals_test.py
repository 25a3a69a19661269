"""menuconvert-check.exe under Wine predicts what the system refuses the
run started right after: a menu file, legacy or converted, held open by
another program under each share mode, an entry that is no file on the disk
(the run cannot move it aside), two names equal but for letter case, a menu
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
import unittest

from harness import (EXECUTABLE, LAUNCHER, TRAITS, ConverterCase,
                     copy_program, snapshot)
from menus import MAIN_MENU, MAIN_MENU_CONVERTED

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
        report_at = next((at for at, line in enumerate(lines)
                          if line.startswith(b"An unhandled exception")), None)
        if report_at is not None:
            return {"exit_status": result.status,
                    "stops_at": announced[-1].decode(),
                    "report": lines[report_at + 1].decode()}
        stops_at = announced[-1].decode() if result.status == 1 and \
            lines[-1].startswith(b"Unable to rename") else None
        return {"exit_status": result.status, "stops_at": stops_at,
                "report": lines[-1].decode()}

    def test_a_menu_held_under_each_share_mode(self):
        # How far the run gets past b.mnu, held by another program: not
        # looked at (nothing touched), not moved aside, or moved aside and
        # then not opened without sharing.
        refused = "Nothing was converted: restore or move the files above first."
        not_moved = "Unable to rename menu file: b.mnu"
        not_opened = "EInOutError : Access denied"
        rows = [
            ("none", MAIN_MENU, refused),
            ("r", MAIN_MENU, not_moved),
            ("rw", MAIN_MENU, not_moved),
            ("rd", MAIN_MENU, not_opened),
            ("rwd", MAIN_MENU, not_opened),
            ("none", MAIN_MENU_CONVERTED, refused),
            ("r", MAIN_MENU_CONVERTED, refused),
            ("rw", MAIN_MENU_CONVERTED, refused),
            ("rd", MAIN_MENU_CONVERTED, refused),
            ("rwd", MAIN_MENU_CONVERTED, refused),
        ]
        for index, (share, held, report) in enumerate(rows):
            state = "legacy" if held == MAIN_MENU else "converted"
            with self.subTest(share=share, held=state):
                menus = self.make_menu_directory("held%d" % index)
                self.write_files(menus, {"a.mnu": MAIN_MENU, "b.mnu": held})
                before = snapshot(menus)
                with TRAITS.hold_lock(os.path.join(menus, "b.mnu"), share):
                    preview = self.preview(menus)
                    result = self.run_converter(menus)
                end = self.real_end(result)
                self.assertEqual(preview["run"], end)
                self.assertEqual(end["report"], report)
                # a.mnu is converted only when the run took it first.
                after = dict(before)
                if end["stops_at"] == "b.mnu" and \
                        result.stdout.index(b"a.mnu") < \
                        result.stdout.index(b"b.mnu"):
                    after["a.mnu"] = MAIN_MENU_CONVERTED
                    after["a.oldmnu"] = MAIN_MENU
                if report == not_opened:
                    del after["b.mnu"]
                    after["b.oldmnu"] = held
                self.assertEqual(snapshot(menus), after)
                files = {f["name"]: f for f in preview["files"]}
                if share == "none":
                    self.assertEqual(files["b.mnu"]["state"], "unknown")
                    self.assertIn("Cannot read b.mnu: another program holds "
                                  "it open", result.stdout.decode())
                elif held == MAIN_MENU_CONVERTED:
                    self.assertEqual(files["b.mnu"]["state"], "converted")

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

    def test_names_equal_but_for_letter_case_refuse_the_run(self):
        # Wine's drive over a Linux directory tells the two names apart,
        # while every open and create under Wine takes them for one.
        menus = self.make_menu_directory("case")
        files = {"Menu.mnu": MAIN_MENU, "menu.mnu": MAIN_MENU + b"1\r\n",
                 "x.mnu": MAIN_MENU}
        self.write_files(menus, files)
        before = snapshot(menus)
        preview = self.preview(menus)
        result = self.run_converter(menus)
        self.assertEqual(preview["run"], self.real_end(result))
        self.assertEqual(preview["run"]["exit_status"], 1)
        self.assertRegex(result.stdout.decode(),
                         r"Names equal but for letter case: "
                         r"(Menu\.mnu and menu\.mnu|menu\.mnu and Menu\.mnu)")
        self.assertIn("names_equal_but_for_case",
                      [f["kind"] for f in preview["findings"]])
        self.assertEqual(snapshot(menus), before)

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
