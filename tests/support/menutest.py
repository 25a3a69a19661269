"""What every Python suite of the converter shares: the version the build
gives the programs, the lines every run starts with, the command prefix the
programs run behind, what a directory holds, a copy of a program run in a
menu directory of its own, and a child process dropping root for another
user.

  MENUCONVERT_VERSION   the project's version, set by the CMake test
                        definitions
  MENUCONVERT_LAUNCHER  optional command prefix, such as Wine's loader
                        (empty: the programs run natively)
"""

import os
import re
import shlex
import shutil
import stat
import subprocess

_TOP_LISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                          "..", "CMakeLists.txt")


def _project_version() -> str:
    """The version the build gives the programs: MENUCONVERT_VERSION, as
    ctest sets it, or else the project() line of the top-level
    CMakeLists.txt, for runs by hand."""
    if os.environ.get("MENUCONVERT_VERSION"):
        return os.environ["MENUCONVERT_VERSION"]
    with open(_TOP_LISTS, encoding="utf-8") as lists:
        found = re.search(r"^project\(menuconvert VERSION ([0-9.]+)",
                          lists.read(), re.MULTILINE)
    if not found:
        raise RuntimeError(f"no project version in {_TOP_LISTS}")
    return found.group(1)


VERSION = _project_version()
LAUNCHER = shlex.split(os.environ.get("MENUCONVERT_LAUNCHER", ""))

START_UP_LINES = (
    b"\r\n"
    b"Tallow BBS Menu File Converter for Tallow BBS v"
    + VERSION.encode("ascii") + b" A15\r\n"
    b"\r\n"
    b"THIS SHOULD ONLY BE EXECUTED ONCE IN YOUR MENUS DIRECTORY!\r\n"
    b"\r\n"
)


def snapshot(directory: str, leave_out=()) -> dict:
    """Every entry under `directory` but the names in `leave_out` by its
    relative path: the bytes of a file, or the kind of anything else, with
    the target of a symbolic link."""
    state = {}
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory)
            if relative in leave_out:
                continue
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                state[relative] = ("link", os.readlink(path))
            elif stat.S_ISDIR(mode):
                state[relative] = "directory"
            elif stat.S_ISFIFO(mode):
                state[relative] = "named pipe"
            elif stat.S_ISSOCK(mode):
                state[relative] = "socket"
            else:
                with open(path, "rb") as handle:
                    state[relative] = handle.read()
    return state


def as_user(uid: int):
    """Runs in the child before it starts: drops root for `uid`, as user
    and as group, with no supplementary groups."""
    def drop():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)
    return drop


def copy_program(executable: str, directory: str) -> str:
    """Puts a copy of `executable` into `directory` under its own name, so
    that the copy takes that directory for its menu directory; returns the
    copy's path."""
    copy = os.path.join(directory, os.path.basename(executable))
    shutil.copy2(executable, copy)
    return copy


def run_copy(executable: str, directory: str, launcher=(), timeout=60):
    """Runs a copy of `executable` in `directory`, with no standard input,
    and removes the copy again; returns the completed process, its output
    and its errors captured."""
    copy = copy_program(executable, directory)
    try:
        return subprocess.run(list(launcher) + [copy], cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=False)
    finally:
        os.unlink(copy)
