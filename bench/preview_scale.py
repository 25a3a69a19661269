#!/usr/bin/env python3
"""Peak memory and time of menuconvert-check as a menu directory grows.

Rows (all generated with bench/generate_menus, seed 1, in fresh directories
under --scratch, default TMPDIR):

  N menus          N legacy menus of 10 commands, previewed with -q and with
                   the whole listing (written to a file)
  N hard links     N names of one legacy menu of 100 commands
  N copies         a run killed in its clean-up: N converted menus, each
                   with its legacy copy still there, previewed with -q (the
                   recovery plan pairs every copy with its menu) and with
                   --recovery-script

Each row: one warm-up round thrown away, then --runs rounds (more for the
small rows) in which every program compared runs once, in rotating order;
medians with the min-max of the rounds in brackets. Each run is one
process started by bench/timed_run, which takes its wall time, CPU time
(user and system) and peak resident memory. With --baseline BUILD, that
build's menuconvert-check (the code before a change, say) takes its turns
in the same rounds.

  python3 bench/preview_scale.py --build build --baseline OTHER_BUILD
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

# (kind, N, the kept runs)
DEFAULT_ROWS = ["menus:20000:5", "menus:100000:3", "links:20000:5",
                "copies:20000:3", "copies:40000:3"]
MODES = {"menus": [["-q"], []], "links": [["-q"], []],
         "copies": [["-q"], ["--recovery-script"]]}


def timed(launcher_build, argv, stdout_path):
    launcher = os.path.join(launcher_build, "bench", "timed_run")
    report = subprocess.run([launcher, stdout_path] + argv, check=True,
                            capture_output=True, text=True).stdout.split()
    return {"wall": int(report[0]) / 1e9, "status": int(report[1]),
            "rss": int(report[2]) / 1024, "cpu": int(report[3]) / 1e9}


def generate(build, directory, files, commands):
    os.mkdir(directory)
    subprocess.run([os.path.join(build, "bench", "generate_menus"), directory,
                    str(files), str(commands), "1"], check=True)


def legacy_copy_name(name):
    return name.split(".", 1)[0] + ".oldmnu"


def make_row(build, scratch, kind, files):
    directory = os.path.join(scratch, f"{kind}-{files}")
    if kind == "menus":
        generate(build, directory, files, 10)
    elif kind == "links":
        generate(build, directory, 1, 100)
        (first,) = os.listdir(directory)
        for index in range(1, files):
            os.link(os.path.join(directory, first),
                    os.path.join(directory, f"link{index:06d}.mnu"))
    else:
        legacy = os.path.join(scratch, f"legacy-{files}")
        generate(build, legacy, files, 10)
        shutil.copytree(legacy, directory)
        converter = os.path.join(directory, "menuconvert")
        shutil.copy(os.path.join(build, "menuconvert"), converter)
        subprocess.run([converter], check=True, stdout=subprocess.DEVNULL,
                       cwd=directory)
        os.remove(converter)
        for name in os.listdir(legacy):
            os.link(os.path.join(legacy, name),
                    os.path.join(directory, legacy_copy_name(name)))
    return directory


def summary(values, form):
    return (form.format(statistics.median(values)) + " (" +
            form.format(min(values)) + "–" + form.format(max(values)) + ")")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--baseline", default=None)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--rows", default=",".join(DEFAULT_ROWS),
                        help="KIND:N:RUNS,... (KIND menus, links or copies)")
    arguments = parser.parse_args()
    builds = [("this build", arguments.build)]
    if arguments.baseline:
        builds.insert(0, ("baseline", arguments.baseline))
    started = time.time()
    load = os.getloadavg()
    print(f"Measured {datetime.datetime.now():%Y-%m-%d %H:%M} on "
          f"{platform.machine()}, {os.cpu_count()} cores, Linux "
          f"{platform.release()}; load average {load[0]:.2f}, {load[1]:.2f}, "
          f"{load[2]:.2f} at the start. One warm-up round thrown away, then "
          "RUNS rounds in rotating order; medians, min–max in brackets.")
    print()
    print("| row | options | build | runs | exit status | wall s | CPU s | "
          "peak RSS MiB |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    scratch = tempfile.mkdtemp(prefix="preview-scale-", dir=arguments.scratch)
    output = os.path.join(scratch, "output")
    try:
        for row in arguments.rows.split(","):
            kind, files, runs = row.split(":")
            files, runs = int(files), int(runs)
            directory = make_row(arguments.build, scratch, kind, files)
            programs = [(label, options, build)
                        for options in MODES[kind]
                        for label, build in builds]
            results = {index: [] for index in range(len(programs))}
            for round_number in range(runs + 1):
                shift = round_number % len(programs)
                order = list(range(len(programs)))
                order = order[shift:] + order[:shift]
                for index in order:
                    _, options, build = programs[index]
                    result = timed(arguments.build, [os.path.join(
                        build, "menuconvert-check")] + options + [directory],
                        output)
                    if round_number > 0:
                        results[index].append(result)
            for index, (label, options, _) in enumerate(programs):
                kept = results[index]
                statuses = sorted({result["status"] for result in kept})
                print(f"| {files} {kind} | {' '.join(options) or 'listing'} | "
                      f"{label} | {len(kept)} | "
                      f"{','.join(map(str, statuses))} | "
                      f"{summary([r['wall'] for r in kept], '{:.2f}')} | "
                      f"{summary([r['cpu'] for r in kept], '{:.2f}')} | "
                      f"{summary([r['rss'] for r in kept], '{:.1f}')} |")
            sys.stdout.flush()
            shutil.rmtree(directory)
            shutil.rmtree(os.path.join(scratch, f"legacy-{files}"),
                          ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    load = os.getloadavg()
    print()
    print(f"Load average {load[0]:.2f}, {load[1]:.2f}, {load[2]:.2f} at the "
          f"end; the benchmark took {time.time() - started:.0f} s.")


if __name__ == "__main__":
    main()
