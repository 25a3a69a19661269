#!/usr/bin/env python3
"""Times menuconvert on whole menu directories against its floor and cp -r.

A row is N legacy menu files of M commands each, with the legacy files
either synced to the disk before each timed run or still dirty in the page
cache (just copied). For each row, in rounds, one run of each program:
  1. menuconvert on a fresh copy of the generated directory;
  2. the floor program (bench/floor.cc) on a fresh copy: the least a correct
     run must ask of the system, and nothing else;
  3. cp -r of the generated directory, as a yardstick.
The first round is a warm-up and is thrown away (its converter run also
gives the converted sizes the floor writes); in the kept rounds the order
of the programs rotates. Before every timed run the file systems are synced,
so that no write-back of an earlier run lands in this one; the fresh copy is
then made, and synced too in a synced row. Each timed run is one process,
started by the small timed_run launcher, which takes its wall time, CPU
time (user and system) and peak resident memory. Prints a Markdown table of
medians with their min-max, then one line per target.

With --baseline BUILD, the converter and floor of a second build (the code
before a change, say) take their turns in the same rounds, and a second
table gives their figures: both tables come from the same rounds, on the
same machine and load.
"""

import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# NxM:MODE:KEPT_RUNS. The ratio rows need at least 9 kept runs; the rows of
# 100 and 50000 files serve the memory and per-file targets, the 1-file row
# shows the fixed part of a run beside them.
DEFAULT_ROWS = ["1x10:synced:11", "100x10:synced:11",
                "1000x100:synced:9", "1000x100:unsynced:9",
                "10000x10:synced:9", "10000x10:unsynced:9",
                "50000x10:synced:5"]
MODES = ("synced", "unsynced")

RATIO_TARGET = 1.05
RATIO_ROWS = [(1000, 100), (10000, 10)]
RATIO_MIN_RUNS = 9
MEMORY_FILES = 50000
MEMORY_TARGET_KIB = 4096
FLAT_ROWS = ((100, 10, "synced"), (50000, 10, "synced"))
FLAT_TARGET = 0.10
FIXED_ROW = (1, 10, "synced")


def spawn_and_time(build, argv, stdout_path=os.devnull):
    """Runs argv through timed_run; returns (wall seconds, exit status,
    peak RSS in KiB, CPU seconds)."""
    launcher = os.path.join(build, "bench", "timed_run")
    report = subprocess.run([launcher, stdout_path] + argv, check=True,
                            capture_output=True, text=True).stdout.split()
    return (int(report[0]) / 1e9, int(report[1]), int(report[2]),
            int(report[3]) / 1e9)


def sizes_of(directory):
    with os.scandir(directory) as entries:
        return {entry.name: entry.stat().st_size for entry in entries
                if entry.name.lower().endswith(".mnu")}


def fail(message):
    sys.exit("directory_benchmark: " + message)


