"""Faults of the real system, staged from outside the converter: a full disk
at every block of a converted file, standard output that cannot be written,
a run killed with its output redirected, a converted path blocked by a
directory, a read-only file system. After each stop the legacy menu is whole
under its legacy copy name."""

import os
import shutil
import signal
import stat
import subprocess
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

from harness import (BLOCK_SIZE, START_UP_LINES, TRAITS, ConverterCase,
                     Result, command_line, converting_line, failure_report,
                     file_size_limit, files_now, output_pattern,
                     rename_failure_line, snapshot)
from menus import (MAIN_MENU, MAIN_MENU_CONVERTED, converted_line_count,
                   many_keys_menu)

KEY_COUNT = 6
BIG_MENU = many_keys_menu(KEY_COUNT)
# Long enough for this test to see the rename and act under any load.
PAUSE_MICROSECONDS = 2_000_000
# The user a hostile bulletin-board system runs as.
OTHER_ID = 65534


class DiskFull(ConverterCase):

    def converted_reference(self) -> bytes:
        reference = self.make_menu_directory("reference")
        self.write_files(reference, {"big.mnu": BIG_MENU})
        self.assert_run(self.run_converter(reference), 0)
        with open(os.path.join(reference, "big.mnu"), "rb") as handle:
            converted = handle.read()
        self.assertEqual(converted.count(b"\r\n"),
                         converted_line_count(KEY_COUNT, KEY_COUNT))
        self.assertGreater(len(converted), 3 * BLOCK_SIZE)
        return converted

    def test_full_disk_at_each_block_of_the_converted_file(self):
        # With the file size limited to k blocks, the first k blocks are
        # handed over whole and the next one fails; once the limit holds the
        # whole file, the conversion ends normally.
        self.need(TRAITS.file_size_limit_missing)
        converted = self.converted_reference()
        blocks = 0
        while True:
            limit = blocks * BLOCK_SIZE
            fits = limit >= len(converted)
            with self.subTest(limit=limit):
                menus = self.make_menu_directory("limit%d" % limit)
                self.write_files(menus, {"big.mnu": BIG_MENU})
                result = self.run_converter(
                    menus, preexec_fn=file_size_limit(limit))
                if fits:
                    self.assert_run(result, 0, output_pattern(
                        converting_line(b"big.mnu")))
                    self.assertEqual(snapshot(menus), {"big.mnu": converted})
                else:
                    self.assert_run(result, 217, output_pattern(
                        converting_line(b"big.mnu"),
                        failure_report(b"EInOutError : Disk Full")))
                    self.assertEqual(snapshot(menus), {
                        "big.oldmnu": BIG_MENU,
                        "big.mnu": converted[:limit],
                    })
            if fits:
                break
            blocks += 1


class StandardOutputFaults(ConverterCase):

    def test_full_device_stops_before_any_menu_is_touched(self):
        # A character device takes every line at once, so the first line
        # already fails; with nowhere to report, only the status remains.
        self.need(TRAITS.full_device_missing)
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        before = snapshot(self.menus)
        with open("/dev/full", "wb") as full:
            result = self.run_converter(stdout=full)
        self.assert_run(result, 217)
        self.assertEqual(snapshot(self.menus), before)

    def test_closed_pipe_ends_with_status_217_not_a_signal(self):
        # Output to a pipe is handed over in 256-byte blocks: the menus whose
        # "Converting: " line lies wholly in the first block are converted
        # before that block is refused, the rest are never touched.
        names = ["menu%02d.mnu" % n for n in range(8)]
        line_length = len(converting_line(names[0].encode()))
        converted_count = (BLOCK_SIZE - len(START_UP_LINES)) // line_length
        self.assertLess(converted_count, len(names))
        self.write_files(self.menus, {name: MAIN_MENU for name in names})
        reading_end, writing_end = os.pipe()
        os.close(reading_end)
        try:
            result = self.run_converter(stdout=writing_end)
        finally:
            os.close(writing_end)
        self.assert_run(result, 217)
        after = snapshot(self.menus)
        converted = [name for name in names
                     if after.get(name[:-4] + ".oldmnu") == MAIN_MENU]
        self.assertEqual(len(converted), converted_count, after)
        expected = {name: MAIN_MENU for name in names}
        for name in converted:
            expected[name] = MAIN_MENU_CONVERTED
            expected[name[:-4] + ".oldmnu"] = MAIN_MENU
        self.assertEqual(after, expected)


