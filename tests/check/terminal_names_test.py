"""Names that would steer a terminal, through a real pseudo-terminal
(script -qec) and redirected, for both programs: on the terminal no C0 or C1
control and no bidirectional control of a name reaches it, in a UTF-8 locale
and in a single-byte one; redirected, every byte of the name is kept.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
"""

import os
import shlex
import shutil
import subprocess
import unittest

from preview_run_test import CHECK, CLEAN, CONVERTER, PreviewCase
from menutest import copy_program

TIMEOUT_SECONDS = 60
# Each name's stem, and how the converter shows it on a UTF-8 terminal and
# on a single-byte one.
NAMES = [
    (b"a\x1b[2J", b"a?[2J", b"a?[2J"),                   # ESC
    (b"b\x9b2J", b"b?2J", b"b?2J"),                      # the 8-bit CSI
    (b"c\xc2\x9b2J", b"c?2J", b"c\xc2?2J"),              # U+009B
    (b"d\xe2\x80\xaeunm", b"d?unm", b"d\xe2?\xaeunm"),   # U+202E
    (b"e\xe2\x81\xa6x", b"e?x", b"e\xe2?\xa6x"),         # U+2066
    (b"f\xc3\xa9\xc4\x80", b"f\xc3\xa9\xc4\x80", b"f\xc3\xa9\xc4?"),
]
# What a terminal acts on: C0 controls but line ends, DEL, the 8-bit C1
# bytes, and in UTF-8 the C1 and bidirectional controls.
UTF8_CONTROLS = [b"\x1b", b"\x07", b"\x7f", b"\x9b", b"\xc2\x9b",
                 b"\xe2\x80\xae", b"\xe2\x81\xa6"]
LOCALES = {"C.UTF-8": 1, "C": 2}


def on_terminal(command, cwd, locale):
    """Standard output and error of `command` on a fresh pseudo-terminal,
    line ends as the terminal sends them back."""
    if shutil.which("script") is None:
        raise unittest.SkipTest("needs script (bsdutils)")
    env = dict(os.environ, LC_ALL=locale, SHELL="/bin/sh")
    completed = subprocess.run(
        ["script", "-qec", shlex.join(command), "/dev/null"], cwd=cwd,
        env=env, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=TIMEOUT_SECONDS)
    return completed.returncode, completed.stdout.replace(b"\r", b"")


def redirected(command, cwd, locale):
    env = dict(os.environ, LC_ALL=locale)
    completed = subprocess.run(command, cwd=cwd, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=TIMEOUT_SECONDS)
    return completed.returncode, completed.stdout + completed.stderr


class TerminalNames(PreviewCase):

    def menus(self, name):
        directory = self.directory(name, {})
        for stem, _, _ in NAMES:
            with open(os.path.join(os.fsencode(directory), stem + b".mnu"),
                      "wb") as handle:
                handle.write(CLEAN)
        return directory

    def assert_no_control(self, shown, locale):
        for line in shown.split(b"\n"):
            for control in (UTF8_CONTROLS if locale == "C.UTF-8"
                            else [b"\x1b", b"\x07", b"\x7f"]):
                self.assertNotIn(control, line, (locale, line))
            if locale == "C":
                self.assertFalse(any(0x80 <= b <= 0x9f for b in line),
                                 (locale, line))

    def test_the_converter_masks_them_on_a_terminal_only(self):
        for locale, column in LOCALES.items():
            with self.subTest(locale=locale):
                menus = self.menus("menus-" + locale)
                program = copy_program(CONVERTER, menus)
                status, shown = on_terminal([program], menus, locale)
                self.assertEqual(status, 0, shown)
                self.assert_no_control(shown, locale)
                announced = sorted(line for line in shown.split(b"\n")
                                   if line.startswith(b"Converting: "))
                self.assertEqual(announced, sorted(
                    b"Converting: " + row[column] + b".mnu" for row in NAMES))

                again = self.menus("again-" + locale)
                program = copy_program(CONVERTER, again)
                status, written = redirected([program], again, locale)
                self.assertEqual(status, 0, written)
                for stem, _, _ in NAMES:
                    self.assertIn(b"Converting: " + stem + b".mnu\r\n",
                                  written)

    def test_the_preview_escapes_them_on_a_terminal_only(self):
        for locale in LOCALES:
            for row, options in enumerate(([], ["--format=json"], ["--dot"])):
                with self.subTest(locale=locale, options=options):
                    menus = self.menus(f"menus-{locale}-{row}")
                    command = [CHECK, *options, menus]
                    graph = os.path.join(self.root, "graph.dot")
                    # With --dot the listing goes to standard error: on the
                    # terminal, while the graph goes to a file.
                    shell = ["sh", "-c", shlex.join(command) + " >" +
                             shlex.quote(graph)] if "--dot" in options \
                        else command
                    _, shown = on_terminal(shell, self.root, locale)
                    self.assert_no_control(shown, locale)
                    _, written = redirected(command, self.root, locale)
                    if options == ["--format=json"]:
                        self.assertIn(b'"d\\u202eunm.mnu"', shown)
                        self.assertIn(b'"d\xe2\x80\xaeunm.mnu"', written)
                        continue
                    self.assertIn(b"a\\x1B[2J.mnu: legacy copy", shown)
                    self.assertIn(b"d\\xE2\\x80\\xAEunm.mnu: legacy copy",
                                  shown)
                    if locale == "C.UTF-8":
                        # Redirected, a bidirectional control stays the
                        # character it is.
                        self.assertIn(b"d\xe2\x80\xaeunm.mnu: legacy copy",
                                      written)

if __name__ == "__main__":
    unittest.main()
