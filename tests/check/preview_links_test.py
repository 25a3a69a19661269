"""Links among menus: the preview of a directory in which one menu name is
a symbolic link or a hard link to another menu must predict the real run
started right after it, whichever of the two the directory lists first.

A symbolic link is moved aside as a link, and its legacy copy is read
through it: listed after the menu it leads to, it reads that menu already
converted. A hard link is moved aside like any file and keeps the legacy
bytes, whatever happens to the other name.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
  MENUCONVERT_LAUNCHER   optional command prefix, such as Wine
  MENUCONVERT_PLATFORM   "posix" (the default) or "windows"
"""

import json
import os
import shutil
import subprocess
import unittest
from dataclasses import dataclass

from preview_run_test import (CHECK, CLEAN, CONVERTER, TIMEOUT_SECONDS,
                              PreviewCase, real_run_end, run_copy, snapshot,
                              text_bytes)
from menutest import LAUNCHER

PLATFORM = os.environ.get("MENUCONVERT_PLATFORM", "posix")


def lines(*fields):
    return b"".join(field + b"\r\n" for field in fields)


CLEAN_CONVERTED = lines(
    b"Menu description", b"Title", b"Name", b"00000000000000000000", b"", b"",
    b"Top", b"Second", b"Prompt", b"0", b"0", b"", b"", b"",
    b"(A)", b"", b"", b"A", b"A", b"10000000000000000000", b"0", b"0", b"0",
    b"", b"", b"", b"0", b"0", b"0", b"0", b"0", b"0", b"0", b"0", b"0", b"0",
    b"1",
    b"GO", b"A", b"X", b"0", b"", b"")

# A menu of no commands whose converted form is read as a legacy menu
# without a stop, and what it becomes once and twice converted.
NUMBERS = lines(b"Top", b"5", b"0", b"Title", b"", b"6", b"7", b"0", b"0",
                b"0", b"0", b"0")
NUMBERS_CONVERTED = lines(
    b"Menu description", b"Title", b"7", b"00000000000000000000", b"", b"",
    b"Top", b"5", b"6", b"0", b"0", b"", b"", b"")
NUMBERS_CONVERTED_TWICE = lines(
    b"Menu description", b"00000000000000000000", b"Top",
    b"05670000000000000000", b"", b"", b"", b"", b"", b"0", b"0", b"", b"",
    b"")

# Windows programs under Wine see no symbolic link: CreateSymbolicLinkW
# answers success and makes none, and a link made on the Linux side shows
# as the file it leads to, so neither the preview nor anything else there
# can tell it from a hard link.
NO_SYMBOLIC_LINKS = {
    "windows": "Wine cannot stage a symbolic link that a Windows program "
               "sees as one",
}


def copy_of(name):
    return name.split(".")[0] + ".oldmnu"


@dataclass(frozen=True)
class Row:
    label: str
    kind: str  # "symbolic" or "hard"
    link_listed_first: bool
    menu: bytes  # the menu the link leads to
    exit_status: int
    stops_at_link: bool
    report: str
    # The entries afterwards, with LINK and TARGET for the two names and
    # LINK_COPY and TARGET_COPY for their legacy copies.
    after: dict


ROWS = [
    Row("a symbolic link listed before the menu it leads to", "symbolic",
        True, CLEAN, 0, False, None,
        {"LINK": CLEAN_CONVERTED, "TARGET": CLEAN_CONVERTED}),
    # The link's legacy copy leads to the converted menu, which is no legacy
    # menu; the converted file under the link's name stays empty.
    Row("a symbolic link listed after the menu it leads to", "symbolic",
        False, CLEAN, 217, True, "EInOutError : Invalid input",
        {"LINK": b"", "LINK_COPY": ("symbolic link to", "TARGET"),
         "TARGET": CLEAN_CONVERTED, "TARGET_COPY": CLEAN}),
    Row("a symbolic link listed after a menu that converts twice",
        "symbolic", False, NUMBERS, 0, False, None,
        {"LINK": NUMBERS_CONVERTED_TWICE, "TARGET": NUMBERS_CONVERTED}),
    Row("a hard link listed before the other name", "hard",
        True, CLEAN, 0, False, None,
        {"LINK": CLEAN_CONVERTED, "TARGET": CLEAN_CONVERTED}),
    Row("a hard link listed after the other name", "hard",
        False, CLEAN, 0, False, None,
        {"LINK": CLEAN_CONVERTED, "TARGET": CLEAN_CONVERTED}),
]