class KilledRun(ConverterCase):

    def test_a_redirected_log_can_lack_the_last_lines_of_a_killed_run(self):
        # Redirected, the lines wait for a whole block of 256 bytes: the run
        # is killed while strace holds it after the second menu's rename,
        # with one menu converted, and its log holds not one line.
        self.need(TRAITS.pause_after_rename_missing)
        prefix = self.held_call_prefix("renameat2", PAUSE_MICROSECONDS,
                                       when=2)
        names = ["one.mnu", "two.mnu"]
        self.write_files(self.menus, {name: MAIN_MENU for name in names})
        log_path = os.path.join(self.root, "log.txt")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                list(prefix) + command_line(self.menus), cwd=self.menus,
                stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.wait_for(lambda: all(os.path.lexists(os.path.join(
                self.menus, name[:-4] + ".oldmnu")) for name in names),
                process, "moving the second menu aside")
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # already ended
            process.wait(timeout=60)
        with open(log_path, "rb") as log:
            self.assertEqual(log.read(), b"")
        after = snapshot(self.menus)
        converted = [name for name in names
                     if after.get(name) == MAIN_MENU_CONVERTED]
        self.assertEqual(len(converted), 1, after)
        self.assertEqual(after, {
            "one.oldmnu": MAIN_MENU, "two.oldmnu": MAIN_MENU,
            converted[0]: MAIN_MENU_CONVERTED})


def put_file(path: str, content: bytes, owner: int, mode: int):
    with open(path, "wb") as handle:
        handle.write(content)
    os.chown(path, owner, owner)
    os.chmod(path, mode)


def file_state(path: str) -> tuple:
    """The bytes, owner, group and mode of the file at `path`."""
    status = os.lstat(path)
    with open(path, "rb") as handle:
        return (handle.read(), status.st_uid, status.st_gid,
                stat.S_IMODE(status.st_mode))


def link_to(target: str) -> Callable:
    def plant(menu: str, outside: str):
        os.symlink(os.path.join(outside, target), menu)
        return ("link", os.path.join(outside, target)), None
    return plant


def attackers_file(menu: str, outside: str):
    # Made under another name and moved in, as a hostile user would, who
    # keeps it open to read what root writes into it.
    staged = menu + ".new"
    put_file(staged, b"", OTHER_ID, 0o644)
    kept = open(staged, "rb")
    os.rename(staged, menu)
    return b"", kept


@dataclass
class PlantedRow:
    name: str
    # Which file of root's the legacy menu is a link to; None for a file of
    # the menu's user.
    menu_leads_to: Optional[str]
    # Plants the entry at the menu's name; gives what snapshot shows of it
    # and a descriptor the planter kept, or None.
    plant: Callable


PLANTED_ROWS = [
    PlantedRow("a link to a file of root's", None, link_to("passwd")),
    PlantedRow("a link to a name that does not exist", None,
               link_to("made-through-the-link")),
    PlantedRow("a file of the attacker's, kept open, for a menu that is a "
               "link to a file only root may read", "secret", attackers_file),
]