class Row:
    def __init__(self, build, scratch, files, commands, mode, kept, seed,
                 baseline=None):
        self.build = build
        # Each build's converter and floor, and cp once.
        self.builds = {"": build}
        if baseline:
            self.builds["before"] = baseline
        self.programs = [(program, variant) for variant in self.builds
                         for program in ("converter", "floor")] + [("cp", "")]
        self.files = files
        self.commands = commands
        self.mode = mode
        self.kept = kept
        self.scratch = tempfile.mkdtemp(
            prefix=f"row-{files}x{commands}-{mode}-", dir=scratch)
        self.source = os.path.join(self.scratch, "menus")
        self.work = os.path.join(self.scratch, "work")
        self.console = os.path.join(self.scratch, "console.txt")
        self.floor_console = os.path.join(self.scratch, "floor-console.txt")
        self.sizes_file = os.path.join(self.scratch, "converted-sizes.txt")
        os.mkdir(self.source)
        subprocess.run([os.path.join(build, "bench", "generate_menus"),
                        self.source, str(files), str(commands), str(seed)],
                       check=True)
        self.wall = {key: [] for key in self.programs}
        self.cpu = {key: [] for key in self.programs}
        self.peak_rss_kib = 0
        self.converted_sizes = None
        self.notes = []

    def measure(self):
        runs = {"converter": self.run_converter, "floor": self.run_floor,
                "cp": self.run_cp}
        # Warm-up: the converter first, since its sizes are the floor's.
        for program, variant in self.programs:
            runs[program](variant, keep=False)
        if sizes_of(self.source).keys() != self.converted_sizes.keys():
            fail("the converter's files are not the legacy files' names")
        with open(self.console, "rb") as a, open(self.floor_console, "rb") as b:
            if a.read() != b.read():
                self.notes.append(f"{self.files}x{self.commands}: the floor's "
                                  "console bytes differ from the converter's")
        for round_number in range(self.kept):
            shift = round_number % len(self.programs)
            for program, variant in (self.programs[shift:]
                                     + self.programs[:shift]):
                runs[program](variant, keep=True)

    def fresh_copy(self, variant=""):
        # Whatever earlier runs left to write goes out before the copy.
        os.sync()
        subprocess.run(["cp", "-r", self.source, self.work], check=True)
        # Both programs find the converter's executable in the directory, so
        # that a run of either has the same bytes to write back.
        shutil.copy2(os.path.join(self.builds[variant], "menuconvert"),
                     os.path.join(self.work, "menuconvert"))
        if self.mode == "synced":
            os.sync()

    def finish(self, what, status):
        if status != 0:
            fail(f"{what} ended with status {status} at N={self.files} "
                 f"M={self.commands}; see {self.scratch}")
        sizes = sizes_of(self.work)
        leftovers = [n for n in os.listdir(self.work) if n.endswith(".oldmnu")]
        if leftovers:
            fail(f"{what} left legacy copies behind: {leftovers[:3]}")
        shutil.rmtree(self.work)
        return sizes

    def record(self, key, wall, cpu):
        self.wall[key].append(wall)
        self.cpu[key].append(cpu)

    def run_converter(self, variant, keep):
        self.fresh_copy(variant)
        wall, status, rss, cpu = spawn_and_time(
            self.build, [os.path.join(self.work, "menuconvert")], self.console)
        sizes = self.finish("menuconvert", status)
        if self.converted_sizes is None:
            self.converted_sizes = sizes
            with open(self.sizes_file, "w") as out:
                for name, size in sizes.items():
                    out.write(f"{name} {size}\n")
        elif sizes != self.converted_sizes:
            fail("a timed conversion gave other sizes than the first one")
        if not variant:
            self.peak_rss_kib = max(self.peak_rss_kib, rss)
        if keep:
            self.record(("converter", variant), wall, cpu)

    def run_floor(self, variant, keep):
        self.fresh_copy(variant)
        wall, status, _, cpu = spawn_and_time(
            self.build, [os.path.join(self.builds[variant], "bench", "floor"),
                         self.work, self.sizes_file], self.floor_console)
        if self.finish("floor", status) != self.converted_sizes:
            fail("the floor wrote other sizes than the converter")
        if keep:
            self.record(("floor", variant), wall, cpu)

    def run_cp(self, variant, keep):
        os.sync()
        wall, status, _, cpu = spawn_and_time(
            self.build, [shutil.which("cp"), "-r", self.source, self.work])
        if status != 0:
            fail("cp -r failed")
        shutil.rmtree(self.work)
        if keep:
            self.record(("cp", ""), wall, cpu)

    def median(self, program, cpu=False, variant=""):
        if program == "cp":
            variant = ""
        return statistics.median(
            (self.cpu if cpu else self.wall)[(program, variant)])

    def times(self, program, cpu=False, variant=""):
        if program == "cp":
            variant = ""
        return (self.cpu if cpu else self.wall)[(program, variant)]

    def ratios(self, cpu=False, variant=""):
        """Converter/floor of each kept round."""
        return [c / f for c, f in zip(self.times("converter", cpu, variant),
                                      self.times("floor", cpu, variant))]

    def ratio(self, cpu=False, variant=""):
        """Converter/floor of the medians."""
        return (self.median("converter", cpu, variant)
                / self.median("floor", cpu, variant))

    def remove(self):
        shutil.rmtree(self.scratch)


