#!/usr/bin/env python3
"""Times menuconvert on whole menu directories against its floor and cp -r.

For each row (N legacy menu files of M commands each), in one run and
interleaved, repetition by repetition:
  1. menuconvert on a fresh copy of the generated directory;
  2. the floor program on a fresh copy: the converter's file operations on
     the same files, in the same order and block sizes, and nothing else;
  3. cp -r of the generated directory.
Copies are made, synced and removed outside the timed part. Each timed run
is one process, started by the small timed_run launcher, which takes its
wall time and peak resident memory. Prints a Markdown table.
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

DEFAULT_ROWS = [(10, 100), (100, 100), (1000, 100), (10000, 100),
                (1000, 1), (1000, 10)]


def spawn_and_time(build, argv, stdout_path=os.devnull):
    """Runs argv through timed_run; returns (wall seconds, exit status,
    peak RSS in KiB, CPU seconds)."""
    launcher = os.path.join(build, "bench", "timed_run")
    report = subprocess.run([launcher, stdout_path] + argv, check=True,
                            capture_output=True, text=True).stdout.split()
    return (int(report[0]) / 1e9, int(report[1]), int(report[2]),
            int(report[3]) / 1e9)


def copy_tree(source, target):
    subprocess.run(["cp", "-r", source, target], check=True)


def sizes_of(directory):
    return {name: os.stat(os.path.join(directory, name)).st_size
            for name in os.listdir(directory)
            if name.lower().endswith(".mnu")}


def fail(message):
    sys.exit("directory_benchmark: " + message)


class Row:
    def __init__(self, build, scratch, files, commands, seed):
        self.build = build
        self.files = files
        self.commands = commands
        self.scratch = tempfile.mkdtemp(prefix=f"row-{files}x{commands}-",
                                        dir=scratch)
        self.source = os.path.join(self.scratch, "menus")
        self.work = os.path.join(self.scratch, "work")
        self.console = os.path.join(self.scratch, "console.txt")
        self.sizes_file = os.path.join(self.scratch, "converted-sizes.txt")
        os.mkdir(self.source)
        subprocess.run([os.path.join(build, "bench", "generate_menus"),
                        self.source, str(files), str(commands), str(seed)],
                       check=True)
        self.times = {"converter": [], "floor": [], "cp": []}
        self.cpu_times = {"converter": [], "floor": []}
        self.peak_rss_kib = 0
        # One untimed conversion gives the converted sizes the floor writes,
        # and the sizes every timed conversion must give again.
        self.converted_sizes = self.convert_copy()[1]
        with open(self.sizes_file, "w") as out:
            for name, size in self.converted_sizes.items():
                out.write(f"{name} {size}\n")

    def fresh_copy(self, with_converter):
        copy_tree(self.source, self.work)
        if with_converter:
            target = os.path.join(self.work, "menuconvert")
            shutil.copy2(os.path.join(self.build, "menuconvert"), target)
        os.sync()

    def finish(self, what, status):
        if status != 0:
            fail(f"{what} ended with status {status} at N={self.files} "
                 f"M={self.commands}; see {self.scratch}")
        leftovers = [n for n in os.listdir(self.work) if n.endswith(".oldmnu")]
        if leftovers:
            fail(f"{what} left legacy copies behind: {leftovers[:3]}")
        sizes = sizes_of(self.work)
        shutil.rmtree(self.work)
        return sizes

    def convert_copy(self):
        self.fresh_copy(with_converter=True)
        wall, status, rss, cpu = spawn_and_time(
            self.build, [os.path.join(self.work, "menuconvert")], self.console)
        return (wall, rss, cpu), self.finish("menuconvert", status)

    def run_converter(self):
        (wall, rss, cpu), sizes = self.convert_copy()
        if sizes != self.converted_sizes:
            fail("a timed conversion gave other sizes than the first one")
        self.times["converter"].append(wall)
        self.cpu_times["converter"].append(cpu)
        self.peak_rss_kib = max(self.peak_rss_kib, rss)

    def run_floor(self):
        self.fresh_copy(with_converter=False)
        wall, status, _, cpu = spawn_and_time(
            self.build, [os.path.join(self.build, "bench", "floor"), self.work,
             self.sizes_file])
        if self.finish("floor", status) != self.converted_sizes:
            fail("the floor wrote other sizes than the converter")
        self.times["floor"].append(wall)
        self.cpu_times["floor"].append(cpu)

    def run_cp(self):
        os.sync()
        wall, status, _, _ = spawn_and_time(
            self.build, [shutil.which("cp"), "-r", self.source, self.work])
        if status != 0:
            fail("cp -r failed")
        shutil.rmtree(self.work)
        self.times["cp"].append(wall)

    def medians(self):
        return {tool: statistics.median(t) for tool, t in self.times.items()}

    def cpu_ratio(self):
        """Converter/floor in CPU time (user and system): less moved than
        wall time by other work on the machine and by the disk."""
        return (statistics.median(self.cpu_times["converter"]) /
                statistics.median(self.cpu_times["floor"]))

    def remove(self):
        shutil.rmtree(self.scratch)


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
            f"menu directories on {file_system}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True,
                        help="build directory holding menuconvert and bench/")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rows", default=None,
                        help="comma-separated NxM, e.g. 10x100,1000x1")
    parser.add_argument("--scratch", default=None,
                        help="where the copies are made (default: TMPDIR)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    rows = DEFAULT_ROWS
    if args.rows:
        rows = [tuple(int(x) for x in row.split("x"))
                for row in args.rows.split(",")]
    scratch = tempfile.mkdtemp(prefix="menuconvert-bench-", dir=args.scratch)

    print(f"Measured {datetime.date.today().isoformat()} on "
          f"{machine_line(scratch)}; load average "
          f"{os.getloadavg()[0]:.1f} at the start; median of "
          f"{args.repetitions} interleaved runs, seed {args.seed}.")
    print()
    print("| N files | M commands | menuconvert ms | floor ms | cp -r ms "
          "| converter/floor | converter/cp | µs per file | peak RSS MiB "
          "| converter/floor CPU time |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    results = {}
    try:
        for files, commands in rows:
            row = Row(build, scratch, files, commands, args.seed)
            runs = [row.run_converter, row.run_floor, row.run_cp]
            for repetition in range(args.repetitions):
                # Each tool goes first as often as the others.
                shift = repetition % len(runs)
                for run in runs[shift:] + runs[:shift]:
                    run()
            median = row.medians()
            results[(files, commands)] = (median, row.peak_rss_kib)
            print(f"| {files} | {commands} "
                  f"| {median['converter'] * 1e3:.1f} "
                  f"| {median['floor'] * 1e3:.1f} "
                  f"| {median['cp'] * 1e3:.1f} "
                  f"| {median['converter'] / median['floor']:.2f} "
                  f"| {median['converter'] / median['cp']:.2f} "
                  f"| {median['converter'] / files * 1e6:.0f} "
                  f"| {row.peak_rss_kib / 1024:.2f} "
                  f"| {row.cpu_ratio():.2f} |", flush=True)
            row.remove()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print()
    print_targets(results)


def print_targets(results):
    def verdict(met):
        return "met" if met else "MISSED"

    if (1000, 100) in results:
        median, _ = results[(1000, 100)]
        ratio = median["converter"] / median["floor"]
        print(f"converter/floor at N=1000, M=100: {ratio:.2f} "
              f"(target 1.15 or less: {verdict(ratio <= 1.15)})")
    if (10000, 100) in results:
        _, rss = results[(10000, 100)]
        print(f"peak RSS at N=10000: {rss / 1024:.2f} MiB "
              f"(target under 4 MiB: {verdict(rss < 4096)})")
    if (100, 100) in results and (10000, 100) in results:
        small = results[(100, 100)][0]["converter"] / 100
        large = results[(10000, 100)][0]["converter"] / 10000
        change = large / small - 1
        print(f"per-file cost N=100 to N=10000: {small * 1e6:.0f} to "
              f"{large * 1e6:.0f} µs ({change:+.0%}; target within 20%: "
              f"{verdict(abs(change) <= 0.20)})")


if __name__ == "__main__":
    main()
