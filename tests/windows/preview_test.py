"""menuconvert-check.exe under Wine as a Windows operator reads it, and what
menuconvert.exe makes of a legacy menu's attributes. Runs with the end-to-end
harness and its environment (MENUCONVERT_EXE, MENUCONVERT_CHECK_EXE,
MENUCONVERT_LAUNCHER, MENUCONVERT_PLATFORM).

Under Wine the console's code page is 1252: "\u00dc" is the byte DC there,
and "\u83dc\u5355" has no form, so the converter prints it as "??". Both
programs end their lines with CR LF on Windows."""

import os
import re
import shlex
import shutil
import subprocess
import time
import unittest
from dataclasses import dataclass

from harness import (EXECUTABLE_NAME, LAUNCHER, PLATFORM,
                     RUN_TIMEOUT_SECONDS, ConverterCase, snapshot)
from menus import MAIN_MENU, MAIN_MENU_CONVERTED

CHECK = os.environ.get("MENUCONVERT_CHECK_EXE", "")
HEADER = (b"Top\r\nSecond\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n0\r\n0\r\n"
          b"0\r\n0\r\n0\r\n")
# Its line 19, the first value, is no number: the run stops at it.
BAD_NUMBER = HEADER + (b"(A)\r\nA\r\n\r\nA\r\nGO\r\nX\r\nx\r\n0\r\n0\r\n0\r\n"
                       b"0\r\n0\r\n\r\n\r\n")
STOP = (b'19: error: "x" is not a number: the conversion would stop here '
        b'with "EInOutError : Invalid input"\r\n')


def windows_path(path: str) -> str:
    return "Z:" + path.replace("/", "\\")


@dataclass(frozen=True)
class Row:
    label: str
    files: dict  # name: bytes in the menu directory
    # The command line, each "{M}" standing for the menu directory's
    # Windows path.
    arguments: list
    status: int
    stdout: bytes  # the whole standard output, "{M}" as above
    stderr: bytes  # a line standard error must hold, or b""


ROWS = [
    Row("a path keeps its single backslashes",
        {"sysop.mnu": BAD_NUMBER}, ["-q", "{M}\\sysop.mnu"], 2,
        b"{M}\\sysop.mnu:" + STOP +
        b"summary: 1 file; converting cleanly: 0, with losses: 0, "
        b"stopping: 1; legacy: 1, converted: 0, unfinished: 0, empty: 0, "
        b"other: 0, unknown: 0\r\n", b""),
    Row("a mask that matches nothing, named as typed",
        {"sysop.mnu": BAD_NUMBER}, ["{M}\\*.xyz"], 3, b"",
        b"menuconvert-check: no file matches {M}\\*.xyz\r\n"),
    Row("a name in the code page, as the run announces it",
        {"\u00dcber.MNU": BAD_NUMBER}, ["{M}"], 2,
        b"\xdcber.MNU: legacy copy \xdcber.oldmnu\r\n"
        b"\xdcber.MNU: state legacy\r\n\xdcber.MNU:" + STOP +
        b"\xdcber.MNU: the conversion would stop at this file\r\n"
        b"run: stops at \xdcber.MNU with \"EInOutError : Invalid input\" "
        b"and ends with exit status 217\r\n"
        b"summary: 1 file; converting cleanly: 0, with losses: 0, "
        b"stopping: 1; predicted exit status: 217; legacy: 1, converted: 0, "
        b"unfinished: 0, empty: 0, other: 0, unknown: 0\r\n", b""),
    Row("a name with no form in the code page, as the run announces it",
        {"\u83dc\u5355.mnu": BAD_NUMBER}, ["-q", "{M}"], 2,
        b"??.mnu:" + STOP +
        b"run: stops at ??.mnu with \"EInOutError : Invalid input\" and "
        b"ends with exit status 217\r\n"
        b"summary: 1 file; converting cleanly: 0, with losses: 0, "
        b"stopping: 1; predicted exit status: 217; legacy: 1, converted: 0, "
        b"unfinished: 0, empty: 0, other: 0, unknown: 0\r\n", b""),
    Row("an output directory that does not exist, before any preview",
        {"sysop.mnu": BAD_NUMBER}, ["--output", "{M}\\nope", "{M}"], 3, b"",
        b"menuconvert-check: {M}\\nope is not an existing directory\r\n"),
    Row("an output directory that is a file, before any preview",
        {"sysop.mnu": BAD_NUMBER},
        ["--output", "{M}\\sysop.mnu", "{M}\\sysop.mnu"], 3, b"",
        b"menuconvert-check: {M}\\sysop.mnu is not an existing "
        b"directory\r\n"),
    Row("a directory that does not exist is no file",
        {}, ["{M}\\nope"], 3, b"",
        b"menuconvert-check: {M}\\nope does not exist\r\n"),
]


