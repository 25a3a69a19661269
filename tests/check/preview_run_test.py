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
import tempfile
import time
import unittest

import legacy_generator

from menutest import (START_UP_LINES, VERSION, as_user,  # noqa: F401
                      run_copy, snapshot)

CONVERTER = os.environ.get("MENUCONVERT_EXE", "")
CHECK = os.environ.get("MENUCONVERT_CHECK_EXE", "")
TIMEOUT_SECONDS = 60
HEADER = b"Top\r\nSecond\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
ENTRY = b"(A)\r\nA\r\n\r\nA\r\nGO\r\nX\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n"
CLEAN = HEADER + ENTRY
# Its line 19, the first value, is no number: the conversion stops there.
BAD_NUMBER = HEADER + ENTRY.replace(b"\r\n0\r\n0\r\n0", b"\r\nx\r\n0\r\n0", 1)
STOP = (b'19: error: "x" is not a number: the conversion would stop here '
        b'with "EInOutError : Invalid input"\n')
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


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

    def check(self, *arguments, timeout=TIMEOUT_SECONDS, env=None):
        return subprocess.run([CHECK, *arguments], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, env=env)

    def check_json(self, *arguments):
        completed = self.check("--format=json", *arguments)
        return completed.returncode, json.loads(
            completed.stdout.decode("utf-8", "surrogateescape"))

    def run_converter(self, directory):
        completed = run_copy(CONVERTER, directory, timeout=TIMEOUT_SECONDS)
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
        # Every menu the run converted is told converted, one that ends at a
        # whole block too: no legacy copy of its name converts to more.
        _, after = self.check_json(menus)
        states = {text_bytes(f["name"]): f["state"] for f in after["files"]}
        for name in converted:
            self.assertEqual(states[name], "converted", name)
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
                       "message": "another program holds it open, so that the run cannot open it alone: the conversion "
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


    def test_a_device_is_told_by_its_type_and_never_opened(self):
        # Opening a device can do something of its own; the preview, of the
        # directory or of the file, never opens the link that leads to one.
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace (apt-get install strace)")
        trial = subprocess.run([strace, "-qq", "-o", os.devnull, "true"],
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=TIMEOUT_SECONDS)
        if trial.returncode != 0:
            self.skipTest("this machine refuses strace: "
                          + trial.stderr.decode(errors="replace").strip())
        # A leak check cannot run under a tracer.
        environment = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [
            os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))
        menus = self.directory("menus", {})
        os.symlink("/dev/zero", os.path.join(menus, "zero.mnu"))
        trace = os.path.join(self.root, "trace.txt")
        for arguments, status in (([menus], 2),
                                  ([os.path.join(menus, "zero.mnu")], 3)):
            with self.subTest(arguments=arguments):
                completed = subprocess.run(
                    [strace, "-f", "-qq", "-o", trace, "-e",
                     "trace=open,openat,openat2", CHECK, *arguments],
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=TIMEOUT_SECONDS, env=environment)
                self.assertEqual(completed.returncode, status)
                with open(trace) as handle:
                    opens = [line for line in handle if "zero." in line]
                self.assertEqual(opens, [])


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

    def test_the_file_the_run_stops_at_is_a_stop(self):
        # It would convert with a loss (header field 5), but its legacy copy
        # name is one character too long (256), so the run stops there and
        # converts nothing.
        name = "n" * 249 + ".mnu"
        menus = self.directory("menus", {
            name: HEADER.replace(b"Title\r\n\r\n", b"Title\r\nMAIN\r\n")
            + ENTRY})
        output = self.directory("out", {})
        status, preview = self.check_json("--output", output, menus)
        self.assertEqual(status, 2)
        self.assertEqual(os.listdir(output), [])
        self.assertEqual(
            [(f["name"], f["outcome"], f["items"]) for f in preview["files"]],
            [(name, "stops", [])])
        self.assertEqual(preview["summary"], {
            "files": 1, "converts": 0, "converts_with_losses": 0, "stops": 1,
            "states": {"legacy": 1, "converted": 0, "unfinished": 0,
                       "empty": 0, "other": 0, "unknown": 0}})
        self.assertEqual(
            [(f["file"], f["severity"], f["kind"])
             for f in preview["findings"]],
            [(name, "error", "legacy_copy_name_too_long"),
             (name, "warning", "header_field_never_written")])
        listing = self.check(menus).stdout.decode()
        self.assertIn(f"{name}: the conversion would stop at this file\n",
                      listing)
        real_status, real_stdout = self.run_converter(menus)
        self.assertEqual(real_status, preview["run"]["exit_status"])
        self.assertEqual(real_run_end(real_status, real_stdout),
                         (announced_form(name.encode()),
                          preview["run"]["report"].encode()))

    def test_every_json_field_and_the_summary(self):
        name = "caf\xe9-\udcff.mnu"  # one UTF-8 letter, one byte that is none
        menus = self.directory("menus", {
            os.fsdecode(name.encode("utf-8", "surrogateescape")): CLEAN,
            "bad.mnu": BAD_NUMBER})
        status, preview = self.check_json(menus)
        self.assertEqual(status, 2)
        self.assertEqual(sorted(preview), ["directory", "files", "findings",
                                           "recovery", "run", "summary"])
        self.assertEqual(preview["recovery"], {
            "action": "none", "steps": [], "needs_backup": [],
            "name_unknown": [], "copies_left": [], "uncertain": [],
            "recover": None})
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
                       "empty": 0, "other": 0, "unknown": 0}})
        listing = self.check(menus).stdout.decode("utf-8", "surrogateescape")
        self.assertTrue(listing.endswith(
            "summary: 2 files; converting cleanly: 1, with losses: 0, "
            "stopping: 1; predicted exit status: 217; legacy: 2, converted: "
            "0, unfinished: 0, empty: 0, other: 0, unknown: 0\n"), listing)
        quiet = self.check("-q", menus).stdout
        self.assertEqual(quiet, (
            b"bad.mnu:19: error: \"x\" is not a number: the conversion would "
            b"stop here with \"EInOutError : Invalid input\"\n"
            b"run: stops at bad.mnu with \"EInOutError : Invalid input\" "
            b"and ends with exit status 217\n"
            b"summary: 2 files; converting cleanly: 1, with losses: 0, "
            b"stopping: 1; predicted exit status: 217; legacy: 2, converted: "
            b"0, unfinished: 0, empty: 0, other: 0, unknown: 0\n"))


