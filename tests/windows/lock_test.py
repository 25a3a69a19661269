"""The Windows layer's directory lock, taken by lock_directory.exe under
Wine: one holder per directory whatever the spelling of its path, a second
process is refused at once, and the lock ends with its holder however that
ends. Needs MENUCONVERT_LAUNCHER and MENUCONVERT_LOCK_DIRECTORY (the built
lock_directory.exe)."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from menutest import LAUNCHER

PROGRAM = os.path.abspath(os.environ.get("MENUCONVERT_LOCK_DIRECTORY", ""))
TIMEOUT_SECONDS = 60


class DirectoryLock(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="menuconvert-lock-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        for name in ("menus", "other"):
            os.mkdir(os.path.join(self.root, name))

    def start(self, directory):
        """A process that tries the lock; returns it with its answer."""
        process = subprocess.Popen(
            LAUNCHER + [PROGRAM, directory], cwd=self.root,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, process)
        return process, process.stdout.readline().strip()

    def end(self, process):
        if process.poll() is None:
            process.stdin.close()
            process.wait(timeout=TIMEOUT_SECONDS)
        process.stdout.close()
        if not process.stdin.closed:
            process.stdin.close()

    def answer_once_free(self, directory, deadline_seconds=10):
        """Tries the lock until it is taken; the holder's end reaches the
        system a moment after the process is gone."""
        deadline = time.monotonic() + deadline_seconds
        while True:
            process, answer = self.start(directory)
            if answer != b"-1" or time.monotonic() > deadline:
                return process, answer
            self.end(process)
            time.sleep(0.1)

    def test_one_holder_per_directory(self):
        holder, answer = self.start("menus")
        self.assertEqual(answer, b"0")
        # Other spellings of the same directory meet the same lock.
        for spelling in ("MENUS\\", ".\\Menus", self.root + "/menus/",
                         "other\\..\\menus"):
            with self.subTest(spelling=spelling):
                second, answer = self.start(spelling)
                self.assertEqual(answer, b"-1")
                self.assertEqual(second.wait(timeout=TIMEOUT_SECONDS), 1)
        other, answer = self.start("other")
        self.assertEqual(answer, b"0")
        missing, answer = self.start("missing")
        self.assertEqual(answer, b"2")

        self.end(holder)
        after, answer = self.answer_once_free("menus")
        self.assertEqual(answer, b"0")

    def test_a_killed_holder_leaves_the_lock_free(self):
        holder, answer = self.start("menus")
        self.assertEqual(answer, b"0")
        holder.kill()
        holder.wait(timeout=TIMEOUT_SECONDS)
        after, answer = self.answer_once_free("menus")
        self.assertEqual(answer, b"0")


if __name__ == "__main__":
    unittest.main()
