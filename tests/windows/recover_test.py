"""menuconvert-recover.exe under Wine, after runs of menuconvert.exe that
ended before their clean-up: stopped at a menu another program holds, by a
full disk, or killed by its process id part way. Given the copy of the menu
directory taken before the run, --continue leaves exactly what a clean run
leaves and --abort exactly what was there before; without it, the same, or,
where menuconvert-check.exe is not sure of a file or only the copy holds a
legacy menu, status 1 with nothing changed. Names with brackets, quotes and
letters beyond ASCII, in a directory whose path holds a bracket and passes
260 characters; and the directory's lock, held by a conversion or by
another recovery, which a kill then ends.

Runs with the end-to-end harness and its environment, and
  MENUCONVERT_CHECK_EXE       the built menuconvert-check.exe
  MENUCONVERT_RECOVER_EXE     the built menuconvert-recover.exe
  MENUCONVERT_LOCK_HOLDER     hold_file.exe
  MENUCONVERT_LOCK_DIRECTORY  lock_directory.exe

A program is killed where it cannot go on: its standard output is a pipe
that is already full, so that it waits in its first write of a block of
lines: the block that fills up in the middle of its work, or the one it
hands over before the clean-up or at its end. Under Wine the programs print
names in code page 1252."""

import contextlib
import fcntl
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import time
import unittest
from dataclasses import dataclass
from typing import Callable

from harness import (LAUNCHER, PLATFORM, RUN_TIMEOUT_SECONDS,
                     TRAITS, VERSION, ConverterCase, command_line,
                     failure_report, snapshot)
from menus import many_keys_menu

RECOVER = os.environ.get("MENUCONVERT_RECOVER_EXE", "")
HOLDER = os.environ.get("MENUCONVERT_LOCK_HOLDER", "")

# Deep enough that a menu directory's Windows path ("Z:" and the Linux
# path) passes 260 characters; its first folder holds brackets, and its
# second letters the ANSI code page lacks, which only the programs' wide
# arguments carry.
LONG_DIRECTORY = os.path.join("[menus] it's", "\u83dc\u5355", *[
    ("deep%02d" % n) + "x" * 43 for n in range(5)])

ODD_NAMES = ["\u00c4rger.mnu", "x[1].mnu", "x1.mnu", "y[.mnu", "it's.mnu",
             "it\u2019s.mnu"]
# Printed "??.mnu" in code page 1252.
BEYOND_THE_CODE_PAGE = "\u83dc\u5355.mnu"
# Names of one length, so that the first block of lines fills at the same
# menu in any order: 123 bytes of start-up lines and 24 for each menu's,
# so the sixth does not fit.
EIGHT = ["menu%02d.mnu" % n for n in range(8)]
THREE = ["one.mnu", "two.mnu", "six.mnu"]
# Two menus of one legacy copy name: the later one's move replaces the
# earlier one's copy, whose legacy bytes only the backup then holds.
SHARED = ["a.mnu", "a.b.mnu", "c.mnu", "d.mnu"]

DONE = {"--continue": b"Done: every menu is converted",
        "--abort": b"Done: the menu directory is as it was before the run"}
NOTHING_TO_DO = {
    "--continue": b"Nothing to do: every menu is converted",
    "--abort": b"Nothing to do: no run has changed this directory"}
NEEDS_BACKUP = (b"Nothing was changed: give the copy of the menu directory "
                b"taken before the run with --backup DIR")
RUNNING = b"A conversion is running in this menu directory"


def legacy_menu(position: int) -> bytes:
    """The legacy menu the run takes at `position`: each converts to bytes
    of its own, over more blocks the later it comes (480 bytes for the
    first, then 132 more for each)."""
    return many_keys_menu(3 + position)


def shown(name: str) -> bytes:
    """A name as the programs print it under Wine."""
    return name.encode("cp1252", "replace")


def lines(*texts: bytes) -> bytes:
    return b"".join(text + b"\r\n" for text in texts)


def copy_name(menu: str) -> str:
    return menu.split(".")[0] + ".oldmnu"


def full_pipe():
    """A pipe whose buffer is full: a write to it waits until its reading
    end is read or closed. Gives both ends and the bytes that fill it."""
    reading, writing = os.pipe()
    fcntl.fcntl(writing, fcntl.F_SETFL, os.O_NONBLOCK)
    filled = 0
    for size in (4096, 1):
        try:
            while True:
                filled += os.write(writing, b"x" * size)
        except BlockingIOError:
            pass
    fcntl.fcntl(writing, fcntl.F_SETFL, 0)
    return reading, writing, filled