class LinksAmongMenus(PreviewCase):

    def setUp(self):
        super().setUp()
        self.staged = 0

    def stage(self, kind, link_listed_first, menu):
        """A menu directory of one menu and one link to it, listed in the
        order asked for; the converter takes the names in the order the
        directory lists them, as os.listdir does. Which order a directory
        gives depends on the names or on the order they were made in, so
        each is tried."""
        for link, target in (("a.mnu", "b.mnu"), ("b.mnu", "a.mnu")):
            for link_made_first in (False, True):
                self.staged += 1
                menus = os.path.join(self.root, f"menus-{self.staged}")
                os.mkdir(menus)
                link_path = os.path.join(menus, link)
                target_path = os.path.join(menus, target)
                if kind == "symbolic" and link_made_first:
                    os.symlink(target, link_path)
                with open(target_path, "wb") as handle:
                    handle.write(menu)
                if kind == "symbolic" and not link_made_first:
                    os.symlink(target, link_path)
                if kind == "hard":
                    os.link(target_path, link_path)
                order = os.listdir(menus)
                if (order.index(link) < order.index(target)) == \
                        link_listed_first:
                    return menus, link, target
                shutil.rmtree(menus)
        self.fail("no staging lists the link in the order asked for")

    def run_program(self, command, cwd):
        return subprocess.run(LAUNCHER + command, cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT_SECONDS)

    def test_the_preview_predicts_the_run(self):
        for row in ROWS:
            with self.subTest(row.label):
                if row.kind == "symbolic" and PLATFORM in NO_SYMBOLIC_LINKS:
                    self.skipTest(f"{PLATFORM}: {NO_SYMBOLIC_LINKS[PLATFORM]}")
                self.check_row(row)

    def check_row(self, row):
        menus, link, target = self.stage(row.kind, row.link_listed_first,
                                         row.menu)
        output = menus + "-output"
        os.mkdir(output)
        before = snapshot(menus)
        completed = self.run_program(
            [CHECK, "--format=json", "--output", os.path.basename(output),
             os.path.basename(menus)], self.root)
        preview = json.loads(completed.stdout.decode("utf-8"))
        self.assertEqual(snapshot(menus), before, "the preview wrote")
        run = preview["run"]
        self.assertEqual(
            run, {"exit_status": row.exit_status,
                  "stops_at": link if row.stops_at_link else None,
                  "report": row.report})

        real = run_copy(CONVERTER, menus, LAUNCHER, TIMEOUT_SECONDS)
        stops_at, report = real_run_end(real.returncode, real.stdout)
        self.assertEqual(run["exit_status"], real.returncode, real.stdout)
        self.assertEqual(text_bytes(run["stops_at"]), stops_at, real.stdout)
        self.assertEqual(text_bytes(run["report"]), report, real.stdout)

        names = {"LINK": link, "TARGET": target, "LINK_COPY": copy_of(link),
                 "TARGET_COPY": copy_of(target)}
        expected = {names[role]: value for role, value in row.after.items()
                    if not isinstance(value, tuple)}
        for role, (_, leads_to) in ((role, value)
                                    for role, value in row.after.items()
                                    if isinstance(value, tuple)):
            expected[names[role]] = ("link", names[leads_to])
            self.assertEqual(os.readlink(os.path.join(menus, names[role])),
                             names[leads_to])
        self.assertEqual(snapshot(menus), expected)
        # Every file the preview has converting holds its --output bytes.
        for file in preview["files"]:
            if file["outcome"] == "stops":
                continue
            with open(os.path.join(output, file["name"]), "rb") as handle:
                self.assertEqual(handle.read(), expected[file["name"]],
                                 file["name"])


if __name__ == "__main__":
    unittest.main()
