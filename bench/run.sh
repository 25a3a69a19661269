#!/usr/bin/env bash
# Runs every benchmark of the converter, prints its figures, ending with
# one "target ...: met/MISSED" line per goal, and writes them all into
# bench/results.md:
#   bench/run.sh                      # builds the default build tree first
#   BUILD_DIR=some/build bench/run.sh # uses (and builds) that tree instead
#   BASELINE_BUILD=other/build bench/run.sh
#                                     # also runs that tree's converter in the
#                                     # same rounds, for a before-and-after
#   RESULTS_FILE=elsewhere.md bench/run.sh   # writes the figures there
# Extra arguments go to the directory benchmark, e.g. --repetitions 11 or
# --rows 1000x100:unsynced. Copies of the menu directories are made under
# TMPDIR. The results file is written only when every part has run.
set -euo pipefail
started=$(date +%s)
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$source_dir/build}"
results_file="${RESULTS_FILE:-$source_dir/bench/results.md}"
arguments=("$@")

if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset default -S "$source_dir" >/dev/null
fi
if [ -z "${BENCH_BUILT:-}" ]; then  # the "bench" target has built them already
  cmake --build "$build_dir" --target menuconvert conversion_benchmark \
    generate_menus floor timed_run >/dev/null
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
parts="$results/parts"
mkdir "$parts"

echo "== Conversion of one legacy menu file in memory"
# Started from the build tree, so that the table names no path of this machine.
(cd "$build_dir" && ./bench/conversion_benchmark --benchmark_min_time=0.3 \
  --benchmark_repetitions=9 --benchmark_display_aggregates_only=true \
  --benchmark_out="$results/conversion.json" --benchmark_out_format=json) \
  2>&1 | tee "$parts/in_memory.txt"
python3 - "$results/conversion.json" >"$parts/in_memory_target.txt" <<'PYTHON'
import json, statistics, sys
name, target = "BM_ConvertLegacyMenu/100", 1e9
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_name", b["name"]) == name and b.get("run_type") != "aggregate"]
rates = [b["bytes_per_second"] for b in runs]
median = statistics.median(rates)
print(f"target in-memory conversion ({name}) at {target / 1e9:.0f} GB/s or "
      f"more of legacy input: {median / 1e9:.3f} GB/s, median of {len(rates)} "
      f"({min(rates) / 1e9:.3f}-{max(rates) / 1e9:.3f}): "
      + ("met" if median >= target else "MISSED"))
PYTHON
if [ -n "${BASELINE_BUILD:-}" ]; then
  echo
  echo "== The same, against the baseline build, interleaved"
  python3 "$source_dir/bench/in_memory_compare.py" --build "$build_dir" \
    --baseline "$BASELINE_BUILD" | tee "$parts/compare.md"
  set -- --baseline "$BASELINE_BUILD" "$@"
fi
echo
echo "== System calls of one conversion"
python3 "$source_dir/bench/syscall_profile.py" --build "$build_dir" |
  tee "$parts/syscalls.txt"
echo
echo "== Whole menu directories"
python3 "$source_dir/bench/directory_benchmark.py" --build "$build_dir" "$@" |
  tee "$parts/directories.md"
cat "$parts/in_memory_target.txt"
elapsed=$(( $(date +%s) - started ))
echo
echo "bench/run.sh took $((elapsed / 60)) min $((elapsed % 60)) s."

python3 "$source_dir/bench/write_results.py" --parts "$parts" \
  --out "$results/results.md" --build "$build_dir" \
  ${BASELINE_BUILD:+--baseline "$BASELINE_BUILD"} --elapsed "$elapsed" \
  -- "${arguments[@]}"
mv "$results/results.md" "$results_file"
echo "The figures are in $results_file."
