"""The run itself, around the conversion: a run that cannot know its
directory, a second run, legacy copies already there, entries that are not
files, a symbolic link that leads nowhere, a menu that may not be read, a
directory that cannot be listed, the owner and mode of converted
files, standard output that cannot be written, names that would drive a
terminal, and what is on stable storage before the clean-up."""

import contextlib
import os
import pty
import re
import shutil
import signal
import socket
import stat
import subprocess
import time
import tty
import unittest
from dataclasses import dataclass, field
from typing import Callable, Optional

from harness import (EXECUTABLE, EXECUTABLE_NAME, START_UP_LINES, TRAITS,
                     ConverterCase, Result, command_line, converting_line,
                     failure_report, output_pattern, rename_failure_line,
                     snapshot)
from menutest import as_user, copy_program
from menus import HEADER_ONLY_CONVERTED, HEADER_ONLY_MENU, MAIN_MENU, \
    MAIN_MENU_CONVERTED, many_keys_menu

UNKNOWN_DIRECTORY = b"Unable to find the directory of this program\r\n"
ANOTHER_RUN = b"Another conversion is running in this menu directory\r\n"
NOTHING_CONVERTED = (b"Nothing was converted: restore or move the files "
                     b"above first.\r\n")
ACCESS_DENIED = failure_report(b"EInOutError : Access denied")
# The user and group a bulletin-board system may run as.
OTHER_ID = 65534
# Longer than any path the kernel gives for the running program.
DEEP_PATH_LENGTH = 4200
LAUNCHER_IN_USE = bool(os.environ.get("MENUCONVERT_LAUNCHER", "").strip())


def found_line(name: bytes) -> bytes:
    return b"Found a legacy copy of an earlier run: " + name + b"\r\n"


def is_sanitized_build() -> bool:
    with open(EXECUTABLE, "rb") as handle:
        return b"__asan_init" in handle.read()


@dataclass
class Staged:
    """How one row runs: extra arguments of the run, and what is held
    around it."""
    run: dict = field(default_factory=dict)
    around: Callable = contextlib.nullcontext


@dataclass
class Row:
    name: str
    missing: str  # why this platform cannot show it, or ""
    files: dict   # legacy menu files and others, by name
    stage: Callable[["RunSafety", str], Staged]
    status: int
    output: bytes  # a pattern, as output_pattern gives it
    after: Optional[dict] = None  # every entry afterwards; None: unchanged
    within_a_second: bool = False


