"""Runs the built converter as a real process and looks at what it leaves.

The executable is told by the environment, so that the very same cases run
the native build and the Windows build under Wine:

  MENUCONVERT_EXE       the converter; copied into each case's own directory
  MENUCONVERT_LAUNCHER  optional command prefix, e.g. "wine" (empty: native)
  MENUCONVERT_PLATFORM  "posix" (the default) or "windows"
  MENUCONVERT_LOCK_HOLDER  windows only: hold_file.exe of tests/windows, run
                        by the launcher to hold a file as another program
  MENUCONVERT_LOCK_DIRECTORY  windows only: lock_directory.exe of
                        tests/windows, run by the launcher to hold a menu
                        directory's lock as another run would

Every way in which the two platforms rightly differ is written down once, in
PLATFORM_TRAITS below; a case that a platform cannot stage says why there.
"""

import contextlib
import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass
from typing import Callable, Dict, Optional

from menutest import START_UP_LINES, VERSION, copy_program  # noqa: F401
import menutest

RUN_TIMEOUT_SECONDS = 60
BLOCK_SIZE = 256  # the converter hands a menu file over in blocks of this size


# ---------------------------------------------------------------------------
# Expected differences between the platforms, in one place.


def _flock_holder(path: str):
    """Opens `path` and holds an exclusive lock on it, as another process
    that has the file open would."""
    handle = open(path, "rb")
    fcntl.flock(handle.fileno(), fcntl.LOCK_EX | fcntl.LOCK_NB)
    return handle


@contextlib.contextmanager
def _windows_holder(path: str, share: str = "none"):
    """Holds `path` open for reading from a Windows program run by the same
    launcher, sharing what `share` says (hold_file.exe's letters r, w, d, or
    "none"), so that Wine keeps the converter out of it; the hold ends when
    the holder's standard input is closed."""
    holder = subprocess.Popen(
        LAUNCHER + [os.path.abspath(os.environ["MENUCONVERT_LOCK_HOLDER"]),
                    os.path.basename(path), share],
        cwd=os.path.dirname(path), stdin=subprocess.PIPE,
        stdout=subprocess.PIPE)
    try:
        answer = holder.stdout.readline()
        if answer.strip() != b"held":
            raise AssertionError(f"hold_file.exe could not hold {path}: "
                                 f"{answer!r}")
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=RUN_TIMEOUT_SECONDS)
        holder.stdout.close()


@contextlib.contextmanager
def _flock_directory(directory: str):
    """Holds the lock a run takes on `directory`: a flock of the directory
    itself."""
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield
    finally:
        os.close(descriptor)


