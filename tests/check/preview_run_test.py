"""menuconvert-check run as a real process on real menu directories.

The preview of a directory must predict the converter's own run on it: the
same exit status, the same file to stop at, the same report line, and with
--output the very bytes the converter writes. Every JSON output here is read
back with the json module.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
  MENUCONVERT_VERSION    the version the build gives both
"""

import concurrent.futures
import fnmatch
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "reference"))
import legacy_generator  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "end_to_end"))
from harness import START_UP_LINES, VERSION  # noqa: E402

CONVERTER = os.environ.get("MENUCONVERT_EXE", "")
CHECK = os.environ.get("MENUCONVERT_CHECK_EXE", "")
TIMEOUT_SECONDS = 60
HEADER = b"Top\r\nSecond\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
ENTRY = b"(A)\r\nA\r\n\r\nA\r\nGO\r\nX\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n"
CLEAN = HEADER + ENTRY
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def snapshot(directory):
    state = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        mode = os.lstat(path).st_mode
        if stat.S_ISREG(mode):
            with open(path, "rb") as handle:
                state[name] = handle.read()
        else:
            state[name] = stat.S_IFMT(mode)
    return state


def printed_lines(stdout):
    return stdout.split(b"\r\n")[:-1]


def real_run_end(status, stdout):
    """The stop file and the report line of a real run, as bytes or None."""
    lines = printed_lines(stdout)
    announced = [line[len(b"Converting: "):] for line in lines
                 if line.startswith(b"Converting: ")]
    if status == 0:
        return None, None
    if status == 217:
        start = lines.index(next(l for l in lines
                                 if l.startswith(b"An unhandled exception")))
        return (announced[-1] if announced else None), lines[start + 1]
    last = lines[-1]
    if last.startswith(b"Unable to rename menu file: "):
        return announced[-1], last
    return None, last


def announced_form(name):
    """`name` as its "Converting: " line shows it: a console line holds at
    most 255 characters."""
    if name is None:
        return None
    return (b"Converting: " + name)[:255][len(b"Converting: "):]


def text_bytes(value):
    return None if value is None else value.encode("utf-8", "surrogateescape")