class RunSafety(ConverterCase):

    # -- staging ----------------------------------------------------------

    def stage_nothing(self, menus: str) -> Staged:
        return Staged()

    def stage_without_proc(self, menus: str) -> Staged:
        if is_sanitized_build():
            self.skipTest("a sanitized build needs /proc for itself")
        unshare = shutil.which("unshare")
        if unshare is None:
            self.skipTest("no unshare command to make a mount namespace")
        prefix = (unshare, "--mount", "sh", "-c",
                  'mount -t tmpfs none /proc && exec "$@"', "sh")
        trial = subprocess.run(
            prefix + ("sh", "-c", "! test -e /proc/self"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, timeout=60)
        if trial.returncode != 0:
            self.skipTest("this machine refuses an empty /proc in a mount "
                          "namespace: "
                          + trial.stdout.decode(errors="replace").strip())
        return Staged(run={"prefix": prefix})

    def stage_lock_held(self, menus: str) -> Staged:
        return Staged(around=lambda: TRAITS.hold_directory_lock(menus))

    def stage_oldmnu_directory(self, menus: str) -> Staged:
        os.makedirs(os.path.join(menus, "SAVED.OLDMNU", "inside"))
        return Staged()

    def stage_fifo(self, menus: str) -> Staged:
        os.mkfifo(os.path.join(menus, "zzz.mnu"))
        return Staged()

    def stage_socket(self, menus: str) -> Staged:
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(os.path.join(menus, "sock.mnu"))
        listener.listen(1)
        return Staged()

    def stage_device_link(self, menus: str) -> Staged:
        os.symlink("/dev/zero", os.path.join(menus, "zero.mnu"))
        return Staged()

    def stage_dangling_link(self, menus: str) -> Staged:
        os.symlink("nowhere", os.path.join(menus, "gone.mnu"))
        return Staged()

    def stage_unreadable_file(self, menus: str) -> Staged:
        # Mode 0000 keeps everyone but root from reading the file, which
        # the run still moves aside; root runs the converter as another
        # user, who may write the directory. The mode is put back for the
        # look at the directory afterwards.
        @contextlib.contextmanager
        def unreadable():
            for name in ("secret.mnu", "secret.oldmnu"):
                path = os.path.join(menus, name)
                if os.path.exists(path):
                    os.chmod(path, 0)
            try:
                yield
            finally:
                for name in ("secret.mnu", "secret.oldmnu"):
                    path = os.path.join(menus, name)
                    if os.path.lexists(path):
                        os.chmod(path, 0o644)
        if os.geteuid() != 0:
            return Staged(around=unreadable)
        os.chmod(self.root, 0o755)
        os.chown(menus, OTHER_ID, OTHER_ID)
        return Staged(run={"preexec_fn": as_user(OTHER_ID)}, around=unreadable)

    def stage_unlistable(self, menus: str) -> Staged:
        # Mode 0311 keeps everyone but root from listing the directory; root
        # runs the converter as another user.
        @contextlib.contextmanager
        def unlistable():
            os.chmod(menus, 0o311)
            try:
                yield
            finally:
                os.chmod(menus, 0o755)
        if os.geteuid() != 0:
            return Staged(around=unlistable)
        os.chmod(self.root, 0o755)
        return Staged(run={"preexec_fn": as_user(OTHER_ID)}, around=unlistable)

    def stage_standard_output_closed(self, menus: str) -> Staged:
        return Staged(run={"stdout": None,
                           "preexec_fn": lambda: os.close(1)})

    def stage_standard_output_read_only(self, menus: str) -> Staged:
        log = os.path.join(self.root, "log.txt")
        with open(log, "wb"):
            pass
        handle = open(log, "rb")
        self.addCleanup(handle.close)
        self.addCleanup(lambda: self.assertEqual(os.path.getsize(log), 0))
        return Staged(run={"stdout": handle})

    # -- the table --------------------------------------------------------

    def rows(self):
        converted_main = {"main.mnu": MAIN_MENU_CONVERTED,
                          "main.oldmnu": MAIN_MENU}

        def special_row(name, stage, stem: bytes, kind) -> Row:
            # Refused at once, never waited on; the entry is kept whole.
            menu = stem + b".mnu"
            if TRAITS.special_entry_fails_at == "rename":
                return Row(name, TRAITS.special_entries_missing, {}, stage, 1,
                           output_pattern(converting_line(menu)
                                          + rename_failure_line(menu)),
                           within_a_second=True)
            return Row(name, TRAITS.special_entries_missing, {}, stage, 217,
                       output_pattern(converting_line(menu), ACCESS_DENIED),
                       {(stem + b".oldmnu").decode(): kind},
                       within_a_second=True)

        return [
            Row("no /proc", TRAITS.unknown_program_path_missing,
                {"main.mnu": MAIN_MENU}, RunSafety.stage_without_proc,
                1, output_pattern(UNKNOWN_DIRECTORY)),
            Row("the lock held by another process",
                TRAITS.directory_lock_missing,
                {"main.mnu": MAIN_MENU}, RunSafety.stage_lock_held,
                1, output_pattern(ANOTHER_RUN)),
            Row("a legacy copy left by a stop", "",
                {"main.mnu": MAIN_MENU_CONVERTED, "main.oldmnu": MAIN_MENU,
                 "files.mnu": MAIN_MENU},
                RunSafety.stage_nothing, 1,
                output_pattern(found_line(b"main.oldmnu")
                               + b"Already converted: main.mnu\r\n"
                               + NOTHING_CONVERTED)),
            Row("a directory named like a legacy copy", "",
                {"main.mnu": MAIN_MENU}, RunSafety.stage_oldmnu_directory,
                1, output_pattern(found_line(b"SAVED.OLDMNU")
                                  + NOTHING_CONVERTED)),
            special_row("a named pipe", RunSafety.stage_fifo, b"zzz",
                        "named pipe"),
            special_row("a socket", RunSafety.stage_socket, b"sock",
                        "socket"),
            special_row("a symbolic link to a device",
                        RunSafety.stage_device_link, b"zero",
                        ("link", "/dev/zero")),
            # The open of the legacy copy fails: nothing is left under the
            # menu's own name.
            Row("a symbolic link that leads nowhere",
                TRAITS.dangling_link_missing, {},
                RunSafety.stage_dangling_link, 217,
                output_pattern(converting_line(b"gone.mnu"), failure_report(
                    b"EInOutError : File not found")),
                {"gone.oldmnu": ("link", "nowhere")}),
            Row("a menu file that may not be read",
                TRAITS.other_user_missing if os.geteuid() == 0 else "",
                {"secret.mnu": MAIN_MENU}, RunSafety.stage_unreadable_file,
                1, output_pattern(b"Cannot read secret.mnu: Access denied\r\n"
                                  + NOTHING_CONVERTED)),
            Row("a directory that cannot be listed", TRAITS.other_user_missing,
                {"main.mnu": MAIN_MENU}, RunSafety.stage_unlistable,
                217, output_pattern(b"", ACCESS_DENIED)),
            # The converted file is complete, and its legacy copy is kept:
            # the clean-up never ran.
            Row("standard output closed", "", {"main.mnu": MAIN_MENU},
                RunSafety.stage_standard_output_closed, 217, None,
                converted_main),
            Row("standard output open for reading only", "",
                {"main.mnu": MAIN_MENU},
                RunSafety.stage_standard_output_read_only, 217, None,
                converted_main),
        ]

    def test_each_run_ends_as_promised(self):
        for index, row in enumerate(self.rows()):
            with self.subTest(row.name):
                self.need(row.missing)
                menus = self.make_menu_directory("row%d" % index)
                self.write_files(menus, row.files)
                staged = row.stage(self, menus)
                before = snapshot(menus)
                if row.within_a_second:
                    # A run that blocks fails here, instead of holding the
                    # suite.
                    staged.run["timeout"] = 10
                with staged.around():
                    started = time.monotonic()
                    result = self.run_converter(menus, **staged.run)
                    elapsed = time.monotonic() - started
                self.assert_run(result, row.status, row.output)
                if row.output is None:
                    self.assertIn(result.stdout, (None, b""))
                self.assertEqual(snapshot(menus),
                                 before if row.after is None else row.after)
                if row.within_a_second:
                    self.assertLess(elapsed, 1.0)

    def test_a_link_to_a_device_is_refused_without_being_opened(self):
        # Opening a device can do something of its own: the run tells the
        # link's target by its type and never opens the name at all, before
        # the rename or after it.
        self.need(TRAITS.device_open_trace_missing)
        self.stage_device_link(self.menus)
        trace = os.path.join(self.root, "trace.txt")
        result = self.run_converter(prefix=self.strace_prefix(
            "-f", "-qq", "-o", trace, "-e", "trace=open,openat,openat2"))
        self.assert_run(result, 217, output_pattern(
            converting_line(b"zero.mnu"), ACCESS_DENIED))
        self.assertEqual(snapshot(self.menus),
                         {"zero.oldmnu": ("link", "/dev/zero")})
        with open(trace) as handle:
            opens = [line for line in handle if "zero." in line]
        self.assertEqual(opens, [])

    def test_a_directory_deeper_than_the_kernel_names(self):
        # The kernel gives no path for a program this deep, so the program
        # cannot know its directory. The directory is made and read by
        # descriptors, since no path to it can be opened.
        self.need(TRAITS.unknown_program_path_missing)
        if LAUNCHER_IN_USE:
            self.skipTest("the launcher is started by path, too deep for it")
        if is_sanitized_build():
            self.skipTest("a sanitized build warns on standard error when it "
                          "cannot read its own path")
        component = "d" * 250
        levels = DEEP_PATH_LENGTH // (len(component) + 1) + 1
        descriptors = [os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)]
        self.addCleanup(lambda: [os.close(d) for d in descriptors])
        for _ in range(levels):
            os.mkdir(component, dir_fd=descriptors[-1])
            descriptors.append(os.open(component, os.O_RDONLY | os.O_DIRECTORY,
                                       dir_fd=descriptors[-1]))
        deep = descriptors[-1]
        self.assertGreater(len(self.root) + levels * (len(component) + 1),
                           DEEP_PATH_LENGTH)

        def put(name: str, content: bytes, mode: int = 0o644):
            descriptor = os.open(name, os.O_WRONLY | os.O_CREAT, mode,
                                 dir_fd=deep)
            with os.fdopen(descriptor, "wb") as handle:
                handle.write(content)
        with open(EXECUTABLE, "rb") as handle:
            put(EXECUTABLE_NAME, handle.read(), 0o755)
        put("main.mnu", MAIN_MENU)

        completed = subprocess.run(
            ["./" + EXECUTABLE_NAME], preexec_fn=lambda: os.fchdir(deep),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assert_run(Result(completed.returncode, completed.stdout,
                               completed.stderr),
                        1, output_pattern(UNKNOWN_DIRECTORY))
        left = {}
        for name in os.listdir(deep):
            if name != EXECUTABLE_NAME:
                descriptor = os.open(name, os.O_RDONLY, dir_fd=deep)
                with os.fdopen(descriptor, "rb") as handle:
                    left[name] = handle.read()
        self.assertEqual(left, {"main.mnu": MAIN_MENU})

    def convert_main_menus(self, names, **run):
        """One clean run over menus that each hold MAIN_MENU."""
        result = self.run_converter(**run)
        order = self.announced_order(result.stdout,
                                     [name.encode() for name in names])
        self.assert_run(result, 0, output_pattern(
            b"".join(converting_line(name) for name in order)))
        self.assertEqual(snapshot(self.menus), {
            name: MAIN_MENU_CONVERTED for name in names})

    def test_converted_files_keep_the_owner_and_the_mode_of_their_menu(self):
        # The mode bits are taken whatever the umask, with the owner's read
        # and write bits added; the owner and group where root converts.
        self.need(TRAITS.owner_and_mode_missing)
        legacy_modes = {"main.mnu": 0o640, "read-only.mnu": 0o444,
                        "shared.mnu": 0o664}
        self.write_files(self.menus, {name: MAIN_MENU
                                      for name in legacy_modes})
        is_root = os.geteuid() == 0
        for name, mode in legacy_modes.items():
            path = os.path.join(self.menus, name)
            os.chmod(path, mode)
            if is_root and name == "main.mnu":
                os.chown(path, OTHER_ID, OTHER_ID)
        self.convert_main_menus(legacy_modes,
                                preexec_fn=lambda: os.umask(0o077))
        expected_modes = {"main.mnu": 0o640, "read-only.mnu": 0o644,
                          "shared.mnu": 0o664}
        for name, mode in expected_modes.items():
            status = os.stat(os.path.join(self.menus, name))
            self.assertEqual(stat.S_IMODE(status.st_mode), mode, name)
            owner = (OTHER_ID, OTHER_ID) if is_root and name == "main.mnu" \
                else (os.geteuid(), os.getegid())
            self.assertEqual((status.st_uid, status.st_gid), owner, name)

    def test_a_member_of_the_menus_group_keeps_their_group(self):
        # An operator who is not root may not give a file away, but may give
        # it a group of their own: the menus keep the group a bulletin-board
        # system of that group writes them by.
        self.need(TRAITS.owner_and_mode_missing)
        self.need(TRAITS.other_user_missing)
        if os.geteuid() != 0:
            self.skipTest("only root can stage menus of one user converted "
                          "by another member of their group")
        owner, operator, operator_group, menus_group = (
            OTHER_ID, OTHER_ID - 1, OTHER_ID - 2, OTHER_ID - 3)
        legacy_modes = {"main.mnu": 0o664, "files.mnu": 0o660}
        self.write_files(self.menus, {name: MAIN_MENU
                                      for name in legacy_modes})
        os.chmod(self.root, 0o755)
        os.chown(self.menus, owner, menus_group)
        os.chmod(self.menus, 0o775)
        for name, mode in legacy_modes.items():
            path = os.path.join(self.menus, name)
            os.chown(path, owner, menus_group)
            os.chmod(path, mode)

        def as_group_member():
            os.setgroups([menus_group])
            os.setgid(operator_group)
            os.setuid(operator)
        self.convert_main_menus(legacy_modes, preexec_fn=as_group_member)
        for name, mode in legacy_modes.items():
            status = os.stat(os.path.join(self.menus, name))
            self.assertEqual((stat.S_IMODE(status.st_mode), status.st_uid,
                              status.st_gid),
                             (mode, operator, menus_group), name)

    def test_names_that_would_drive_a_terminal_are_masked_on_it(self):
        # On a terminal every control byte of a name shows as "?"; output to
        # a file keeps the name's bytes.
        self.need(TRAITS.console_names_missing)
        names = {b"\x1b[2J.mnu": b"?[2J.mnu",
                 b"a\nConverting: forged.mnu": b"a?Converting: forged.mnu"}
        for name in names:
            with open(os.path.join(os.fsencode(self.menus), name), "wb") as f:
                f.write(HEADER_ONLY_MENU)
        primary, secondary = pty.openpty()
        self.addCleanup(os.close, primary)
        tty.setraw(secondary)  # the bytes as written, without CR added
        try:
            result = self.run_converter(stdout=secondary)
        finally:
            os.close(secondary)
        shown = b""
        while True:
            try:
                chunk = os.read(primary, 4096)
            except OSError:  # the terminal is closed once all is read
                break
            if not chunk:
                break
            shown += chunk
        order = self.announced_order(shown, list(names.values()))
        self.assert_run(result, 0)
        self.assertEqual(shown, START_UP_LINES + b"".join(
            converting_line(name) for name in order))
        self.assertEqual(snapshot(self.menus), {
            os.fsdecode(name): HEADER_ONLY_CONVERTED for name in names})

        redirected = self.make_menu_directory("redirected")
        for name in names:
            with open(os.path.join(os.fsencode(redirected), name), "wb") as f:
                f.write(HEADER_ONLY_MENU)
        result = self.run_converter(redirected)
        self.assert_run(result, 0)
        self.assertIn(converting_line(b"\x1b[2J.mnu"), result.stdout)
        self.assertIn(converting_line(b"a\nConverting: forged.mnu"),
                      result.stdout)

    def test_menus_are_on_stable_storage_before_a_legacy_copy_is_deleted(self):
        # A trace of the run's system calls: the flush, then the console's
        # lines, then the deletes of the clean-up.
        self.need(TRAITS.flush_trace_missing)
        self.write_files(self.menus, {"main.mnu": MAIN_MENU,
                                      "empty.mnu": HEADER_ONLY_MENU})
        trace = os.path.join(self.root, "trace.txt")
        result = self.run_converter(prefix=self.strace_prefix(
            "-f", "-qq", "-o", trace, "-e",
            "trace=fsync,fdatasync,syncfs,sync,write,unlink,unlinkat"))
        order = self.announced_order(result.stdout,
                                     [b"main.mnu", b"empty.mnu"])
        self.assert_run(result, 0, output_pattern(
            b"".join(converting_line(name) for name in order)))
        with open(trace) as handle:
            calls = [line.split(None, 1)[1] for line in handle
                     if re.match(r"\d+\s+\w+\(", line)]
        flushes = [n for n, call in enumerate(calls)
                   if re.match(r"(fsync|fdatasync|syncfs|sync)\(.*= 0$",
                               call.strip())]
        console = [n for n, call in enumerate(calls)
                   if call.startswith("write(1,")]
        deletes = [n for n, call in enumerate(calls)
                   if re.match(r'unlink(at)?\(.*\.oldmnu".*= 0$',
                               call.strip())]
        self.assertTrue(flushes, calls)
        self.assertEqual(len(deletes), 2, calls)
        self.assertLess(flushes[-1], console[0], calls)
        self.assertLess(console[-1], deletes[0], calls)

    def test_a_menu_whose_legacy_copy_a_later_menu_deletes_is_synced_first(self):
        # Moving the second menu of one copy name aside deletes the first
        # one's legacy copy long before the run's flush: the first one's
        # converted file is synced on its own just before, and no other is.
        self.need(TRAITS.flush_trace_missing)
        names = ["a.mnu", "a.b.mnu", "z.mnu"]
        self.write_files(self.menus, {name: MAIN_MENU for name in names})
        trace = os.path.join(self.root, "trace.txt")
        result = self.run_converter(prefix=self.strace_prefix(
            "-f", "-qq", "-y", "-o", trace, "-e",
            "trace=fsync,fdatasync,unlink,unlinkat"))
        order = self.announced_order(result.stdout,
                                     [name.encode() for name in names])
        self.assert_run(result, 0, output_pattern(
            b"".join(converting_line(name) for name in order)))
        with open(trace) as handle:
            calls = [line.split(None, 1)[1].strip() for line in handle
                     if re.match(r"\d+\s+\w+\(", line)]
        first = next(name for name in order if name.startswith(b"a."))
        synced = [n for n, call in enumerate(calls)
                  if re.match(r"f(data)?sync\(", call)]
        deletes = [n for n, call in enumerate(calls)
                   if re.match(r'unlink(at)?\(.*"a\.oldmnu".*= 0$', call)]
        self.assertEqual(len(synced), 1, calls)
        self.assertTrue(calls[synced[0]].endswith(
            "/" + first.decode() + ">) = 0"), calls)
        self.assertLess(synced[0], deletes[0], calls)
        self.assertEqual(snapshot(self.menus), {
            name: MAIN_MENU_CONVERTED for name in names})

    def test_a_power_cut_in_the_run_leaves_every_menu_somewhere(self):
        # A loop-mounted ext4 that commits its journal every second. The run
        # is killed at its one syncfs, so nothing after it reaches the disk;
        # once the journal has committed, a copy of the image is the disk a
        # power cut leaves. Each menu must be on it, legacy or converted.
        self.need(TRAITS.flush_trace_missing)
        if os.geteuid() != 0:
            self.skipTest("only root can loop-mount a file system")
        if shutil.which("mkfs.ext4") is None:
            self.skipTest("no mkfs.ext4 (apt-get install e2fsprogs)")
        legacy = {"a.mnu": MAIN_MENU, "a.b.mnu": HEADER_ONLY_MENU,
                  "z.mnu": many_keys_menu(30)}
        alone = self.make_menu_directory("alone")
        self.write_files(alone, legacy)
        self.assert_run(self.run_converter(alone), 0)
        converted = {name: snapshot(alone)[name] for name in legacy}

        def run(command):
            return subprocess.run(command, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
        image = os.path.join(self.root, "disk.img")
        with open(image, "wb") as handle:
            handle.truncate(64 << 20)
        if run(["mkfs.ext4", "-q", image]).returncode != 0:
            self.skipTest("mkfs.ext4 cannot make a file system here")
        mounted = os.path.join(self.root, "mounted")
        os.mkdir(mounted)
        refused = run(["mount", "-o", "loop,commit=1", image, mounted])
        if refused.returncode != 0:
            self.skipTest("this machine refuses a loop mount: "
                          + refused.stderr.decode(errors="replace").strip())
        self.addCleanup(run, ["umount", mounted])
        menus = os.path.join(mounted, "menus")
        os.mkdir(menus, 0o755)
        copy_program(EXECUTABLE, menus)
        self.write_files(menus, legacy)
        os.sync()
        killed = self.run_converter(menus, prefix=self.strace_prefix(
            "-f", "-qq", "-o", os.devnull, "-e", "trace=syncfs",
            "-e", "inject=syncfs:signal=KILL:when=1"))
        self.assertEqual(killed.status, -signal.SIGKILL, killed.stdout)
        time.sleep(3)
        after = os.path.join(self.root, "after-cut.img")
        shutil.copyfile(image, after)
        cut = os.path.join(self.root, "cut")
        os.mkdir(cut)
        self.assertEqual(run(["mount", "-o", "loop", after, cut]).returncode,
                         0)
        self.addCleanup(run, ["umount", cut])
        left = snapshot(os.path.join(cut, "menus"))
        for name, bytes_before in legacy.items():
            with self.subTest(menu=name):
                self.assertTrue(left.get(name) == converted[name] or
                                bytes_before in left.values(),
                                {entry: len(held) for entry, held in
                                 left.items()})
        # And menuconvert-recover, given the backup, makes of that disk
        # exactly the directory before the run, or exactly the clean run's.
        recover = os.environ.get("MENUCONVERT_RECOVER_EXE", "")
        self.assertTrue(recover, "MENUCONVERT_RECOVER_EXE must name the "
                        "built menuconvert-recover")
        backup = os.path.join(self.root, "backup")
        os.mkdir(backup)
        self.write_files(backup, legacy)
        for verb, wanted in (("--abort", legacy), ("--continue", converted)):
            with self.subTest(verb=verb):
                each = os.path.join(self.root, "recovered" + verb)
                shutil.copytree(os.path.join(cut, "menus"), each,
                                symlinks=True)
                ran = run([recover, verb, "--backup", backup, each])
                self.assertEqual(ran.returncode, 0, ran.stdout)
                self.assertEqual(
                    {name: held for name, held in snapshot(each).items()
                     if name.endswith((".mnu", ".oldmnu"))}, wanted)


if __name__ == "__main__":
    unittest.main()
