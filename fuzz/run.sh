#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer and libFuzzer) and runs each one for a bounded time.
#
#   fuzz/run.sh [SECONDS [LIBFUZZER_FLAG...]]
#
# SECONDS is per target (60 by default); further flags go to every target,
# for example -fork=4 to fuzz on four cores. The corpus each target grows is
# kept in the build tree and taken up again by the next run; an input that
# breaks a target is saved beside it and ends the script with a failure.
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MENUCONVERT_FUZZ_BUILD:-$root/build-fuzz}

CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Seeds: our own small legacy menus, and the menu files among the sample
# menus and the test data (legacy and converted), gathered afresh: a
# directory given to libFuzzer is taken whole, .gitattributes and all.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
cp "$root"/fuzz/corpus/* "$seeds/"
for menu in "$root"/examples/*.mnu; do
  cp "$menu" "$seeds/examples-$(basename "$menu")"
done
if [ -d "$root/tests/data" ]; then
  find "$root/tests/data" -type f \( -name '*.mnu' -o -name '*.converted' \) |
    while read -r menu; do
      cp "$menu" "$seeds/data-$(printf '%s' "${menu#"$root"/tests/data/}" | tr / -)"
    done
fi

for target in legacy_reader_fuzz conversion_fuzz converted_reader_fuzz \
    recovery_fuzz; do
  echo "== $target for ${seconds}s"
  mkdir -p "$build/corpus/$target"
  "$build/$target" -dict="$root/fuzz/menu.dict" -max_len=8192 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$@" \
    "$build/corpus/$target" "$seeds"
done
