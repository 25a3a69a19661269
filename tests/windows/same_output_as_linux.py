#!/usr/bin/env python3
"""Converts the sample legacy menus with the Linux and the Windows executable
and fails unless both leave exactly the same bytes behind.

Usage: same_output_as_linux.py LINUX_EXE WINDOWS_EXE WINE EXAMPLES_DIR

Each sample is converted alone, so that the whole console output can be
compared too; then all of them together, comparing the files they leave
(the two systems list a directory in different orders, so the order of the
"Converting: " lines of a run over several files is theirs to choose).
"""
import os
import pathlib
import shutil
import sys
import tempfile

from menutest import run_copy, snapshot


def convert(executable, launcher, menus):
    """Runs a copy of `executable` in a fresh directory holding `menus`.
    Returns the exit status, the standard output and every file left beside
    the executable, by name."""
    with tempfile.TemporaryDirectory(prefix="menuconvert-") as directory:
        directory = pathlib.Path(directory)
        for menu in menus:
            shutil.copyfile(menu, directory / menu.name)
        run = run_copy(str(executable), str(directory), launcher, timeout=120)
        return run.returncode, run.stdout, snapshot(str(directory))


def differences(label, linux, windows, with_console_output):
    """The ways in which two runs differ, as lines for the failure message."""
    found = []
    compared = [("exit status", linux[0], windows[0])]
    if with_console_output:
        compared.append(("console output", linux[1], windows[1]))
    for name, left, right in compared:
        if left != right:
            found.append(f"{label}: {name}\n  Linux:   {left!r}\n"
                         f"  Windows: {right!r}")
    for name in sorted(set(linux[2]) | set(windows[2])):
        left, right = linux[2].get(name), windows[2].get(name)
        if left != right:
            found.append(f"{label}: file {name}\n  Linux:   {left!r}\n"
                         f"  Windows: {right!r}")
    return found


def main():
    linux_exe, windows_exe, wine, examples = sys.argv[1:5]
    linux_exe = pathlib.Path(linux_exe)
    windows_exe = pathlib.Path(windows_exe)
    samples = sorted(pathlib.Path(examples).glob("*.mnu"))
    if not samples:
        print(f"no sample menus in {examples}")
        return 1
    failures = []
    runs = [(sample.name, [sample], True) for sample in samples]
    runs.append(("all samples together", samples, False))
    for label, menus, with_console_output in runs:
        linux = convert(linux_exe, [], menus)
        windows = convert(windows_exe, [wine], menus)
        if linux[0] != 0:
            failures.append(f"{label}: the Linux build ended with {linux[0]}")
        failures += differences(label, linux, windows, with_console_output)
    for failure in failures:
        print(failure)
    print(f"{len(runs)} runs, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    os.environ.setdefault("WINEDEBUG", "-all")
    sys.exit(main())