class PreviewCase(unittest.TestCase):

    def setUp(self):
        for name, path in (("MENUCONVERT_EXE", CONVERTER),
                           ("MENUCONVERT_CHECK_EXE", CHECK)):
            if not path or not os.path.isfile(path):
                self.fail(f"{name} must name the built program, not {path!r}")
        self.root = tempfile.mkdtemp(prefix="menuconvert-check-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def directory(self, name, files):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        for entry, content in files.items():
            target = os.path.join(path, entry)
            if content is None:
                os.mkdir(target)
            else:
                with open(target, "wb") as handle:
                    handle.write(content)
        return path

    def check(self, *arguments, timeout=TIMEOUT_SECONDS):
        return subprocess.run([CHECK, *arguments], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def check_json(self, *arguments):
        completed = self.check("--format=json", *arguments)
        return completed.returncode, json.loads(
            completed.stdout.decode("utf-8", "surrogateescape"))

    def run_converter(self, directory):
        executable = os.path.join(directory, os.path.basename(CONVERTER))
        shutil.copy2(CONVERTER, executable)
        completed = subprocess.run([executable], cwd=directory,
                                   stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT_SECONDS)
        os.unlink(executable)
        return completed.returncode, completed.stdout


def generated_directory(r):
    """The entries of one menu directory: generated legacy menus under names
    that share legacy copies, carry several dots or capitals, beside stale
    legacy copies and directories named like menu files."""
    stems = ["main", "files", "Sysop", "x", "door", "MAIN"]
    files = {}
    for _ in range(r.randrange(1, 6)):
        stem = r.choice(stems)
        name = r.choice([stem + ".mnu", stem + ".MNU", stem + ".old.mnu",
                         stem + ".Mnu", "." + stem + ".mnu"])
        files[name] = legacy_generator.generate(r)
    roll = r.random()
    if roll < 0.15:
        files[r.choice(stems) + ".oldmnu"] = b"stale legacy copy\r\n"
    elif roll < 0.22:
        files[r.choice(stems) + ".oldmnu"] = None
    if r.random() < 0.1:
        files[r.choice(stems) + "dir.mnu"] = None
    if r.random() < 0.05:
        files["n" * 250 + ".mnu"] = CLEAN  # its legacy copy name is too long
    return files


class DirectoryPrediction(PreviewCase):
    """The differential test: on each generated directory the preview and
    the real run must agree."""

    CASES = int(os.environ.get("MENUCONVERT_CHECK_CASES", "300"))

    def test_prediction_matches_the_real_run(self):
        for number in range(self.CASES):
            r = random.Random(f"menu directory {number}")
            with self.subTest(case=number):
                self.compare(number, generated_directory(r))

    def compare(self, number, files):
        menus = self.directory(f"case-{number}", files)
        output = self.directory(f"out-{number}", {})
        before = snapshot(menus)
        status, preview = self.check_json("--output", output, menus)
        self.assertEqual(snapshot(menus), before, "the preview wrote")
        self.assertIn(status, (0, 1, 2, 3))
        for file in preview["files"]:
            self.assertIn(file["state"], ("legacy", "empty"), file["name"])
        run = preview["run"]

        real_status, real_stdout = self.run_converter(menus)
        stops_at, report = real_run_end(real_status, real_stdout)
        self.assertEqual(run["exit_status"], real_status, real_stdout)
        self.assertEqual(announced_form(text_bytes(run["stops_at"])),
                         stops_at, real_stdout)
        self.assertEqual(text_bytes(run["report"]), report, real_stdout)

        names = [text_bytes(f["name"]) for f in preview["files"]]
        announced = [line[len(b"Converting: "):]
                     for line in printed_lines(real_stdout)
                     if line.startswith(b"Converting: ")]
        self.assertEqual([announced_form(n) for n in names[:len(announced)]],
                         announced)
        converted = names[:max(0, len(announced) - (real_status != 0))]
        for name in converted:
            path = os.path.join(os.fsencode(output), name)
            with open(path, "rb") as predicted, \
                    open(os.path.join(os.fsencode(menus), name), "rb") as real:
                self.assertEqual(predicted.read(), real.read(), name)
        # Every menu the run converted is told converted, but one that ends
        # at a whole block: a run stopped there leaves the same bytes.
        _, after = self.check_json(menus)
        states = {text_bytes(f["name"]): f["state"] for f in after["files"]}
        for name in converted:
            size = os.path.getsize(os.path.join(os.fsencode(menus), name))
            self.assertEqual(states[name],
                             "unfinished" if size % 256 == 0 else "converted",
                             name)
        shutil.rmtree(menus)
        shutil.rmtree(output)


class SecondRun(PreviewCase):
    """A run over menus that begin as converted ones refuses to start, names
    each in listing order (after any legacy copy), touches nothing, and the
    preview told it so beforehand."""

    NOTHING = b"Nothing was converted: restore or move the files above first."

    def converted_directory(self, name):
        """The sample menus and one more, converted by a real run."""
        files = {"m0.mnu": CLEAN}
        for entry in os.listdir(EXAMPLES):
            if entry.endswith(".mnu"):
                with open(os.path.join(EXAMPLES, entry), "rb") as handle:
                    files[entry] = handle.read()
        menus = self.directory(name, files)
        status, _ = self.run_converter(menus)
        self.assertEqual(status, 0)
        return menus

    def test_refused_as_the_preview_predicts(self):
        def whole(menus):
            return {}

        def mixed(menus):
            first = os.path.join(menus, "main.mnu")
            with open(first, "rb") as handle:
                cut = handle.read()[:256]
            return {"cut.mnu": cut, "legacy.mnu": CLEAN, "Z.MNU": CLEAN,
                    "files.oldmnu": b"stale legacy copy\r\n"}

        table = [("a converted directory", whole, ["converted"]),
                 ("converted, unfinished and legacy menus beside a legacy copy",
                  mixed, ["converted", "unfinished", "legacy"])]
        for number, (what, extra, states) in enumerate(table):
            with self.subTest(what):
                menus = self.converted_directory(f"second-{number}")
                for entry, content in extra(menus).items():
                    with open(os.path.join(menus, entry), "wb") as handle:
                        handle.write(content)
                before = snapshot(menus)
                _, preview = self.check_json(menus)
                told = [(text_bytes(f["name"]), f["state"])
                        for f in preview["files"]]
                # A whole converted menu of whole blocks is told unfinished.
                told_states = {state for _, state in told}
                self.assertLessEqual(set(states) - {"converted"}, told_states)
                self.assertLessEqual(told_states, set(states) | {"unfinished"})
                copies = sorted(n for n in os.listdir(menus)
                                if n.endswith(".oldmnu"))

                status, stdout = self.run_converter(menus)
                self.assertEqual(snapshot(menus), before, "the run touched")
                self.assertEqual(status, 1)
                self.assertEqual(stdout, START_UP_LINES + b"".join(
                    [b"Found a legacy copy of an earlier run: "
                     + os.fsencode(n) + b"\r\n" for n in copies]
                    + [b"Already converted: " + n + b"\r\n"
                       for n, state in told if state != "legacy"]
                    + [self.NOTHING + b"\r\n"]))
                self.assertEqual(preview["run"], {
                    "exit_status": 1, "stops_at": None,
                    "report": self.NOTHING.decode("ascii")})


class SharedReading(PreviewCase):

    def test_previews_of_the_same_files_at_once_never_fail(self):
        menus = self.directory("menus", {f"m{n}.mnu": HEADER + ENTRY * 20
                                         for n in range(8)})
        expected = self.check(menus)
        self.assertEqual(expected.returncode, 0, expected.stderr)
        files = sorted(os.path.join(menus, name) for name in os.listdir(menus))
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for _ in range(25):
                runs = [pool.submit(self.check, menus),
                        pool.submit(self.check, menus),
                        pool.submit(self.check, *files),
                        pool.submit(self.check, *files)]
                for run in runs[:2]:
                    self.assertEqual(run.result().stdout, expected.stdout)
                for run in runs:
                    self.assertEqual(run.result().returncode, 0,
                                     run.result().stdout)

    def test_a_file_held_by_the_converter_is_an_error_on_that_file(self):
        import fcntl
        menus = self.directory("menus", {"a.mnu": CLEAN, "b.mnu": CLEAN})
        with open(os.path.join(menus, "b.mnu"), "rb") as holder:
            fcntl.flock(holder.fileno(), fcntl.LOCK_EX | fcntl.LOCK_NB)
            status, preview = self.check_json(menus)
        self.assertEqual(status, 2)
        self.assertEqual(preview["run"], {
            "exit_status": 217, "stops_at": "b.mnu",
            "report": "EInOutError : Access denied"})
        self.assertIn({"file": "b.mnu", "line": None, "severity": "error",
                       "kind": "held_by_another_process",
                       "message": "another process holds it: the conversion "
                                  "would stop here with \"EInOutError : "
                                  "Access denied\""},
                      preview["findings"])


class NotRegularFiles(PreviewCase):

    def test_a_fifo_and_an_endless_device_end_at_once_with_an_error(self):
        menus = self.directory("menus", {})
        os.mkfifo(os.path.join(menus, "pipe.mnu"))
        os.symlink("/dev/zero", os.path.join(menus, "zero.mnu"))
        for arguments, status in (([menus], 2),
                                  ([os.path.join(menus, "pipe.mnu")], 3),
                                  ([os.path.join(menus, "zero.mnu")], 3)):
            with self.subTest(arguments=arguments):
                started = time.monotonic()
                completed, preview = self.check_json(*arguments)
                self.assertLess(time.monotonic() - started, 1.0)
                self.assertEqual(completed, status)
                kinds = {f["kind"] for f in preview["findings"]}
                self.assertEqual(kinds, {"not_a_regular_file"})


class DirectoryFindings(PreviewCase):
    """Each directory finding on the smallest directory that shows it."""

    CONVERTED = (b"Menu description\r\nTitle\r\n0\r\n00100000000000000000\r\n"
                 b"\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n\r\n\r\n\r\n")

    def test_each_finding(self):
        long_name = "n" * 250 + ".mnu"
        table = [
            # The file named is the later of the two in the listing.
            ({"main.mnu": CLEAN, "main.old.mnu": CLEAN},
             ("main*", None, "warning", "shared_legacy_copy")),
            ({"main.mnu": CLEAN, "main.oldmnu": b"old"},
             ("main.oldmnu", None, "error", "legacy_copy_present")),
            ({"main.mnu": CLEAN, "main.oldmnu": None},
             ("main.oldmnu", None, "error", "legacy_copy_is_a_directory")),
            ({"dir.mnu": None},
             ("dir.mnu", None, "error", "not_a_regular_file")),
            ({long_name: CLEAN},
             (long_name, None, "error", "legacy_copy_name_too_long")),
            ({"done.mnu": self.CONVERTED},
             ("done.mnu", None, "error", "already_converted")),
            ({"cut.mnu": HEADER[:30]},
             ("cut.mnu", 6, "warning", "ends_inside_header")),
            ({"cut.mnu": CLEAN + b"(B)\r\nB\r\n"},
             ("cut.mnu", 29, "warning", "ends_inside_command")),
            ({"eof.mnu": CLEAN + b"\x1arest"},
             ("eof.mnu", 27, "warning", "bytes_after_end_of_file_character")),
        ]
        for number, (files, (file, line, severity, kind)) in enumerate(table):
            with self.subTest(kind=kind):
                menus = self.directory(f"case-{number}", files)
                status, preview = self.check_json(menus)
                found = [(file if fnmatch.fnmatchcase(f["file"], file)
                          else f["file"], f["line"], f["severity"], f["kind"])
                         for f in preview["findings"]]
                self.assertIn((file, line, severity, kind), found)
                self.assertEqual(status, 2 if severity == "error" else 1)
                # The prediction holds also here.
                real_status, real_stdout = self.run_converter(menus)
                self.assertEqual(preview["run"]["exit_status"], real_status)
                self.assertEqual(text_bytes(preview["run"]["report"]),
                                 real_run_end(real_status, real_stdout)[1])

    def test_every_json_field_and_the_summary(self):
        name = "caf\xe9-\udcff.mnu"  # one UTF-8 letter, one byte that is none
        menus = self.directory("menus", {
            os.fsdecode(name.encode("utf-8", "surrogateescape")): CLEAN,
            "bad.mnu": HEADER + ENTRY.replace(b"\r\n0\r\n0\r\n0", b"\r\nx\r\n0\r\n0", 1)})
        status, preview = self.check_json(menus)
        self.assertEqual(status, 2)
        self.assertEqual(sorted(preview), ["directory", "files", "findings",
                                           "recovery", "run", "summary"])
        self.assertEqual(preview["recovery"], {
            "action": "none", "steps": [], "needs_backup": [],
            "name_unknown": [], "copies_left": []})
        by_name = {f["name"]: f for f in preview["files"]}
        self.assertEqual(by_name[name], {
            "name": name, "legacy_copy": "caf\xe9-\udcff.oldmnu",
            "state": "legacy", "outcome": "converts", "legacy_commands": 1,
            "items": [{"key": "A", "text": "(A)", "legacy_command": 1,
                       "line": 13, "links": [0, 0, 0, 0],
                       "commands": [{"code": "GO", "data": "X",
                                     "legacy_command": 1, "line": 17}]}]})
        self.assertEqual(by_name["bad.mnu"]["outcome"], "stops")
        self.assertEqual(by_name["bad.mnu"]["items"], [])
        self.assertEqual(preview["findings"], [{
            "file": "bad.mnu", "line": 19, "severity": "error",
            "kind": "bad_number",
            "message": "\"x\" is not a number: the conversion would stop here "
                       "with \"EInOutError : Invalid input\""}])
        self.assertEqual(preview["summary"], {
            "files": 2, "converts": 1, "converts_with_losses": 0, "stops": 1,
            "states": {"legacy": 2, "converted": 0, "unfinished": 0,
                       "empty": 0, "other": 0}})
        listing = self.check(menus).stdout.decode("utf-8", "surrogateescape")
        self.assertTrue(listing.endswith(
            "summary: 2 files; converting cleanly: 1, with losses: 0, "
            "stopping: 1; predicted exit status: 217; legacy: 2, converted: "
            "0, unfinished: 0, empty: 0, other: 0\n"), listing)
        quiet = self.check("-q", menus).stdout
        self.assertEqual(quiet, (
            b"bad.mnu:19: error: \"x\" is not a number: the conversion would "
            b"stop here with \"EInOutError : Invalid input\"\n"
            b"summary: 2 files; converting cleanly: 1, with losses: 0, "
            b"stopping: 1; predicted exit status: 217; legacy: 2, converted: "
            b"0, unfinished: 0, empty: 0, other: 0\n"))


class OutputDirectory(PreviewCase):

    def test_refuses_a_missing_directory_and_the_menu_directory(self):
        menus = self.directory("menus", {"a.mnu": CLEAN})
        for output in (os.path.join(self.root, "missing"), menus,
                       os.path.join(menus, ".")):
            with self.subTest(output=output):
                completed = self.check("--output", output, menus)
                self.assertEqual(completed.returncode, 3)
                self.assertEqual(sorted(os.listdir(menus)), ["a.mnu"])

    def test_version_and_help(self):
        self.assertEqual(self.check("--version").stdout,
                         b"menuconvert-check " + VERSION.encode() + b"\n")
        self.assertTrue(self.check("-h").stdout.startswith(b"Usage: "))


if __name__ == "__main__":
    unittest.main()
