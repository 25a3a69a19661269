#!/usr/bin/env python3
"""Compares the in-memory conversion of two builds, round by round.

Each round runs both builds' conversion_benchmark once for every menu size,
in an order that rotates from round to round; the first round is a warm-up
and is thrown away. Prints, for each size and build, the median MB/s of
legacy input and the median wall and CPU time of one conversion, with the
min-max of the kept rounds in brackets, and the median of the per-round
ratios of the two builds' CPU times.

  bench/in_memory_compare.py --build BUILD --baseline OTHER_BUILD [--rounds 9]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

SIZES = ["BM_ConvertLegacyMenu/1", "BM_ConvertLegacyMenu/10",
         "BM_ConvertLegacyMenu/100"]


def run_once(build, name, out_dir):
    out = os.path.join(out_dir, "run.json")
    subprocess.run(
        ["./bench/conversion_benchmark", f"--benchmark_filter={name}$",
         "--benchmark_min_time=0.2", "--benchmark_repetitions=1",
         f"--benchmark_out={out}", "--benchmark_out_format=json"],
        cwd=build, check=True, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    with open(out, encoding="utf-8") as f:
        runs = [b for b in json.load(f)["benchmarks"]
                if b.get("run_type") != "aggregate"]
    if len(runs) != 1:
        sys.exit(f"{build}: expected one run of {name}, got {len(runs)}")
    run = runs[0]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run.get("time_unit", "ns")]
    return {"mbps": run["bytes_per_second"] / 1e6,
            "wall_us": run["real_time"] * scale,
            "cpu_us": run["cpu_time"] * scale}


def spread(values, digits):
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--rounds", type=int, default=9,
                        help="kept rounds (one more is run first and dropped)")
    args = parser.parse_args()
    builds = {"after": os.path.abspath(args.build),
              "before": os.path.abspath(args.baseline)}
    kept = {(label, name): [] for label in builds for name in SIZES}
    with tempfile.TemporaryDirectory(prefix="menuconvert-compare-") as scratch:
        for round_number in range(args.rounds + 1):
            order = list(builds) if round_number % 2 else list(builds)[::-1]
            for name in SIZES:
                for label in order:
                    figures = run_once(builds[label], name, scratch)
                    if round_number > 0:
                        kept[(label, name)].append(figures)

    print(f"{args.rounds} kept rounds after one warm-up, builds in rotating "
          "order; medians with the min–max of the rounds in brackets.")
    print()
    print("| benchmark | build | MB/s of legacy input | wall µs per file "
          "| CPU µs per file | after/before CPU (per round) |")
    print("|---|---|---:|---:|---:|---:|")
    for name in SIZES:
        before = kept[("before", name)]
        after = kept[("after", name)]
        ratios = [a["cpu_us"] / b["cpu_us"] for a, b in zip(after, before)]
        for label, runs in (("before", before), ("after", after)):
            ratio = spread(ratios, 3) if label == "after" else "–"
            print(f"| {name} | {label} "
                  f"| {spread([r['mbps'] for r in runs], 0)} "
                  f"| {spread([r['wall_us'] for r in runs], 2)} "
                  f"| {spread([r['cpu_us'] for r in runs], 2)} | {ratio} |")


if __name__ == "__main__":
    main()
