"""The Windows layer opens only plain files, by open_entry.exe under Wine:
a named pipe or a link to a device is refused with 5 at once, never waited
on or read. Under Wine the converter itself never reaches such an open,
since Wine will not move these entries aside. Needs MENUCONVERT_LAUNCHER and
MENUCONVERT_OPEN_ENTRY (the built open_entry.exe)."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from menutest import LAUNCHER

PROGRAM = os.path.abspath(os.environ.get("MENUCONVERT_OPEN_ENTRY", ""))
ACCESS_DENIED = 5


class EntriesThatAreNoFiles(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="menuconvert-open-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def answers(self, names):
        started = time.monotonic()
        completed = subprocess.run(
            LAUNCHER + [PROGRAM, *names], cwd=self.root,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, timeout=10)
        elapsed = time.monotonic() - started
        self.assertEqual(completed.returncode, 0, completed.stderr)
        return [int(line) for line in completed.stdout.split()], elapsed

    def test_only_plain_files_open(self):
        with open(self.path("file.mnu"), "wb") as handle:
            handle.write(b"menu")
        os.symlink("file.mnu", self.path("file-link.mnu"))
        os.mkdir(self.path("directory.mnu"))
        # No process writes to the pipe: an open that waited for one would
        # never end.
        os.mkfifo(self.path("pipe.mnu"))
        os.symlink("pipe.mnu", self.path("pipe-link.mnu"))
        os.symlink("/dev/zero", self.path("zero.mnu"))
        expected = {"file.mnu": 0, "file-link.mnu": 0,
                    "directory.mnu": ACCESS_DENIED, "pipe.mnu": ACCESS_DENIED,
                    "pipe-link.mnu": ACCESS_DENIED, "zero.mnu": ACCESS_DENIED,
                    "missing.mnu": 2}
        answers, elapsed = self.answers(list(expected))
        self.assertEqual(dict(zip(expected, answers)), expected)
        self.assertLess(elapsed, 5.0)

    def test_a_socket_is_refused(self):
        # Wine itself refuses to open a socket, with an error of its own.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(self.path("sock.mnu"))
        listener.listen(1)
        answers, _ = self.answers(["sock.mnu"])
        self.assertEqual(len(answers), 1)
        self.assertNotIn(answers[0], (0, 2))


if __name__ == "__main__":
    unittest.main()