def locale_environment(variables):
    """This process's environment with only `variables` of the locale."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LC_ALL", "LC_CTYPE", "LANG")}
    environment.update(variables)
    return environment


class UnreadableDirectory(PreviewCase):

    def test_a_menu_directory_that_cannot_be_listed_gives_status_3(self):
        # Mode 0311 keeps everyone but root from listing it; root previews
        # it as another user, with a copy of the preview that user may run.
        menus = self.directory("menus", {"a.mnu": CLEAN})
        check = os.path.join(self.root, os.path.basename(CHECK))
        shutil.copy2(CHECK, check)
        os.chmod(menus, 0o311)
        self.addCleanup(os.chmod, menus, 0o755)
        as_other_user = None
        if os.geteuid() == 0:
            os.chmod(self.root, 0o755)
            as_other_user = as_user(65534)
        completed = subprocess.run(
            [check, "--format=json", menus], stdin=subprocess.DEVNULL,
            capture_output=True, timeout=TIMEOUT_SECONDS,
            preexec_fn=as_other_user)
        self.assertEqual(completed.returncode, 3, completed.stderr)
        self.assertEqual(completed.stderr, b"")
        preview = json.loads(completed.stdout)
        self.assertEqual(preview["findings"], [{
            "file": None, "line": None, "severity": "error",
            "kind": "directory_cannot_be_read",
            "message": "the menu directory cannot be read: the run stops "
                       "before it touches any file, with \"EInOutError : "
                       "Access denied\""}])
        self.assertEqual(preview["run"], {
            "exit_status": 217, "stops_at": None,
            "report": "EInOutError : Access denied"})


class NamesAsTheTerminalShowsThem(PreviewCase):
    """A name in valid UTF-8 shows as itself where the locale's character
    set is UTF-8, as the converter's own line shows it; an escape stands
    only for what the terminal cannot show or what would break the line."""

    UBER = "\u00dcber.mnu".encode()
    ESCAPED_UBER = b"\\xC3\\x9Cber.mnu"
    LOCALES = [
        ({"LC_ALL": "C.UTF-8"}, UBER),
        ({"LANG": "de_DE.utf8"}, UBER),
        ({"LC_ALL": "", "LC_CTYPE": "sr_RS.UTF-8@latin", "LANG": "C"}, UBER),
        ({"LC_ALL": "C", "LANG": "en_US.UTF-8"}, ESCAPED_UBER),
        ({"LC_CTYPE": "POSIX", "LANG": "en_US.UTF-8"}, ESCAPED_UBER),
        ({"LANG": "de_DE.ISO-8859-1"}, ESCAPED_UBER),
        ({}, ESCAPED_UBER),
    ]

    def test_the_locale_decides_and_the_run_announces_the_same_name(self):
        menus = self.directory("menus", {os.fsdecode(self.UBER): BAD_NUMBER})
        for variables, shown in self.LOCALES:
            with self.subTest(locale=variables):
                completed = self.check(menus,
                                       env=locale_environment(variables))
                self.assertEqual(completed.returncode, 2, completed.stderr)
                self.assertEqual(completed.stdout, (
                    shown + b": legacy copy " +
                    shown.replace(b".mnu", b".oldmnu") + b"\n" +
                    shown + b": state legacy\n" +
                    shown + b":" + STOP +
                    shown + b": the conversion would stop at this file\n"
                    b"run: stops at " + shown + b" with \"EInOutError : "
                    b"Invalid input\" and ends with exit status 217\n"
                    b"summary: 1 file; converting cleanly: 0, with losses: 0, "
                    b"stopping: 1; predicted exit status: 217; legacy: 1, "
                    b"converted: 0, unfinished: 0, empty: 0, other: 0, unknown: 0\n"))
        status, stdout = self.run_converter(menus)
        self.assertEqual(status, 217)
        self.assertIn(b"\r\nConverting: " + self.UBER + b"\r\n", stdout)

    def test_escapes_only_what_a_utf8_terminal_cannot_show(self):
        rows = [
            (b"\xff.mnu", b"\\xFF.mnu"),                # no UTF-8
            (b"\xc2\x9b.mnu", b"\\xC2\\x9B.mnu"),      # a C1 control, CSI
            (b"tab\t.mnu", b"tab\\x09.mnu"),
            (b'a\\b".mnu', b'a\\\\b\\".mnu'),          # no separator here
            ("\u83dc\u5355.mnu".encode(), "\u83dc\u5355.mnu".encode()),
        ]
        menus = self.directory("menus", {})
        for name, _ in rows:
            with open(os.path.join(os.fsencode(menus), name), "wb") as menu:
                menu.write(BAD_NUMBER)
        for name, shown in rows:
            with self.subTest(name=name):
                path = os.path.join(os.fsencode(menus), name)
                completed = self.check("-q", path,
                                       env=locale_environment(
                                           {"LC_ALL": "C.UTF-8"}))
                self.assertEqual(completed.stdout, (
                    os.fsencode(menus) + b"/" + shown + b":" + STOP +
                    b"summary: 1 file; converting cleanly: 0, with losses: "
                    b"0, stopping: 1; legacy: 1, converted: 0, unfinished: 0, "
                    b"empty: 0, other: 0, unknown: 0\n"))


class CommandLine(PreviewCase):
    """The whole command line is checked before any menu file is read."""

    def test_refuses_an_output_directory_before_any_preview(self):
        menus = self.directory("menus", {"a.mnu": CLEAN})
        missing = os.path.join(self.root, "missing")
        a_file = os.path.join(menus, "a.mnu")
        for output, message in (
                (missing, f"{missing} is not an existing directory"),
                (a_file, f"{a_file} is not an existing directory"),
                (menus, f"{menus} is the menu directory itself: give "
                        "another directory"),
                (os.path.join(menus, "."), f"{menus}/. is the menu directory "
                                           "itself: give another directory")):
            with self.subTest(output=output):
                completed = self.check("--output", output, menus)
                self.assertEqual(completed.returncode, 3)
                self.assertEqual(completed.stdout, b"")
                self.assertEqual(completed.stderr, (
                    f"menuconvert-check: {message}\n").encode())
                self.assertEqual(sorted(os.listdir(menus)), ["a.mnu"])

    def test_a_name_that_names_nothing_is_no_file(self):
        menus = self.directory("menus", {"a.mnu": CLEAN})
        missing = os.path.join(self.root, "nope")
        completed = self.check(missing)
        self.assertEqual((completed.returncode, completed.stdout,
                          completed.stderr),
                         (3, b"", f"menuconvert-check: {missing} does not "
                                  "exist\n".encode()))
        completed = self.check("-q", os.path.join(menus, "a.mnu"), missing)
        self.assertEqual(completed.returncode, 3)
        self.assertEqual(completed.stdout, b"summary: 1 file; converting "
                         b"cleanly: 1, with losses: 0, stopping: 0; legacy: 1, "
                         b"converted: 0, unfinished: 0, empty: 0, other: 0, unknown: 0\n")


class OutputDirectory(PreviewCase):
    def test_links_in_the_output_directory_are_replaced_never_written(self):
        # A hard-link snapshot of the menus (cp -al), and symbolic links to
        # them, absolute, relative and dangling: each output replaces the
        # link, and the legacy menus stay as they are.
        files = {"a.mnu": CLEAN, "b.mnu": HEADER + ENTRY * 3,
                 "c.mnu": HEADER}
        menus = self.directory("menus", files)
        reference = self.directory("reference", files)
        self.assertEqual(self.run_converter(reference)[0], 0)
        converted = snapshot(reference)
        hard = self.directory("hard", {})
        symbolic = self.directory("symbolic", {})
        for name in files:
            os.link(os.path.join(menus, name), os.path.join(hard, name))
        os.symlink(os.path.join(menus, "a.mnu"),
                   os.path.join(symbolic, "a.mnu"))
        os.symlink(os.path.join("..", "menus", "b.mnu"),
                   os.path.join(symbolic, "b.mnu"))
        os.symlink("missing.mnu", os.path.join(symbolic, "c.mnu"))
        before = snapshot(menus)
        for output in (hard, symbolic):
            with self.subTest(output=os.path.basename(output)):
                completed = self.check("--output", output, menus)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(snapshot(menus), before)
                self.assertEqual(sorted(os.listdir(output)), sorted(files))
                for name in files:
                    status = os.lstat(os.path.join(output, name))
                    self.assertTrue(stat.S_ISREG(status.st_mode), name)
                    self.assertEqual(status.st_nlink, 1, name)
                self.assertEqual(snapshot(output), converted)

    def test_a_file_it_cannot_put_in_place_leaves_no_new_file(self):
        menus = self.directory("menus", {"a.mnu": CLEAN})
        output = self.directory("out", {"a.mnu": None})  # a directory
        completed = self.check("--output", output, menus)
        self.assertEqual(completed.returncode, 3)
        self.assertEqual(
            completed.stderr,
            b"menuconvert-check: cannot write "
            + os.path.join(output, "a.mnu").encode() + b" (I/O error 5)\n")
        self.assertEqual(os.listdir(output), ["a.mnu"])
        self.assertEqual(os.listdir(os.path.join(output, "a.mnu")), [])

    def test_version_and_help(self):
        self.assertEqual(self.check("--version").stdout,
                         b"menuconvert-check " + VERSION.encode() + b"\n")
        self.assertTrue(self.check("-h").stdout.startswith(b"Usage: "))


if __name__ == "__main__":
    unittest.main()