@unittest.skipUnless(PLATFORM == "windows", "the Windows build under Wine")
class OperatorsView(ConverterCase):

    def setUp(self):
        super().setUp()
        if not CHECK or not os.path.isfile(CHECK):
            self.fail("MENUCONVERT_CHECK_EXE must name the built "
                      f"menuconvert-check.exe, not {CHECK!r}")

    def preview(self, arguments):
        completed = subprocess.run(
            LAUNCHER + [CHECK, *arguments], cwd=self.root,
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=RUN_TIMEOUT_SECONDS)
        return completed.returncode, completed.stdout, completed.stderr

    def test_each_row_prints_what_the_operator_can_use(self):
        for index, row in enumerate(ROWS):
            with self.subTest(row.label):
                menus = self.make_menu_directory("row%d" % index)
                self.write_files(menus, row.files)
                shown = windows_path(menus).encode()
                status, stdout, stderr = self.preview(
                    [argument.replace("{M}", windows_path(menus))
                     for argument in row.arguments])
                self.assertEqual(stdout, row.stdout.replace(b"{M}", shown))
                self.assertIn(row.stderr.replace(b"{M}", shown), stderr)
                self.assertEqual(status, row.status, stderr)
                stops_at = re.search(rb'^run: stops at (.*?) with "',
                                     stdout, re.MULTILINE)
                if stops_at:
                    # The name the run will announce last, byte for byte.
                    result = self.run_converter(menus)
                    self.assertIn(b"\r\nConverting: " + stops_at.group(1) +
                                  b"\r\n", result.stdout)

    def test_a_name_on_a_terminal_reads_as_the_run_prints_it(self):
        # A real console: Wine's, in a terminal that tmux keeps and shows.
        if not shutil.which("tmux"):
            self.skipTest("needs tmux, a terminal whose screen a test can read")
        self.write_files(self.menus, {"\u00dcber.mnu": MAIN_MENU})
        # The server's socket lies in the case's own folder, removed with it.
        tmux = ["tmux", "-S", os.path.join(self.root, "tmux"), "-f",
                os.devnull]
        done = "all-done-%d" % os.getpid()
        script = (f"cd {shlex.quote(self.menus)} && "
                  f"{shlex.join(LAUNCHER + [CHECK, '--quiet', '.'])}; "
                  f"{shlex.join(LAUNCHER + [os.path.join(self.menus, EXECUTABLE_NAME)])}; "
                  f"echo {done}; sleep {RUN_TIMEOUT_SECONDS}")
        subprocess.run(tmux + ["new-session", "-d", "-x", "250", "-y", "50",
                               "bash", "-c", script], check=True,
                       stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS)
        self.addCleanup(subprocess.run, tmux + ["kill-server"],
                        stdin=subprocess.DEVNULL, capture_output=True)
        deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
        screen = ""
        while done not in screen.split("\n") and time.monotonic() < deadline:
            time.sleep(0.5)
            screen = subprocess.run(
                tmux + ["capture-pane", "-p", "-J"], capture_output=True,
                stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS
            ).stdout.decode("utf-8", "replace")
        lines = screen.split("\n")
        self.assertIn(done, lines, screen)
        self.assertIn("Converting: \u00dcber.mnu", lines, screen)
        self.assertTrue(any(line.startswith("\u00dcber.mnu:5: warning:")
                            for line in lines), screen)

    def attrib(self, *arguments):
        completed = subprocess.run(
            LAUNCHER + ["cmd", "/c", "attrib", *arguments], cwd=self.root,
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=RUN_TIMEOUT_SECONDS)
        return completed.stdout

    def attributes_of(self, path):
        """The attribute letters Windows shows for `path`."""
        line = self.attrib(windows_path(path)).split(b"\r\n")[0]
        return set(line[:line.index(b"Z:")].decode().replace(" ", ""))

    def test_a_converted_menu_has_ordinary_attributes(self):
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        legacy = os.path.join(self.menus, "main.mnu")
        for flag in ("+r", "+h", "+s"):
            self.attrib(flag, windows_path(legacy))
        if not {"R", "H", "S"} <= self.attributes_of(legacy):
            self.skipTest("this file system keeps no hidden or system "
                          "attribute for Wine (no extended attributes): "
                          f"{sorted(self.attributes_of(legacy))}")
        result = self.run_converter()
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(snapshot(self.menus),
                         {"main.mnu": MAIN_MENU_CONVERTED})
        self.assertEqual(self.attributes_of(legacy) & {"R", "H", "S"}, set())


if __name__ == "__main__":
    unittest.main()