def spread(values, scale=1.0, digits=1):
    """The median, then the min-max of the values it is taken of."""
    median = statistics.median(values) * scale
    low, high = min(values) * scale, max(values) * scale
    return f"{median:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio_cell(row, cpu, variant=""):
    ratios = row.ratios(cpu, variant)
    return f"{row.ratio(cpu, variant):.2f} ({min(ratios):.2f}–{max(ratios):.2f})"


def table_line(row, variant=""):
    n = row.files
    v = variant
    return (f"| {n} | {row.commands} | {row.mode} | {row.kept} "
            f"| {spread(row.times('converter', False, v), 1e3)} "
            f"| {spread(row.times('floor', False, v), 1e3)} "
            f"| {spread(row.times('cp'), 1e3)} "
            f"| {ratio_cell(row, False, v)} "
            f"| {spread(row.times('converter', True, v), 1e3)} "
            f"| {spread(row.times('floor', True, v), 1e3)} "
            f"| {ratio_cell(row, True, v)} "
            f"| {row.median('converter', variant=v) / n * 1e6:.0f} "
            f"| {row.median('converter', True, v) / n * 1e6:.0f} "
            + (f"| {row.peak_rss_kib / 1024:.2f} |" if not v else "| – |"))


TABLE_HEAD = (
    "| N files | M commands | legacy files | runs | menuconvert ms "
    "| floor ms | cp -r ms | converter/floor | menuconvert CPU ms "
    "| floor CPU ms | converter/floor CPU | µs per file "
    "| CPU µs per file | peak RSS MiB |\n"
    "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")


def machine_line(scratch):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    file_system = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", scratch],
                                 capture_output=True, text=True).stdout.strip()
    return (f"{cpu}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"menu directories on {file_system or 'an unknown file system'}")


def load_line():
    return ", ".join(f"{load:.2f}" for load in os.getloadavg())


def parse_rows(texts, repetitions):
    rows = []
    for text in texts:
        parts = text.split(":")
        try:
            files, commands = (int(x) for x in parts[0].split("x"))
            mode = parts[1] if len(parts) > 1 else "synced"
            kept = int(parts[2]) if len(parts) > 2 else RATIO_MIN_RUNS
        except ValueError:
            fail(f"a row is NxM[:synced|unsynced[:RUNS]], not {text!r}")
        if mode not in MODES or len(parts) > 3 or kept < 1:
            fail(f"a row is NxM[:synced|unsynced[:RUNS]], not {text!r}")
        rows.append((files, commands, mode,
                     repetitions if repetitions is not None else kept))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True,
                        help="build directory holding menuconvert and bench/")
    parser.add_argument("--repetitions", type=int, default=None,
                        help="kept runs of every row (default: each row's own)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rows", default=None,
                        help="comma-separated NxM[:synced|unsynced[:RUNS]], "
                             "e.g. 1000x100:unsynced,100x10:synced:5; "
                             "default: " + ",".join(DEFAULT_ROWS))
    parser.add_argument("--scratch", default=None,
                        help="where the copies are made (default: TMPDIR)")
    parser.add_argument("--baseline", default=None,
                        help="a second build directory whose converter and "
                             "floor run in the same rounds, in a table of "
                             "their own")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    rows = parse_rows(args.rows.split(",") if args.rows else DEFAULT_ROWS,
                      args.repetitions)
    scratch = tempfile.mkdtemp(prefix="menuconvert-bench-", dir=args.scratch)
    started = time.monotonic()

    print(f"Measured {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')} on "
          f"{machine_line(scratch)}; load average {load_line()} (1, 5, 15 "
          f"minutes) at the start; seed {args.seed}. Each row: one warm-up "
          "round thrown away, then RUNS interleaved rounds in rotating order; "
          "medians, with the min–max of the runs in brackets (of the "
          "per-round ratios for the ratios).")
    print()
    print(TABLE_HEAD)
    results = {}
    notes = []
    try:
        for files, commands, mode, kept in rows:
            row = Row(build, scratch, files, commands, mode, kept, args.seed,
                      baseline)
            row.measure()
            print(table_line(row), flush=True)
            results[(files, commands, mode)] = row
            notes += row.notes
            row.remove()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if baseline:
        print()
        print("The baseline build, in the same rounds:")
        print()
        print(TABLE_HEAD)
        for row in results.values():
            print(table_line(row, "before"))

    print()
    for note in notes:
        print("note: " + note)
    print(f"Load average {load_line()} at the end; the directory benchmark "
          f"took {time.monotonic() - started:.0f} s.")
    print()
    print_targets(results)


