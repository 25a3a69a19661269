"""with_wine_prefix.sh, which every Wine test runs under: the command gets a
prefix and a temporary folder of its own, and afterwards neither they, nor
the Wine server's folder, nor the server itself is left, however the command
ended. Parallel tests under Wine rely on it to share nothing."""

import os
import subprocess
import tempfile
import unittest

WINE = os.environ.get("MENUCONVERT_WINE", "")
WRAPPER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "with_wine_prefix.sh")
# Starts a Windows program, so that a server runs, and says where things are.
COMMAND = ('printf "%s\\n%s\\n" "$WINEPREFIX" "$TMPDIR"; '
           'printf "server-%s-%x\\n" "$(stat -c %D "$WINEPREFIX")" '
           '"$(stat -c %i "$WINEPREFIX")"; '
           '"$0" cmd /c echo started </dev/null; exit "$1"')


def processes_with_prefix(prefix):
    """The ids of the processes whose environment names `prefix`."""
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if wanted in environ.read().split(b"\0"):
                    found.append(pid)
        except OSError:
            continue
    return found


@unittest.skipUnless(WINE, "set MENUCONVERT_WINE to the Wine loader")
class WinePrefix(unittest.TestCase):
    def test_leaves_nothing_however_the_command_ends(self):
        for status in (0, 3):
            with self.subTest(status=status), \
                    tempfile.TemporaryDirectory() as outer:
                completed = subprocess.run(
                    [WRAPPER, WINE, "sh", "-c", COMMAND, WINE, str(status)],
                    env=dict(os.environ, TMPDIR=outer), stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=300, check=False)
                self.assertEqual(completed.returncode, status, completed.stderr)
                prefix, own_tmp, server, *rest = (
                    completed.stdout.decode().splitlines())
                self.assertIn("started", "".join(rest))
                self.assertEqual(os.listdir(outer), [])
                # Both its own, made in the temporary folder it was given.
                self.assertTrue(prefix.startswith(outer + "/"), prefix)
                self.assertTrue(own_tmp.startswith(outer + "/"), own_tmp)
                # Where a Wine built as it comes keeps the server's folder.
                self.assertFalse(os.path.exists(
                    f"/tmp/.wine-{os.getuid()}/{server}"))
                self.assertEqual(processes_with_prefix(prefix), [])


if __name__ == "__main__":
    unittest.main()
