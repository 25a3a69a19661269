#!/usr/bin/env bash
# The Linux package's programs in an otherwise empty root: no C library, no
# shell, nothing but the programs, the sample menus and /proc, through
# which the converter finds its own directory. The preview must find the
# samples convertible with losses (status 1), the converter must convert
# them to the golden conversions of tests/data/conversion/examples, and the
# recovery must then find nothing to finish.
#
#   .ci/chroot_check.sh PACKAGE.tar.gz      (as root)
set -euo pipefail
package=$1
golden=$(cd "$(dirname "$0")/.." && pwd)/tests/data/conversion/examples

work=$(mktemp -d)
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tar -xzf "$package" -C "$work"
unpacked=$(ls -d "$work"/menuconvert-*-Linux)
mkdir -p "$root/proc" "$root/menus"
cp "$unpacked/bin/menuconvert-check" "$unpacked/bin/menuconvert-recover" "$root/"
cp "$unpacked/bin/menuconvert" "$unpacked"/share/doc/menuconvert/examples/*.mnu "$root/menus/"

if ! mount -t proc proc "$root/proc" 2>"$work/mount-error"; then
  echo "Skipped: the chroot check needs to mount /proc: $(cat "$work/mount-error")"
  exit 0
fi

samples=()
for sample in "$root"/menus/*.mnu; do samples+=("/menus/$(basename "$sample")"); done
status=0
chroot "$root" /menuconvert-check "${samples[@]}" >"$work/preview" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "^/menus/main.mnu:" "$work/preview"; then
  echo "menuconvert-check in the chroot ended with $status:"
  cat "$work/preview"
  exit 1
fi

status=0
chroot "$root" /menus/menuconvert >"$work/output" || status=$?
if [ "$status" -ne 0 ]; then
  echo "menuconvert in the chroot ended with $status:"
  cat "$work/output"
  exit 1
fi
for converted in "$golden"/*.mnu; do
  cmp "$converted" "$root/menus/$(basename "$converted")"
done
if ls "$root"/menus/*.oldmnu >/dev/null 2>&1; then
  echo "the converter left legacy copies behind in the chroot"
  exit 1
fi
status=0
chroot "$root" /menuconvert-recover --continue /menus >"$work/recovery" || status=$?
if [ "$status" -ne 0 ] ||
   ! printf 'Nothing to do: every menu is converted\r\n' | cmp -s - "$work/recovery"; then
  echo "menuconvert-recover in the chroot ended with $status:"
  cat "$work/recovery"
  exit 1
fi
echo "The static programs preview, convert and recover the sample menus in an empty root"
