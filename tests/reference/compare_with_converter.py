"""Holds the built converter byte for byte against the reference model.

For each generated legacy menu file, a fresh menu directory holding only the
converter and that file is converted by the real executable, and everything
the run leaves is compared with what the reference foresees: the exit
status, the whole standard output (the failure report's code addresses by
pattern, every other byte exactly), nothing on standard error, the converted
file, and the legacy copy, which must be gone after a normal end and whole
after a stop.

    compare_with_converter.py --converter PATH --seed N --count K --work-dir DIR
    compare_with_converter.py --converter PATH --seed N --case I --work-dir DIR

A failing case is kept in DIR as failure-SEED-CASE.mnu and can be run alone
with --case. MENUCONVERT_LAUNCHER (a command prefix such as Wine's loader)
and MENUCONVERT_PLATFORM=windows hold the Windows build to the same model.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean when run by the tests
import legacy_generator
import menutest
import reference_converter

LAUNCHER = menutest.LAUNCHER
MENU_NAME = "menu.mnu"
LEGACY_COPY_NAME = "menu.oldmnu"
ADDRESS_PLACEHOLDER = re.escape(b"$XXXXXXXX")


def output_pattern(lines):
    """A pattern for the whole standard output: exact bytes, except that each
    code address is any eight upper-case hexadecimal digits and the report's
    single location line stands for one or more of them."""
    parts = []
    for line in lines:
        escaped = re.escape(line + b"\r\n")
        if line == b"  $XXXXXXXX":
            parts.append(b"(?:" + escaped.replace(ADDRESS_PLACEHOLDER, rb"\$[0-9A-F]{8}") + b")+")
        else:
            parts.append(escaped.replace(ADDRESS_PLACEHOLDER, rb"\$[0-9A-F]{8}"))
    return re.compile(b"".join(parts), re.DOTALL)


def first_difference(expected, actual):
    for offset, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            break
    else:
        offset = min(len(expected), len(actual))
    line = expected[:offset].count(b"\n") + 1
    return "first difference at byte %d (line %d): expected %r, got %r" % (
        offset, line, expected[offset:offset + 24], actual[offset:offset + 24])


def run_case(converter, run_dir, legacy):
    """Runs the converter once over a directory holding only `legacy`."""
    with open(os.path.join(run_dir, MENU_NAME), "wb") as menu:
        menu.write(legacy)
    result = subprocess.run(LAUNCHER + [converter], cwd=run_dir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=30, check=False)
    left = {}
    for name in os.listdir(run_dir):
        path = os.path.join(run_dir, name)
        if path == converter:
            continue
        with open(path, "rb") as left_file:
            left[name] = left_file.read()
        os.remove(path)
    return result, left


def check_case(converter, run_dir, legacy):
    """The list of ways the run differs from the reference, empty if none."""
    status, lines, converted, legacy_copy = reference_converter.expected_run(
        MENU_NAME, legacy)
    result, left = run_case(converter, run_dir, legacy)
    problems = []
    if result.returncode != status:
        problems.append("exit status %d, expected %d" % (result.returncode, status))
    if not output_pattern(lines).fullmatch(result.stdout):
        expected = b"".join(line + b"\r\n" for line in lines)
        problems.append("standard output differs, " + first_difference(expected, result.stdout))
    if result.stderr:
        problems.append("standard error not empty: %r" % result.stderr[:200])
    expected_left = {MENU_NAME: converted}
    if legacy_copy is not None:
        expected_left[LEGACY_COPY_NAME] = legacy_copy
    if sorted(left) != sorted(expected_left):
        problems.append("files left %s, expected %s" % (sorted(left), sorted(expected_left)))
    for name, expected in expected_left.items():
        if name in left and left[name] != expected:
            problems.append("%s differs, %s" % (name, first_difference(expected, left[name])))
    return status, lines, problems


def run_cases(arguments, work_dir, converter, run_dir):
    """Runs every case asked for; returns how often each outcome came and the
    number of failing cases, each of which is kept in `work_dir`."""
    cases = [arguments.case] if arguments.case is not None else range(arguments.count)
    outcomes = {}
    failures = 0
    for number in cases:
        legacy = legacy_generator.generate(legacy_generator.case_source(arguments.seed, number))
        status, lines, problems = check_case(converter, run_dir, legacy)
        outcome = "converted" if status == 0 else lines[-3].decode("ascii")
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        if problems:
            failures += 1
            kept = os.path.join(work_dir, "failure-%d-%d.mnu" % (arguments.seed, number))
            with open(kept, "wb") as kept_file:
                kept_file.write(legacy)
            print("case %d (kept as %s):" % (number, kept))
            for problem in problems:
                print("  " + problem)
            if failures >= arguments.max_failures:
                print("stopping after %d failing cases" % failures)
                break
    return outcomes, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--case", type=int, help="run only this case")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--max-failures", type=int, default=5)
    arguments = parser.parse_args()

    # The converter runs inside the run folder: a relative work directory
    # would be looked up again from there.
    work_dir = os.path.abspath(arguments.work_dir)
    os.makedirs(work_dir, exist_ok=True)
    run_dir = tempfile.mkdtemp(prefix="run-", dir=work_dir)
    try:
        converter = menutest.copy_program(arguments.converter, run_dir)
        started = time.monotonic()
        outcomes, failures = run_cases(arguments, work_dir, converter, run_dir)
    finally:
        shutil.rmtree(run_dir)

    elapsed = time.monotonic() - started
    print("seed %d: %d cases in %.1f s" % (arguments.seed, sum(outcomes.values()), elapsed))
    for outcome, count in sorted(outcomes.items()):
        print("  %5d  %s" % (count, outcome))
    if failures:
        return 1
    if arguments.case is None:
        # A generator that no longer reaches every outcome would let whole
        # kinds of fault through unseen.
        wanted = {"converted", reference_converter.BAD_NUMBER,
                  reference_converter.TOO_MANY_COMMANDS,
                  reference_converter.TOO_MANY_ITEM_COMMANDS}
        missing = wanted - set(outcomes)
        if missing:
            print("the generated files never reached: %s" % ", ".join(sorted(missing)))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
