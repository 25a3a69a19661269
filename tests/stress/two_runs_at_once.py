#!/usr/bin/env python3
"""Two converters started on one menu directory a few milliseconds apart.

One directory of legacy menus is converted once alone, which gives the bytes
every menu must end with. Then, repetition by repetition, a fresh copy of it
gets two converters, the second started a few milliseconds after the first.
Afterwards exactly one of them has converted (status 0, one "Converting: "
line per menu), the other has stopped without touching anything (status 1,
"Another conversion is running in this menu directory"), and every menu is
converted exactly once: the directory holds the same bytes as after the run
alone, and no legacy copy.

  two_runs_at_once.py --converter build/menuconvert [--menus 2000]
                      [--repetitions 20]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from menus import MAIN_MENU, many_keys_menu
from menutest import START_UP_LINES, copy_program, snapshot
ANOTHER_RUN = b"Another conversion is running in this menu directory\r\n"
RUN_TIMEOUT_SECONDS = 120


def contents(directory, executable_name):
    return snapshot(directory, leave_out=(executable_name,))


def fresh_copy(source, target, converter):
    shutil.copytree(source, target)
    return copy_program(converter, target)


def start(executable):
    return subprocess.Popen([executable], cwd=os.path.dirname(executable),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--converter", required=True)
    parser.add_argument("--menus", type=int, default=2000)
    parser.add_argument("--repetitions", type=int, default=20)
    args = parser.parse_args()
    converter = os.path.abspath(args.converter)
    executable_name = os.path.basename(converter)
    scratch = tempfile.mkdtemp(prefix="menuconvert-stress-")
    failures = []
    try:
        source = os.path.join(scratch, "legacy")
        os.mkdir(source)
        names = ["menu%04d.mnu" % n for n in range(args.menus)]
        for n, name in enumerate(names):
            with open(os.path.join(source, name), "wb") as handle:
                handle.write(MAIN_MENU if n % 2 else many_keys_menu(n % 7))

        alone = start(fresh_copy(source, os.path.join(scratch, "alone"),
                                 converter))
        stdout, stderr = alone.communicate(timeout=RUN_TIMEOUT_SECONDS)
        if alone.returncode != 0 or stderr:
            sys.exit(f"the run alone ended with {alone.returncode}: {stderr!r}")
        converted = contents(os.path.join(scratch, "alone"), executable_name)
        if sorted(converted) != names:
            sys.exit("the run alone left other names than the menus")

        started = time.monotonic()
        for repetition in range(args.repetitions):
            work = os.path.join(scratch, "run%02d" % repetition)
            executable = fresh_copy(source, work, converter)
            gap = 0.001 * (1 + repetition % 5)
            first = start(executable)
            time.sleep(gap)
            second = start(executable)
            outcomes = []
            for process in (first, second):
                stdout, stderr = process.communicate(
                    timeout=RUN_TIMEOUT_SECONDS)
                outcomes.append((process.returncode, stdout, stderr))
            problems = check(outcomes, names, contents(work, executable_name),
                             converted)
            verdict = "; ".join(problems) if problems else "one run converted"
            print(f"repetition {repetition + 1}, second run "
                  f"{gap * 1000:.0f} ms later: {verdict}", flush=True)
            if problems:
                failures.append(repetition + 1)
            else:
                shutil.rmtree(work)
        print(f"{args.repetitions} repetitions of two runs on {args.menus} "
              f"menus in {time.monotonic() - started:.1f} s")
    finally:
        if not failures:
            shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        sys.exit(f"failed in repetitions {failures}; directories kept in "
                 f"{scratch}")


def check(outcomes, names, after, converted):
    """What went wrong in one repetition, or nothing."""
    problems = []
    statuses = sorted(status for status, _, _ in outcomes)
    if statuses != [0, 1]:
        problems.append(f"statuses {[s for s, _, _ in outcomes]}, not 0 and 1")
    for status, stdout, stderr in outcomes:
        if stderr:
            problems.append(f"standard error {stderr[:200]!r}")
        if status == 1 and stdout != START_UP_LINES + ANOTHER_RUN:
            problems.append(f"the stopped run printed {stdout[:300]!r}")
        if status == 0:
            expected = sorted(b"Converting: " + name.encode() + b"\r\n"
                              for name in names)
            lines = stdout[len(START_UP_LINES):].splitlines(keepends=True)
            if (not stdout.startswith(START_UP_LINES)
                    or sorted(lines) != expected):
                problems.append("the converting run did not announce each "
                                "menu once")
    if after != converted:
        lost = [n for n in names if n not in after]
        extra = sorted(set(after) - set(names))
        differing = [n for n in names if n in after and after[n] != converted[n]]
        problems.append(f"menus lost {lost[:5]}, extra entries {extra[:5]}, "
                        f"menus not converted exactly once {differing[:5]}")
    return problems


if __name__ == "__main__":
    main()