def verdict(met):
    return "met" if met else "MISSED"


def print_targets(results):
    for files, commands in RATIO_ROWS:
        for mode in MODES:
            row = results.get((files, commands, mode))
            what = f"converter/floor at {files}x{commands}, legacy files {mode}"
            if row is None:
                print(f"target {what}: not measured (row not run)")
                continue
            enough = row.kept >= RATIO_MIN_RUNS
            for name, cpu in (("wall", False), ("CPU", True)):
                ratio = row.ratio(cpu)
                met = enough and ratio <= RATIO_TARGET
                runs = "" if enough else f", fewer than {RATIO_MIN_RUNS} runs"
                print(f"target {what}, {name} time at most {RATIO_TARGET:.2f}: "
                      f"{ratio:.2f}, median of {row.kept}{runs}: "
                      f"{verdict(met)}")

    memory_rows = [row for (files, _, _), row in results.items()
                   if files == MEMORY_FILES]
    if memory_rows:
        rss = max(row.peak_rss_kib for row in memory_rows)
        print(f"target peak RSS at {MEMORY_FILES} files under "
              f"{MEMORY_TARGET_KIB // 1024} MiB: {rss / 1024:.2f} MiB: "
              f"{verdict(rss < MEMORY_TARGET_KIB)}")
    else:
        print(f"target peak RSS at {MEMORY_FILES} files: not measured "
              "(row not run)")

    small = results.get(FLAT_ROWS[0])
    large = results.get(FLAT_ROWS[1])
    (n_small, m, mode), (n_large, _, _) = FLAT_ROWS
    what = (f"per-file cost of the converter from {n_small} to {n_large} "
            f"files, M={m}, legacy files {mode}, at most "
            f"{FLAT_TARGET:.0%} higher")
    if small is None or large is None:
        print(f"target {what}: not measured (row not run)")
        return
    for name, cpu in (("wall", False), ("CPU", True)):
        per_small = small.median("converter", cpu) / n_small * 1e6
        per_large = large.median("converter", cpu) / n_large * 1e6
        change = per_large / per_small - 1
        print(f"target {what}, {name} time: {per_small:.0f} µs to "
              f"{per_large:.0f} µs per file ({change:+.1%}; medians of "
              f"{small.kept} and {large.kept} runs): "
              f"{verdict(change <= FLAT_TARGET)}")
    # What the fixed part of a run (process start, listing, the one syncfs)
    # weighs at 100 files, from the 1-file row; the verdict above stays that
    # of the whole runs.
    fixed_row = results.get(FIXED_ROW)
    if fixed_row is not None:
        def beyond(row, n, program, cpu):
            fixed = fixed_row.median(program, cpu)
            return (row.median(program, cpu) - fixed) / (n - FIXED_ROW[0]) * 1e6

        fixed_wall = fixed_row.median("converter")
        print(f"  the fixed part, a run of {FIXED_ROW[0]} file: "
              f"{fixed_wall * 1e3:.1f} ms wall, "
              f"{fixed_row.median('converter', cpu=True) * 1e3:.1f} ms CPU, "
              f"{fixed_wall / small.median('converter'):.0%} of the "
              f"{n_small}-file run's wall time")
        for program in ("converter", "floor"):
            parts = []
            for name, cpu in (("wall", False), ("CPU", True)):
                a = beyond(small, n_small, program, cpu)
                b = beyond(large, n_large, program, cpu)
                parts.append(f"{a:.0f} to {b:.0f} µs {name} ({b / a - 1:+.1%})")
            print(f"  per further file, {program}: " + ", ".join(parts))

if __name__ == "__main__":
    main()
