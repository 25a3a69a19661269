#!/usr/bin/env bash
# Runs every benchmark of the converter and prints its figures:
#   bench/run.sh                      # builds the default build tree first
#   BUILD_DIR=some/build bench/run.sh # uses (and builds) that tree instead
# Extra arguments go to the directory benchmark, e.g. --repetitions 11 or
# --rows 1000x100. Copies of the menu directories are made under TMPDIR.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$source_dir/build}"

if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset default -S "$source_dir" >/dev/null
fi
if [ -z "${BENCH_BUILT:-}" ]; then  # the "bench" target has built them already
  cmake --build "$build_dir" --target menuconvert conversion_benchmark \
    generate_menus floor timed_run >/dev/null
fi

echo "== Conversion of one legacy menu file in memory"
"$build_dir/bench/conversion_benchmark" --benchmark_min_time=1
echo
echo "== System calls of one conversion"
python3 "$source_dir/bench/syscall_profile.py" --build "$build_dir"
echo
echo "== Whole menu directories"
python3 "$source_dir/bench/directory_benchmark.py" --build "$build_dir" "$@"