@contextlib.contextmanager
def _windows_directory_locker(directory: str):
    """Holds the lock a run takes on `directory` from lock_directory.exe,
    which takes it through the same Windows layer under the same launcher;
    the lock ends when the holder's standard input is closed."""
    holder = subprocess.Popen(
        LAUNCHER + [os.path.abspath(os.environ["MENUCONVERT_LOCK_DIRECTORY"]),
                    os.path.abspath(directory)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        answer = holder.stdout.readline()
        if answer.strip() != b"0":
            raise AssertionError(f"lock_directory.exe could not lock "
                                 f"{directory}: {answer!r}")
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=RUN_TIMEOUT_SECONDS)
        holder.stdout.close()


def _hide_by_dot_name(directory: str, name: str) -> str:
    return "." + name


def _hide_by_attribute(directory: str, name: str) -> str:
    # Wine keeps the DOS attributes of a file in this extended attribute.
    os.setxattr(os.path.join(directory, name), "user.DOSATTRIB", b"0x2")
    return name


def _has_ordinary_mode(path: str) -> bool:
    return (os.stat(path).st_mode & stat.S_IWUSR) != 0


def _has_ordinary_attributes(path: str) -> bool:
    if not _has_ordinary_mode(path):
        return False
    try:
        value = os.getxattr(path, "user.DOSATTRIB")
    except OSError:
        return True  # no attribute record: an ordinary file
    return (int(value.split(b"\0")[0], 16) & 0x7) == 0


@dataclass(frozen=True)
class PlatformTraits:
    # Which step a menu file held by another process makes fail: "open" (the
    # lock travels with the file to its legacy copy, whose open is refused)
    # or "rename" (a file in use cannot be moved aside).
    locked_legacy_file_fails_at: str
    # How this test process holds a file the way another process would;
    # None with the reason when it cannot.
    hold_lock: Optional[Callable]
    hold_lock_missing: str
    # How this test process holds a menu directory's lock the way another
    # run would.
    hold_directory_lock: Callable
    # Makes the named file hidden and returns the name it then has.
    make_hidden: Callable[[str, str], str]
    # True when a freshly created file carries no read-only or hidden mark.
    is_ordinary_file: Callable[[str], bool]
    # Faults staged from outside the program: each is either available or
    # says why it is not.
    file_size_limit_missing: str = ""
    full_device_missing: str = ""
    pause_after_rename_missing: str = ""
    read_only_mount_missing: str = ""
    # Which step stops the walk at a named pipe, a socket or a link to a
    # device named like a menu: "open" (the entry is refused as no file once
    # it is under its legacy copy name) or "rename" (the system will not
    # move it aside).
    special_entry_fails_at: str = "open"
    # The run safety cases (run_safety_test.py), each available or not.
    unknown_program_path_missing: str = ""
    directory_lock_missing: str = ""
    special_entries_missing: str = ""
    other_user_missing: str = ""
    dangling_link_missing: str = ""
    owner_and_mode_missing: str = ""
    console_names_missing: str = ""
    flush_trace_missing: str = ""
    device_open_trace_missing: str = ""
    # The program itself writes nothing to standard error; a launcher may.
    standard_error_is_ours: bool = True


PLATFORM_TRAITS: Dict[str, PlatformTraits] = {
    "posix": PlatformTraits(
        locked_legacy_file_fails_at="open",
        hold_lock=_flock_holder,
        hold_lock_missing="",
        hold_directory_lock=_flock_directory,
        make_hidden=_hide_by_dot_name,
        is_ordinary_file=_has_ordinary_mode,
    ),
    "windows": PlatformTraits(
        locked_legacy_file_fails_at="rename",
        # Wine keeps out only Windows programs, so the lock is held by one.
        hold_lock=_windows_holder,
        hold_lock_missing="" if os.environ.get("MENUCONVERT_LOCK_HOLDER") else (
            "Wine keeps out only Windows programs; set MENUCONVERT_LOCK_HOLDER "
            "to hold_file.exe of the Windows suite"),
        # The lock is a named mutex of the Windows layer, so a Windows
        # program takes it.
        hold_directory_lock=_windows_directory_locker,
        make_hidden=_hide_by_attribute,
        is_ordinary_file=_has_ordinary_attributes,
        # A file size limit binds the Wine process that writes the file. The
        # wineserver must not inherit it: the disk-full case makes its
        # unlimited reference run first, which starts the wineserver if the
        # launcher has not.
        pause_after_rename_missing=(
            "the pause is a delay strace puts on the converter's own rename "
            "call, which under Wine the wineserver makes"),
        read_only_mount_missing=(
            "the wineserver, outside the converter's mount namespace, does "
            "its file work and sees the directory writable"),
        unknown_program_path_missing=(
            "Wine itself does not start without /proc (it cannot load "
            "ntdll.so) nor opens a program in a directory too deep to name "
            "(c0000135), and once it runs, GetModuleFileNameW answers from "
            "Wine's loader, which knows the path it started the program by"),
        directory_lock_missing="" if os.environ.get(
            "MENUCONVERT_LOCK_DIRECTORY") else (
            "the lock is a Windows named mutex; set "
            "MENUCONVERT_LOCK_DIRECTORY to lock_directory.exe of the Windows "
            "suite"),
        # Wine lists a named pipe, a socket and a link to a device, but gives
        # them no attributes and refuses to move them (errors 87 and 433), so
        # the walk stops at the rename with the entry untouched, at once.
        special_entry_fails_at="rename",
        other_user_missing=(
            "a Wine prefix serves only the user who made it, so the converter "
            "cannot run as another user"),
        dangling_link_missing=(
            "Wine does not list a symbolic link that leads nowhere, so the "
            "run never meets one"),
        owner_and_mode_missing=(
            "Windows files carry no POSIX owner or mode for the converter"),
        console_names_missing=(
            "a Windows name holds no control character: Wine lists a name "
            "with ESC or a line feed but refuses to move it aside, and on a "
            "terminal Wine's console adds cursor sequences of its own around "
            "every line"),
        flush_trace_missing=(
            "under Wine the converter's process makes the flush (an fsync of "
            "each converted file) but the wineserver, a process started "
            "before the run, makes the deletes, so one trace cannot order "
            "them"),
        device_open_trace_missing=(
            "Wine refuses to move a link to a device aside, so the run stops "
            "at the rename and never comes to open it"),
        standard_error_is_ours=False,
    ),
}

PLATFORM = os.environ.get("MENUCONVERT_PLATFORM", "posix")
TRAITS = PLATFORM_TRAITS[PLATFORM]


# ---------------------------------------------------------------------------
# Expected output.


def converting_line(name: bytes) -> bytes:
    return b"Converting: " + name + b"\r\n"


def rename_failure_line(name: bytes) -> bytes:
    return b"Unable to rename menu file: " + name + b"\r\n"


def failure_report(description: bytes) -> bytes:
    """A pattern for the report of the failure stop: the code addresses are
    those of this build, so they are matched by form; the first location
    line names the same place as the first line."""
    return (rb"An unhandled exception occurred at \$(?P<place>[0-9A-F]{8}) :\r\n"
            + re.escape(description) +
            rb"\r\n  \$(?P=place)\r\n(?:  \$[0-9A-F]{8}\r\n)*\r\n")


def output_pattern(lines: bytes, report: Optional[bytes] = None) -> bytes:
    """Exact bytes of the start-up lines and `lines`, then the report."""
    return re.escape(START_UP_LINES + lines) + (report or b"")


# ---------------------------------------------------------------------------
# Directories and runs.


def snapshot(directory: str) -> dict:
    """Every entry under `directory` but the converter itself."""
    return menutest.snapshot(directory, leave_out=(EXECUTABLE_NAME,))


EXECUTABLE = os.environ.get("MENUCONVERT_EXE", "")
EXECUTABLE_NAME = os.path.basename(EXECUTABLE)
LAUNCHER = menutest.LAUNCHER


def files_now(directory: str) -> dict:
    """The bytes of every file of the directory (but the converter), read
    while a converter may be running there: a file it moves away after the
    listing is left out, as a listing a moment later would leave it."""
    state = {}
    for name in os.listdir(directory):
        if name == EXECUTABLE_NAME:
            continue
        try:
            with open(os.path.join(directory, name), "rb") as handle:
                state[name] = handle.read()
        except (FileNotFoundError, IsADirectoryError):
            pass
    return state


@dataclass
class Result:
    status: int
    stdout: Optional[bytes]
    stderr: bytes


def command_line(menu_directory: str, arguments=()) -> list:
    return LAUNCHER + [os.path.join(menu_directory, EXECUTABLE_NAME),
                       *arguments]


def file_size_limit(limit: int) -> Callable[[], None]:
    """Runs in the child before the converter starts: writes past `limit`
    bytes then fail with EFBIG instead of killing the process."""
    def apply():
        import resource
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


class ConverterCase(unittest.TestCase):
    """A fresh directory per case, holding a copy of the converter."""

    def setUp(self):
        if not EXECUTABLE or not os.path.isfile(EXECUTABLE):
            self.fail("MENUCONVERT_EXE must name the built converter, "
                      f"not {EXECUTABLE!r}")
        self.root = tempfile.mkdtemp(prefix="menuconvert-e2e-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.menus = self.make_menu_directory("menus")

    def make_menu_directory(self, name: str) -> str:
        directory = os.path.join(self.root, name)
        os.makedirs(directory)
        copy_program(EXECUTABLE, directory)
        return directory

    def write_files(self, directory: str, files: dict):
        for name, content in files.items():
            with open(os.path.join(directory, name), "wb") as handle:
                handle.write(content)

    def need(self, missing_reason: str):
        """Skips, printing why, a case this platform cannot stage."""
        if missing_reason:
            self.skipTest(f"{PLATFORM}: {missing_reason}")

    def preview_program(self) -> str:
        """The menuconvert-check that MENUCONVERT_CHECK_EXE names; a case
        that needs it skips without it."""
        check = os.environ.get("MENUCONVERT_CHECK_EXE", "")
        if not check:
            self.skipTest("MENUCONVERT_CHECK_EXE names no menuconvert-check")
        return check

    def run_converter(self, directory=None, arguments=(), cwd=None,
                      stdout=subprocess.PIPE, preexec_fn=None,
                      prefix=(), timeout=RUN_TIMEOUT_SECONDS) -> Result:
        directory = directory or self.menus
        completed = subprocess.run(
            list(prefix) + command_line(directory, arguments),
            cwd=cwd or directory, stdin=subprocess.DEVNULL, stdout=stdout,
            stderr=subprocess.PIPE, preexec_fn=preexec_fn, timeout=timeout)
        return Result(completed.returncode, completed.stdout, completed.stderr)

    def assert_run(self, result: Result, status: int,
                   pattern: Optional[bytes] = None):
        """Exit status, standard output and standard error of one run."""
        if TRAITS.standard_error_is_ours:
            self.assertEqual(result.stderr, b"", "nothing goes to stderr")
        if pattern is not None:
            self.assertIsNotNone(
                re.fullmatch(pattern, result.stdout, re.DOTALL),
                f"standard output {result.stdout!r}\ndoes not match "
                f"{pattern!r}")
        self.assertEqual(result.status, status, result.stdout)

    def announced_order(self, stdout: bytes, names) -> list:
        """The menu file names in the order the output announces them, which
        is the listing order of the system; checks each one appears once."""
        announced = re.findall(rb"^Converting: ([^\r\n]*)\r$", stdout,
                               re.MULTILINE)
        self.assertCountEqual(announced, names)
        return announced

    def strace_prefix(self, *options: str) -> tuple:
        """A command prefix that runs the rest under strace with `options`;
        skips, printing why, where strace is missing or refused. A leak
        check cannot run under a tracer, so a sanitized build runs without
        it."""
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace (apt-get install strace)")
        trial = subprocess.run([strace, "-qq", "-o", os.devnull, "true"],
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=60)
        if trial.returncode != 0:
            self.skipTest("this machine refuses strace: "
                          + trial.stdout.decode(errors="replace").strip())
        sanitizer_options = ":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        return ("env", "ASAN_OPTIONS=" + sanitizer_options, strace,
                *options)

    def held_call_prefix(self, call: str, microseconds: int,
                         when: Optional[int] = None) -> tuple:
        """A command prefix under which each `call` of the run (only its
        `when`-th, where given) returns `microseconds` late, so that a case
        can act in that pause; skips as strace_prefix does."""
        inject = "inject=%s:delay_exit=%d" % (call, microseconds)
        if when is not None:
            inject += ":when=%d" % when
        return self.strace_prefix("-f", "-qq", "-o", os.devnull,
                                  "-e", "trace=" + call, "-e", inject)

    def wait_for(self, condition: Callable[[], bool], process, what: str):
        deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
        while not condition():
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                self.fail(f"the converter ended or hung before {what}")
            time.sleep(0.001)