def waits_to_write(process) -> bool:
    """Whether a thread of `process` waits in a write to a full pipe."""
    tasks = "/proc/%d/task" % process.pid
    try:
        for task in os.listdir(tasks):
            with open(os.path.join(tasks, task, "wchan")) as handle:
                if handle.read().endswith("pipe_write"):
                    return True
    except FileNotFoundError:
        pass
    return False


class Blocked:
    """A program whose standard output is a full pipe."""

    def __init__(self, command, cwd):
        self.reading, writing, self.filled = full_pipe()
        try:
            self.process = subprocess.Popen(
                command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=writing,
                stderr=subprocess.DEVNULL)
        finally:
            os.close(writing)

    def kill(self):
        """Kills it by its process id, if it still runs, and waits for its
        end; only then is the pipe closed, which would end its wait."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=RUN_TIMEOUT_SECONDS)
        if self.reading is not None:
            os.close(self.reading)
            self.reading = None

    def let_go(self):
        """Reads the pipe until the program ends; gives its status and
        what it printed."""
        printed = b""
        while chunk := os.read(self.reading, 65536):
            printed += chunk
        self.kill()
        return self.process.returncode, printed[self.filled:]


def held(position: int, share: str, status: int) -> Callable:
    """The run meets the menu it takes at `position` held open by another
    program that shares `share` (hold_file.exe's letters), and stops with
    `status`."""
    def stop(case, menus, order):
        with case.holding(menus, order[position], share):
            case.assertEqual(case.run_converter(menus).status, status)
    return stop


def full_disk(limit: int) -> Callable:
    """Files may grow to `limit` bytes, a number of whole blocks: the run
    stops in the first menu whose converted file is larger, with those
    blocks written."""
    def stop(case, menus, order):
        def apply():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        case.assertEqual(case.run_converter(menus, preexec_fn=apply).status,
                         217)
    return stop


def killed(case, menus, order):
    """The run is killed by its process id while it waits to hand a block
    of lines to a full pipe."""
    case.start_blocked(command_line(menus), menus).kill()


@dataclass(frozen=True)
class Row:
    label: str
    directory: str  # under the case's root; the backup is beside it
    names: list  # the legacy menus; their bytes go by the run's order
    # Ends a run of the converter in the directory before its clean-up,
    # given the case, the directory and the menus in the run's order.
    stop: Callable


ROWS = [
    Row("held sharing reading only: the second menu's rename is refused",
        "held-r", THREE, held(1, "r", 1)),
    Row("held sharing reading and deleting: the second menu moved aside and "
        "not opened", "held-rd", THREE, held(1, "rd", 217)),
    Row("a full disk at the fourth menu's third block, after two menus of "
        "one legacy copy name", "full", SHARED, full_disk(3 * 256)),
    Row("killed before moving the sixth of eight menus aside", "walk",
        EIGHT, killed),
    Row("killed before the clean-up", "clean-up", THREE, killed),
    Row("odd names in a long bracketed path, held sharing reading and "
        "deleting", os.path.join(LONG_DIRECTORY, "held-rd"),
        ODD_NAMES + [BEYOND_THE_CODE_PAGE], held(3, "rd", 217)),
    Row("odd names in a long bracketed path, killed before the clean-up",
        os.path.join(LONG_DIRECTORY, "clean-up"), ODD_NAMES, killed),
]


@unittest.skipUnless(PLATFORM == "windows", "the Windows build under Wine")
class RecoverCase(ConverterCase):

    def setUp(self):
        super().setUp()
        if not RECOVER or not os.path.isfile(RECOVER):
            self.fail("MENUCONVERT_RECOVER_EXE must name the built "
                      f"menuconvert-recover.exe, not {RECOVER!r}")
        self.check = self.preview_program()

    # -- programs ---------------------------------------------------------

    def typed(self, directory):
        """`directory` as an operator types it in the case's root, where
        every program runs: Wine starts none in a working directory past
        260 characters."""
        return os.path.relpath(directory, self.root).replace("/", "\\")

    def recover(self, *arguments):
        return subprocess.run(
            LAUNCHER + [RECOVER, *arguments], cwd=self.root,
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=RUN_TIMEOUT_SECONDS)

    def preview(self, menus):
        completed = subprocess.run(
            LAUNCHER + [self.check, "--format=json", self.typed(menus)],
            cwd=self.root, stdin=subprocess.DEVNULL, capture_output=True,
            timeout=RUN_TIMEOUT_SECONDS)
        return json.loads(completed.stdout.decode("utf-8",
                                                  "surrogateescape"))

    def start_blocked(self, command, cwd):
        """Starts `command` with its output to a full pipe, and waits until
        it waits to write there."""
        blocked = Blocked(command, cwd)
        self.addCleanup(blocked.kill)
        deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
        while not waits_to_write(blocked.process):
            if blocked.process.poll() is not None or \
                    time.monotonic() > deadline:
                self.fail(f"{command[1:]} ended or hung before it waited "
                          "to write")
            time.sleep(0.01)
        return blocked

    @contextlib.contextmanager
    def holding(self, menus, name, share):
        """Another program holds `name` of `menus` open meanwhile, sharing
        `share`."""
        # hold_file.exe opens by an ANSI path, which holds neither letters
        # beyond the code page nor more than 260 characters.
        link = self.short_link(menus)
        holder = subprocess.Popen(
            LAUNCHER + [os.path.abspath(HOLDER),
                        os.path.basename(link) + "\\" + name, share],
            cwd=self.root, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            yield
        finally:
            holder.stdin.close()
            holder.wait(timeout=RUN_TIMEOUT_SECONDS)
            holder.stdout.close()

    def short_link(self, directory):
        """A link in the case's root with a short ASCII name, which leads
        to `directory`; removed with the case."""
        link = os.path.join(self.root, "link%d" % len(os.listdir(self.root)))
        os.symlink(directory, link)
        self.addCleanup(os.unlink, link)
        return link

    # -- directories ------------------------------------------------------

    def menu_directory(self, directory, names):
        """A menu directory of the legacy menus `names`, each given its
        bytes by its place in the run's order; gives the files and that
        order."""
        menus = self.make_menu_directory(directory)
        self.write_files(menus, {name: b"" for name in names})
        order = [entry["name"] for entry in self.preview(menus)["files"]]
        self.assertCountEqual(order, names)
        files = {name: legacy_menu(at) for at, name in enumerate(order)}
        self.write_files(menus, files)
        return menus, files, order

    def clean_run(self, directory, files):
        """What a run that is not stopped leaves of `files`."""
        reference = self.make_menu_directory(directory)
        self.write_files(reference, files)
        result = self.run_converter(reference)
        self.assertEqual(result.status, 0, result.stdout)
        return snapshot(reference)

    def copy_of(self, directory, label):
        copy = directory + " " + label
        shutil.copytree(directory, copy, symlinks=True)
        return copy


class AfterAStop(RecoverCase):

    def test_both_verbs_after_each_stop(self):
        for row in ROWS:
            with self.subTest(row.label):
                self.recover_row(row)

    def recover_row(self, row: Row):
        menus, files, order = self.menu_directory(row.directory, row.names)
        # As an operator takes it before the run: the whole directory.
        backup = self.copy_of(menus, "[backup]")
        clean = self.clean_run(row.directory + " clean", files)
        row.stop(self, menus, order)
        stopped = snapshot(menus)
        self.assertNotEqual(stopped, files)
        plan = self.preview(menus)["recovery"]
        for verb, expected in (("--continue", clean), ("--abort", files)):
            for given in (True, False):
                with self.subTest(verb=verb, backup=given):
                    target = self.copy_of(menus, verb[2:] + (
                        " with the backup" if given else ""))
                    result = self.recover(verb, *(
                        ["--backup", self.typed(backup)] if given else []),
                        self.typed(target))
                    refusal = b"" if given else self.refusal(plan, verb,
                                                             stopped, clean)
                    if refusal:
                        self.assertEqual((result.returncode, result.stdout),
                                         (1, refusal))
                        self.assertEqual(snapshot(target), stopped)
                        continue
                    self.assertEqual(result.returncode, 0, result.stdout)
                    self.assertEqual(snapshot(target), expected)
                    self.assert_steps(result.stdout, verb, order, files,
                                      stopped, clean)
                    again = self.recover(verb, self.typed(target))
                    self.assertEqual((again.returncode, again.stdout),
                                     (0, lines(NOTHING_TO_DO[verb])))

    def refusal(self, plan, verb, stopped, clean) -> bytes:
        """What a recovery without the backup prints where it refuses: each
        file the preview's plan is not sure of, and each menu whose legacy
        bytes only the backup holds where the verb needs them; empty where
        it goes ahead."""
        refused = [b"Not sure of " + shown(unsure["name"]) + b": "
                   + shown(unsure["reason"])
                   for unsure in plan["uncertain"]]
        refused += [b"Only the backup holds the legacy menu of " + shown(name)
                    for name in plan["needs_backup"]
                    if verb == "--abort" or stopped.get(name) != clean[name]]
        return lines(*refused, NEEDS_BACKUP) if refused else b""

    def assert_steps(self, stdout, verb, order, files, stopped, clean):
        """The lines of a recovery that ends well: each legacy menu put back
        from its copy or written anew from the backup, then for --continue
        every menu not converted yet converted in the run's order, and for
        --abort each copy left over deleted."""
        restored, converted, deleted = [], [], []
        copies = {name for name in stopped if name.endswith(".oldmnu")}
        for name in order:
            if verb == "--continue" and stopped.get(name) == clean[name]:
                continue
            if stopped.get(name) != files[name]:
                copy = copy_name(name)
                if copy in copies and stopped[copy] == files[name]:
                    copies.remove(copy)
                    restored.append(b"Putting back: " + shown(name) +
                                    b" from " + shown(copy))
                else:
                    restored.append(b"Writing from the backup: " +
                                    shown(name))
            if verb == "--continue":
                converted.append(b"Converting: " + shown(name))
        if verb == "--abort":
            deleted = [b"Deleting: " + shown(copy) for copy in sorted(copies)]
        printed = stdout.split(b"\r\n")
        self.assertEqual(printed[-2:], [DONE[verb], b""], stdout)
        steps = printed[:-2]
        self.assertCountEqual(steps[:len(restored)], restored, stdout)
        rest = steps[len(restored):]
        self.assertEqual(rest if converted else sorted(rest),
                         converted + deleted, stdout)


class TheDirectoryLock(RecoverCase):
    """While a conversion or another recovery holds the menu directory,
    both verbs refuse with status 2 and change nothing; a recovery killed
    while it holds it leaves what a second one finishes."""

    def assert_refused_while_held(self, menus):
        before = snapshot(menus)
        # The lock is the directory's, however its path is spelled.
        relative = os.path.relpath(menus, self.root)
        for spelling in (self.typed(menus), relative + "/",
                         "Z:" + menus.replace("/", "\\") + "\\"):
            for verb in ("--continue", "--abort"):
                result = self.recover(verb, spelling)
                self.assertEqual((result.returncode, result.stdout),
                                 (2, lines(RUNNING)), (verb, spelling))
        self.assertEqual(snapshot(menus), before)

    def test_a_conversion_holds_the_directory(self):
        holders = {
            "a conversion waiting to print": lambda menus: self.start_blocked(
                command_line(menus), menus),
            # Through a short link: lock_directory.exe takes an ANSI path.
            # The lock is the directory's, whatever path leads to it.
            "lock_directory.exe": lambda menus: self.enterContext(
                TRAITS.hold_directory_lock(self.short_link(menus))),
        }
        for index, (label, hold) in enumerate(holders.items()):
            with self.subTest(label):
                menus, _, _ = self.menu_directory(
                    os.path.join(LONG_DIRECTORY, "locked%d" % index), EIGHT)
                hold(menus)
                self.assert_refused_while_held(menus)

    def test_a_recovery_killed_while_it_holds_the_directory(self):
        # The run stops at the last of eight menus. Each recovery then waits
        # to print: --abort before its sixth put-back (each line is 46
        # bytes), --continue before its clean-up.
        for verb in ("--abort", "--continue"):
            with self.subTest(verb):
                directory = os.path.join(LONG_DIRECTORY, verb[2:])
                menus, files, order = self.menu_directory(directory, EIGHT)
                backup = self.copy_of(menus, "[backup]")
                clean = self.clean_run(directory + " clean", files)
                held(7, "r", 1)(self, menus, order)
                first = self.start_blocked(
                    LAUNCHER + [RECOVER, verb, "--backup", self.typed(backup),
                                self.typed(menus)], self.root)
                self.assert_refused_while_held(menus)
                first.kill()
                # Cut short, it leaves what the preview tells.
                self.assertNotIn(snapshot(menus), (files, clean))
                self.assertLessEqual(
                    {entry["state"] for entry in self.preview(menus)["files"]},
                    {"legacy", "converted"})
                result = self.recover(verb, "--backup", self.typed(backup),
                                      self.typed(menus))
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(result.stdout.split(b"\r\n")[-2:],
                                 [DONE[verb], b""])
                self.assertEqual(snapshot(menus),
                                 files if verb == "--abort" else clean)


class AMenuStillHeld(RecoverCase):
    """The run stopped at a menu another program holds, and the holder
    still holds its legacy copy when --continue starts: sharing nothing,
    it keeps the recovery from reading the copy (status 1, nothing
    changed); sharing reading, the put-back cannot move it; sharing
    deleting too, the put-back moves it and the conversion cannot open it
    (217, the converter's failure report). Once the holder lets go, a
    second recovery finishes."""

    def test_the_holder_lets_go_before_a_second_recovery(self):
        rows = [("none", 1, None), ("r", 217, 0), ("rd", 217, 1)]
        for share, status, steps_done in rows:
            with self.subTest(share=share):
                directory = "still-" + share
                menus, files, order = self.menu_directory(directory, THREE)
                backup = self.copy_of(menus, "[backup]")
                clean = self.clean_run(directory + " clean", files)
                held(1, "rd", 217)(self, menus, order)
                name, copy = order[1], copy_name(order[1])
                arguments = ["--continue", "--backup", self.typed(backup),
                             self.typed(menus)]
                with self.holding(menus, copy, share):
                    stopped = snapshot(menus)
                    result = self.recover(*arguments)
                    if status == 1:
                        self.assertEqual(result.stdout, lines(
                            b"Not sure of " + shown(copy) + b": it cannot "
                            b"be read (another program holds it open)",
                            b"Nothing was changed"))
                        self.assertEqual(snapshot(menus), stopped)
                    else:
                        taken = lines(b"Putting back: " + shown(name) +
                                      b" from " + shown(copy))
                        if steps_done:
                            taken += lines(b"Converting: " + shown(name))
                        self.assertIsNotNone(re.fullmatch(
                            re.escape(taken) + failure_report(
                                b"EInOutError : Access denied") +
                            re.escape(lines(
                                b"Stopped after %d of 4 steps: mend what the "
                                b"lines above name, then run "
                                b"menuconvert-recover again" % steps_done,
                                *[b"Left to do: " + step for step in [
                                    b"put back " + shown(name) + b" from " +
                                    shown(copy),
                                    b"convert " + shown(name),
                                    b"convert " + shown(order[2]),
                                    b"delete the legacy copies"][steps_done:]
                                  ])),
                            result.stdout), result.stdout)
                    self.assertEqual(result.returncode, status)
                result = self.recover(*arguments)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(snapshot(menus), clean)


class AFileChangedMeanwhile(RecoverCase):

    def test_a_copy_changed_before_its_step_stops_the_recovery(self):
        # --abort waits to print its sixth put-back of seven; meanwhile the
        # seventh's copy changes. The look at that step, once its line is
        # out, stops it.
        menus, files, order = self.menu_directory("changed", EIGHT)
        backup = self.copy_of(menus, "[backup]")
        held(7, "r", 1)(self, menus, order)
        recovery = self.start_blocked(
            LAUNCHER + [RECOVER, "--abort", "--backup", self.typed(backup),
                        self.typed(menus)], self.root)
        changed = os.path.join(menus, copy_name(order[6]))
        with open(changed, "rb") as handle:
            copy = handle.read()
        with open(changed, "ab") as handle:
            handle.write(b"an edit\r\n")
        status, printed = recovery.let_go()
        # Each step looks at its files once its line is out.
        self.assertEqual((status, printed), (217, lines(*[
            b"Putting back: " + shown(name) + b" from " +
            shown(copy_name(name)) for name in order[:7]],
            b"Changed since it was read: " + shown(copy_name(order[6])),
            b"Stopped after 6 of 7 steps: mend what the lines above name, "
            b"then run menuconvert-recover again",
            b"Left to do: put back " + shown(order[6]) + b" from " +
            shown(copy_name(order[6])))))
        with open(changed, "wb") as handle:
            handle.write(copy)
        result = self.recover("--abort", "--backup", self.typed(backup),
                              self.typed(menus))
        self.assertEqual((result.returncode, result.stdout), (0, lines(
            b"Putting back: " + shown(order[6]) + b" from " +
            shown(copy_name(order[6])), DONE["--abort"])))
        self.assertEqual(snapshot(menus), files)


class TheCommandLine(RecoverCase):

    def test_version_and_a_line_it_cannot_follow(self):
        version = self.recover("--version")
        self.assertEqual((version.returncode, version.stdout), (
            0, lines(b"menuconvert-recover " + VERSION.encode())))
        for arguments in ([], ["--abort", "--continue", "."],
                          ["--continue", "no such folder"]):
            with self.subTest(arguments=arguments):
                refused = self.recover(*arguments)
                self.assertEqual((refused.returncode, refused.stdout),
                                 (3, b""))
                self.assertIn(b"\r\nTry menuconvert-recover --help\r\n",
                              refused.stderr)


if __name__ == "__main__":
    unittest.main()