class BlockedPaths(ConverterCase):

    def run_planting(self, prefix, menus: str, plant: Callable):
        """Runs the converter of `menus` under `prefix`, which holds it
        after the rename of main.mnu, and calls `plant` once main.oldmnu is
        there; gives the run's result and what `plant` returned."""
        process = subprocess.Popen(
            list(prefix) + command_line(menus), cwd=menus,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        try:
            self.wait_for(lambda: os.path.lexists(
                os.path.join(menus, "main.oldmnu")), process,
                "moving the legacy menu aside")
            planted = plant()
            stdout, stderr = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        return Result(process.returncode, stdout, stderr), planted

    def test_directory_in_the_way_of_the_converted_file(self):
        # strace holds the converter for a moment right after the rename of
        # the legacy menu: in that pause a directory takes the converted
        # file's name, and the create then finds it in the way.
        self.need(TRAITS.pause_after_rename_missing)
        prefix = self.held_call_prefix("renameat2", PAUSE_MICROSECONDS)
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        legacy = os.path.join(self.menus, "main.mnu")
        result, _ = self.run_planting(prefix, self.menus,
                                      lambda: os.mkdir(legacy))
        self.assert_run(result, 217,
                        output_pattern(
                            converting_line(b"main.mnu"),
                            failure_report(b"EInOutError : Access denied")))
        self.assertEqual(snapshot(self.menus), {"main.mnu": "directory",
                                                "main.oldmnu": MAIN_MENU})

    def test_an_entry_planted_at_the_menu_name_is_never_written(self):
        # Root converts menus of another user; in the pause after the rename
        # an entry takes the menu's name. The create refuses whatever is
        # there: no file outside the menu directory is written, made or
        # given away, and an attacker's file is neither emptied nor filled.
        # The directory is root's, mode 0755: only this test plants.
        self.need(TRAITS.pause_after_rename_missing)
        self.need(TRAITS.owner_and_mode_missing)
        if os.geteuid() != 0:
            self.skipTest("only root can stage menus of another user "
                          "converted by root")
        for index, row in enumerate(PLANTED_ROWS):
            with self.subTest(row.name):
                self.plant_during_the_rename(index, row)

    def plant_during_the_rename(self, index: int, row: "PlantedRow"):
        prefix = self.held_call_prefix("renameat2", PAUSE_MICROSECONDS)
        outside = os.path.join(self.root, "outside%d" % index)
        os.mkdir(outside)
        os.chmod(self.root, 0o755)
        root_files = {name: os.path.join(outside, name)
                      for name in ("passwd", "secret")}
        put_file(root_files["passwd"], b"root:x:0:0::/root:/bin/sh\n", 0,
                 0o644)
        put_file(root_files["secret"], MAIN_MENU, 0, 0o600)
        menus = self.make_menu_directory("planted%d" % index)
        os.chmod(menus, 0o755)
        menu = os.path.join(menus, "main.mnu")
        if row.menu_leads_to is None:
            put_file(menu, MAIN_MENU, OTHER_ID, 0o644)
        else:
            os.symlink(root_files[row.menu_leads_to], menu)
        before = {path: file_state(path) for path in root_files.values()}
        result, (planted, kept) = self.run_planting(
            prefix, menus, lambda: row.plant(menu, outside))
        self.assert_run(result, 217,
                        output_pattern(
                            converting_line(b"main.mnu"),
                            failure_report(b"EInOutError : Access denied")))
        legacy_copy = MAIN_MENU if row.menu_leads_to is None else (
            "link", root_files[row.menu_leads_to])
        self.assertEqual(snapshot(menus), {"main.oldmnu": legacy_copy,
                                           "main.mnu": planted})
        self.assertEqual({path: file_state(path) for path in
                          root_files.values()}, before)
        self.assertEqual(sorted(os.listdir(outside)), sorted(root_files))
        if kept is not None:
            # What the attacker kept open: their own empty file, never
            # given to root, nor filled.
            with kept:
                self.assertEqual(kept.read(), b"")
                status = os.fstat(kept.fileno())
            self.assertEqual((status.st_uid, status.st_gid,
                              stat.S_IMODE(status.st_mode)),
                             (OTHER_ID, OTHER_ID, 0o644))

    def test_menu_directory_moved_during_the_run(self):
        # strace holds the converter at its first rename (the walk) or at the
        # flush just before the clean-up; in that pause the menu directory is
        # moved. The run goes on in the directory it locked, wherever it now
        # is, and cleans it up.
        self.need(TRAITS.pause_after_rename_missing)
        names = [b"main.mnu", b"files.mnu", b"sysop.mnu"]
        stages = {
            "renameat2": lambda menus: any(
                name.endswith(".oldmnu") for name in os.listdir(menus)),
            "syncfs": lambda menus: files_now(menus) == {
                **{name.decode(): MAIN_MENU_CONVERTED for name in names},
                **{name.decode()[:-4] + ".oldmnu": MAIN_MENU
                   for name in names}},
        }
        for index, (call, reached) in enumerate(stages.items()):
            with self.subTest(call):
                menus = self.make_menu_directory("held%d" % index)
                moved = os.path.join(self.root, "moved%d" % index)
                self.write_files(menus, {name.decode(): MAIN_MENU
                                         for name in names})
                prefix = self.held_call_prefix(call, PAUSE_MICROSECONDS,
                                               when=1)
                process = subprocess.Popen(
                    list(prefix) + command_line(menus), cwd=menus,
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE)
                try:
                    self.wait_for(lambda: reached(menus), process,
                                  "the " + call)
                    os.rename(menus, moved)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                result = Result(process.returncode, stdout, stderr)
                order = self.announced_order(stdout, names)
                self.assert_run(result, 0, output_pattern(
                    b"".join(converting_line(name) for name in order)))
                self.assertFalse(os.path.lexists(menus))
                self.assertEqual(snapshot(moved), {
                    name.decode(): MAIN_MENU_CONVERTED for name in names})

    def test_read_only_file_system_refuses_the_rename(self):
        # The menu directory is made read-only by a bind mount in a mount
        # namespace of the converter's own, so nothing outlives the run.
        self.need(TRAITS.read_only_mount_missing)
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        before = snapshot(self.menus)
        result = self.run_converter(prefix=self.read_only_mount(self.menus))
        self.assert_run(result, 1, output_pattern(
            converting_line(b"main.mnu") + rename_failure_line(b"main.mnu")))
        self.assertEqual(snapshot(self.menus), before)

    def read_only_mount(self, directory: str) -> tuple:
        """A command prefix that runs the rest with `directory` mounted
        read-only; skips, printing why, where this machine refuses it."""
        unshare = shutil.which("unshare")
        if unshare is None:
            self.skipTest("no unshare command to make a mount namespace")
        prefix = (unshare, "--mount", "sh", "-c",
                  'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" '
                  '&& shift && exec "$@"', "sh", directory)
        probe = os.path.join(self.root, "probe")
        os.mkdir(probe)
        trial = subprocess.run(
            prefix[:-1] + (probe, "sh", "-c", '! touch "$0/written"', probe),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, timeout=60)
        if trial.returncode != 0 or os.listdir(probe):
            self.skipTest("this machine refuses a read-only bind mount: "
                          + trial.stdout.decode(errors="replace").strip())
        return prefix


if __name__ == "__main__":
    unittest.main()
