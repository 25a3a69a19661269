#!/usr/bin/env bash
# Runs a command with a fresh Wine prefix and a temporary folder of its own,
# both removed afterwards together with the Wine server's folder, so that no
# run sees what an earlier or a parallel one left behind and none leaves
# anything.
#
# Usage: with_wine_prefix.sh WINE COMMAND [ARGUMENT...]
# WINE is the Wine loader (Debian's /usr/lib/wine/wine64); the command finds
# the prefix in WINEPREFIX and its temporary folder in TMPDIR.
set -euo pipefail
wine=$1
shift

own=$(mktemp -d "${TMPDIR:-/tmp}/menuconvert-wine.XXXXXX")
mkdir "$own/prefix" "$own/tmp"
export WINEPREFIX=$own/prefix
# Debian's Wine makes its server's folder (wine-XXXXXX) in TMPDIR, and the
# command's own temporary files go there too.
export TMPDIR=$own/tmp
# Keeps Wine's own messages out of the output that is compared.
export WINEDEBUG=-all
# One user locale for every run (Wine takes C as English, United States, with
# code page 1252), since the key-list test folds letters by it.
export LC_ALL=C.UTF-8
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
# A Wine built as it comes makes that folder as /tmp/.wine-UID/server-DEV-INODE
# instead, keyed by the prefix's device and inode in hexadecimal.
upstream_server_dir=/tmp/.wine-$(id -u)/server-$(stat -c %D "$WINEPREFIX")-$(printf '%x' "$(stat -c %i "$WINEPREFIX")")

shut_down() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$own" "$upstream_server_dir"
}
trap shut_down EXIT
# A test stopped by a signal (ctest's timeout, ^C) cleans up as well.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A server that stays up until shut_down. Otherwise a run that finds none
# starts one, which keeps that run's standard output open after the program
# has ended, and quits a few seconds after its last client, so that the next
# run starts another.
"$wineserver" -p </dev/null >/dev/null 2>&1
# The first start of a prefix sets it up, which takes a while; doing it here
# keeps that time out of the runs that are timed out.
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$@"
