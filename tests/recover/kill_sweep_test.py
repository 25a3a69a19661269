"""menuconvert-recover after a converter killed at each of its system calls.

For each small menu directory of the table, the converter runs under strace,
which kills it with SIGKILL at the N-th call of one kind, for every kind of
call it makes and N = 1, 2, ... until a run ends without the kill. Each
directory a kill leaves is then recovered both ways, on fresh copies:

  --abort    gives the directory as it was before the run: every name, its
             bytes or link, its owner and mode;
  --continue gives the directory a clean run over the original leaves.

With the backup (the copy taken before the run with cp -a) both always end
so, with status 0. Without it each ends so too, or refuses with status 1 and
changes nothing; it then names the very files menuconvert-check's plan is
not sure of, or whose legacy menu only the backup holds, and the preview
says of each way just what it does. A backup that does not fit the
directory is refused, naming the file, and nothing is changed.
A recovery is killed in turn at its own renames, deletes, creates and
writes; what it leaves must be recovered the same two ways. Every run is
made by the directory's owner: root, or an unprivileged user owning a
directory of its own.

  MENUCONVERT_EXE          the converter
  MENUCONVERT_CHECK_EXE    the preview
  MENUCONVERT_RECOVER_EXE  the recovery
"""

import json
import os
import re
import shutil
import stat
import subprocess
import unittest
from dataclasses import dataclass, field
from typing import Dict

from harness import (EXECUTABLE, EXECUTABLE_NAME, PLATFORM,
                     RUN_TIMEOUT_SECONDS, ConverterCase)
from menus import many_keys_menu
from menutest import as_user

CHECK = os.environ.get("MENUCONVERT_CHECK_EXE", "")
RECOVER = os.environ.get("MENUCONVERT_RECOVER_EXE", "")
# A sanitized build starts each process many times slower: its sweep kills
# every third call of a kind that the unsanitized one kills at each, and a
# recovery in half as many directories.
SANITIZED = os.environ.get("MENUCONVERT_SANITIZED", "").upper() in (
    "1", "ON", "TRUE", "YES")
THINNING = 3 if SANITIZED else 1
# A user that exists nowhere on a test machine but as a number, and a
# second one.
OWNER = 65534
STRANGER = 65533

X, Y, Z = many_keys_menu(5), many_keys_menu(7), many_keys_menu(4)
# A dozen menus: one in capitals, two sharing the legacy copy name
# files.oldmnu; each converts to several blocks, each a different size.
DOZEN_NAMES = ["main.mnu", "SYSOP.MNU", "files.mnu", "files.new.mnu"] + [
    "m%02d.mnu" % n for n in range(1, 9)]


@dataclass(frozen=True)
class Layout:
    files: Dict[str, bytes]
    links: Dict[str, str] = field(default_factory=dict)
    # Every `stride`-th call of a kind is killed at (renames and deletes
    # always each one); a recovery is killed at its own calls in every
    # `recovery_kills`-th new directory a rename or delete of the converter
    # killed leaves.
    stride: int = 1
    recovery_kills: int = 2


LAYOUTS = {
    "same_bytes": Layout({"main.mnu": X, "main.b.mnu": X}),
    "lf_twin": Layout({"main.mnu": X,
                       "main.b.mnu": X.replace(b"\r\n", b"\n")}),
    "empty_sharing": Layout({"e.mnu": b"", "e.x.mnu": X}),
    "three_of_one_name": Layout({"m.mnu": X, "m.a.mnu": Y, "m.b.mnu": Z}),
    "link": Layout({"main.mnu": X, "other.mnu": Y},
                   links={"alias.mnu": "main.mnu"}),
    "dozen": Layout({name: many_keys_menu(3 + n)
                     for n, name in enumerate(DOZEN_NAMES)},
                    stride=4, recovery_kills=8),
}

# The converter's calls on files, of which the sweep kills each kind; the
# rest (memory, signals, start-up) change nothing on the disk.
FILE_CALLS = {"renameat2", "renameat", "rename", "openat", "open", "read",
              "write", "close", "flock", "newfstatat", "fstat", "statx",
              "unlinkat", "unlink", "syncfs", "fsync", "fdatasync",
              "getdents64", "fcntl", "fchown", "fchmod", "ftruncate",
              "lseek", "ioctl", "faccessat2", "readlinkat"}
# Those of a recovery that change the directory.
CHANGING_CALLS = {"renameat2", "renameat", "rename", "unlinkat", "unlink",
                  "openat", "open", "write", "fsync", "fdatasync", "syncfs",
                  "fchown", "fchmod", "ftruncate"}
ALWAYS_EACH = {"renameat2", "unlinkat"}

STEP_LINE = re.compile(
    rb"(Putting back: (?P<back>.+) from (?P<from>.+)"
    rb"|Writing from the backup: (?P<written>.+)"
    rb"|Deleting: (?P<deleted>.+)"
    rb"|Converting: (?P<converted>.+))")
DONE = {"--abort": b"Done: the menu directory is as it was before the run",
        "--continue": b"Done: every menu is converted"}
NOTHING_TO_DO = {
    "--abort": b"Nothing to do: no run has changed this directory",
    "--continue": b"Nothing to do: every menu is converted"}
NOT_SURE = re.compile(rb"Not sure of (.+?): ")
ONLY_THE_BACKUP = re.compile(rb"Only the backup holds the legacy menu of (.+)")
DOES_NOT_FIT = re.compile(rb"Does not fit the backup: (.+?): ")
NOTHING_CHANGED_BACKUP = (
    b"Nothing was changed: give the copy of the menu directory taken "
    b"before the run with --backup DIR")


def state(directory: str) -> dict:
    """Every entry of `directory` but the converter: its bytes (a link: its
    target; anything else: its kind), owner, group and mode."""
    entries = {}
    for name in sorted(os.listdir(directory)):
        if name == EXECUTABLE_NAME:
            continue
        path = os.path.join(directory, name)
        status = os.lstat(path)
        if stat.S_ISLNK(status.st_mode):
            content = ("link", os.readlink(path))
        elif stat.S_ISREG(status.st_mode):
            with open(path, "rb") as handle:
                content = handle.read()
        else:
            content = ("kind", stat.S_IFMT(status.st_mode))
        entries[name] = (content, status.st_uid, status.st_gid,
                         stat.S_IMODE(status.st_mode))
    return entries


def copy_name(menu: str) -> str:
    return menu.split(".")[0] + ".oldmnu"


def differences(now: dict, wanted: dict) -> list:
    """The entries by which two states differ, told briefly."""
    def told(entry):
        if entry is None:
            return "nothing"
        content, owner, group, mode = entry
        what = ("%d bytes" % len(content) if isinstance(content, bytes)
                else "%s %s" % content)
        return "%s, %d:%d %o" % (what, owner, group, mode)
    return ["%s: %s, not %s" % (name, told(now.get(name)),
                                told(wanted.get(name)))
            for name in sorted(set(now) | set(wanted))
            if now.get(name) != wanted.get(name)]


def as_put_back(now: dict, wanted: dict) -> dict:
    """`wanted`, where a link whose copy a clean-up cut short deleted may
    come back as a file of the bytes it led to (no platform call makes a
    link), with the owner and mode of the file it led to."""
    wanted = dict(wanted)
    for name, entry in list(wanted.items()):
        content = entry[0]
        if (isinstance(content, tuple) and content[0] == "link"
                and content[1] in wanted and now.get(name) is not None
                and isinstance(now[name][0], bytes)
                and now[name] == wanted[content[1]]):
            wanted[name] = now[name]
    return wanted


def frozen(entries: dict) -> tuple:
    return tuple(sorted(entries.items()))


def lines_of(stdout: bytes) -> list:
    """The lines of a program's output, whichever line end it takes."""
    printed = stdout.replace(b"\r\n", b"\n").split(b"\n")
    return printed[:-1] if printed[-1] == b"" else printed


def calls_in_trace(trace_path: str, directory: str):
    """From a full trace: for each kind of call, how many come before the
    first open of `directory` (start-up, a sanitizer's own work) and how
    many in all, {call: (before, total)}; and the numbers of the opens
    that may write, which alone of the opens change the directory."""
    before, total, started, writing = {}, {}, False, set()
    marker = re.compile(re.escape('"' + directory) + '["/]')
    with open(trace_path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            found = re.match(r"\d+\s+([a-z0-9_]+)\(", line)
            if not found:
                continue
            call = found.group(1)
            if (not started and call in ("openat", "open")
                    and marker.search(line)):
                started = True
            total[call] = total.get(call, 0) + 1
            if not started:
                before[call] = before.get(call, 0) + 1
            if call in ("openat", "open") and re.search(
                    r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", line):
                writing.add(total[call])
    return ({call: (before.get(call, 0), count)
             for call, count in total.items()}, writing)


class RecoverCase(ConverterCase):
    """Menu directories of one case under its own folder, and the three
    programs run as a chosen user."""

    def setUp(self):
        if PLATFORM != "posix":
            self.skipTest(f"{PLATFORM}: the programs are killed by strace at "
                          "their own system calls, which under Wine the "
                          "wineserver makes")
        super().setUp()
        for variable, path in (("MENUCONVERT_CHECK_EXE", CHECK),
                               ("MENUCONVERT_RECOVER_EXE", RECOVER)):
            if not path or not os.path.isfile(path):
                self.fail(f"{variable} must name the built program, "
                          f"not {path!r}")
        self.strace = self.strace_prefix("-f", "-qq")
        os.chmod(self.root, 0o755)
        # One converter for every directory of the case, linked into each.
        self.program = os.path.join(self.root, EXECUTABLE_NAME)
        shutil.copy2(EXECUTABLE, self.program)
        self.serial = 0
        # Each directory checked, and whether with a backup that does not
        # fit.
        self.seen = {}
        # Traces written by a run as any user.
        self.traces = os.path.join(self.root, "traces")
        os.mkdir(self.traces)
        os.chmod(self.traces, 0o777)

    # -- directories ---------------------------------------------------

    def fresh_directory(self) -> str:
        self.serial += 1
        return os.path.join(self.root, "d%04d" % self.serial)

    def clone(self, source: str) -> str:
        """A copy of `source` with every entry's bytes, link, owner, group
        and mode, the converter linked in, listed in the same order (the
        order the run takes the menus in)."""
        target = self.fresh_directory()
        os.mkdir(target)
        status = os.stat(source)
        os.chmod(target, stat.S_IMODE(status.st_mode))
        os.chown(target, status.st_uid, status.st_gid)
        order = os.listdir(source)
        # Some file systems list names in the order they were made, some in
        # the reverse, some by a hash of the name alone.
        for names in (order, order[::-1]):
            for name in names:
                self.copy_entry(source, target, name)
            if os.listdir(target) == order:
                break
            for name in names:
                os.unlink(os.path.join(target, name))
        else:
            self.fail("no copy of %s lists its names in the same order"
                      % source)
        return target

    def copy_entry(self, source: str, target: str, name: str):
        origin, copy = os.path.join(source, name), os.path.join(target, name)
        entry = os.lstat(origin)
        if stat.S_ISLNK(entry.st_mode):
            os.symlink(os.readlink(origin), copy)
        elif name == EXECUTABLE_NAME:
            os.link(self.program, copy)
            return
        else:
            shutil.copyfile(origin, copy)
            os.chmod(copy, stat.S_IMODE(entry.st_mode))
        os.lchown(copy, entry.st_uid, entry.st_gid)

    def original_directory(self, layout: Layout, user: int) -> str:
        directory = self.fresh_directory()
        os.mkdir(directory, 0o755)
        for name, content in layout.files.items():
            path = os.path.join(directory, name)
            with open(path, "wb") as handle:
                handle.write(content)
            os.chmod(path, 0o644)
        for name, target in layout.links.items():
            os.symlink(target, os.path.join(directory, name))
        os.link(self.program, os.path.join(directory, EXECUTABLE_NAME))
        group = user if os.geteuid() == 0 else os.getegid()
        for name in [None] + list(layout.files) + list(layout.links):
            path = os.path.join(directory, name) if name else directory
            os.lchown(path, user, group)
        return directory

    # -- the programs ----------------------------------------------------

    def run_as(self, user: int, command, cwd="/"):
        return subprocess.run(
            list(command), cwd=cwd, stdin=subprocess.DEVNULL,
            capture_output=True, timeout=RUN_TIMEOUT_SECONDS,
            preexec_fn=as_user(user) if user != os.geteuid() else None)

    def convert(self, user: int, directory: str, prefix=()):
        return self.run_as(user, list(prefix) + [
            os.path.join(directory, EXECUTABLE_NAME)], cwd=directory)

    def recover(self, user: int, verb: str, directory: str, backup=None,
                quiet=False, prefix=()):
        command = list(prefix) + [RECOVER, verb]
        if backup:
            command += ["--backup", backup]
        if quiet:
            command.append("-q")
        return self.run_as(user, command + [directory])

    def plan(self, user: int, directory: str) -> dict:
        completed = self.run_as(user, [CHECK, "--format=json", directory])
        self.assertEqual(completed.stderr, b"")
        return json.loads(completed.stdout.decode("utf-8", "surrogateescape"))

    def killer(self, call: str, when: int) -> tuple:
        return self.strace + ("-o", os.devnull, "-e", "trace=" + call,
                              "-e", "inject=%s:signal=KILL:when=%d"
                              % (call, when))

    def kill_points(self, traced, calls, stride=1, opens_that_write=False):
        """(call, N, last) for every kind of `calls` a full run under
        `traced` makes, N from the first call after its start-up on to
        `last`, the first N past its last call, where nothing is killed;
        of the opens, those that may write alone where asked."""
        trace = os.path.join(self.traces, "trace%d" % self.serial)
        run, directory = traced(self.strace + ("-o", trace))
        self.assertEqual(run.returncode, 0, run.stdout)
        counts, writing = calls_in_trace(trace, directory)
        os.unlink(trace)
        for call, (before, total) in sorted(counts.items()):
            if call not in calls:
                continue
            step = 1 if call in ALWAYS_EACH else stride
            whens = list(range(before + 1, total + 1, step)) + [total + 1]
            if opens_that_write and call in ("openat", "open"):
                whens = [n for n in whens if n in writing] + [total + 1]
            for when in whens:
                yield call, when, total + 1


class KillSweep(RecoverCase):

    def assert_state(self, directory, wanted, context):
        now = state(directory)
        wanted = as_put_back(now, wanted)
        if now != wanted:
            self.fail("%s: %s" % (context, "; ".join(differences(now,
                                                                 wanted))))

    # -- what one directory left by a kill must give -----------------------

    def check_step_lines(self, verb, printed, killed, target, context):
        for line in printed:
            step = STEP_LINE.fullmatch(line)
            if step is None:
                continue
            if step.group("back"):
                self.assertIn(os.fsdecode(step.group("from")), killed, context)
                self.assertIn(os.fsdecode(step.group("back")), target, context)
            elif step.group("deleted"):
                name = os.fsdecode(step.group("deleted"))
                self.assertIn(name, killed, context)
                self.assertNotIn(name, target, context)
            else:
                name = step.group("written") or step.group("converted")
                self.assertIn(os.fsdecode(name), target, context)
                if step.group("converted"):
                    self.assertEqual(verb, "--continue", context)

    def check_done(self, verb, completed, killed, target, quiet, context):
        self.assertEqual(completed.stderr, b"", context)
        self.assertEqual(completed.returncode, 0,
                         (context, completed.stdout))
        if quiet:
            # Only the conversions print, as the run prints them.
            self.assertEqual(
                [line for line in lines_of(completed.stdout)
                 if not (verb == "--continue"
                         and line.startswith(b"Converting: "))], [],
                (context, completed.stdout))
            return
        printed = lines_of(completed.stdout)
        self.assertTrue(printed, context)
        untouched = killed == as_put_back(killed, target)
        self.assertEqual(printed[-1], (NOTHING_TO_DO if untouched else DONE)
                         [verb], (context, completed.stdout))
        for line in printed[:-1]:
            self.assertIsNotNone(STEP_LINE.fullmatch(line),
                                 (context, completed.stdout))
        if untouched:
            self.assertEqual(len(printed), 1, (context, completed.stdout))
        self.check_step_lines(verb, printed[:-1], killed, target, context)
        if verb == "--continue":
            # Each menu at most once, every one still legacy among them. (In
            # the order of the listing, which on some file systems a file
            # written anew changes.)
            converted = [line[len(b"Converting: "):] for line in printed
                         if line.startswith(b"Converting: ")]
            self.assertEqual(sorted(converted), sorted(set(converted)),
                             context)
            self.assertLessEqual(set(converted), set(self.run_order),
                                 context)
            original = self.goals["--abort"]
            legacy = [name for name, entry in killed.items()
                      if original.get(name) == entry and entry[0] != b""]
            self.assertLessEqual(set(map(os.fsencode, legacy)),
                                 set(converted), (context, completed.stdout))

    @staticmethod
    def legacy_needed(verb, plan) -> list:
        """The menus whose legacy bytes only the backup holds, as the
        preview tells them, that `verb` needs: putting back, all of them;
        finishing, those not yet converted whole."""
        states = {f["name"]: f.get("state") for f in plan["files"]}
        return sorted(name for name in plan["recovery"]["needs_backup"]
                      if verb == "--abort" or states.get(name) != "converted")

    def check_refusal(self, verb, completed, plan, context):
        """A refusal without the backup names just what the preview says
        this way is not sure of, and whose legacy menu it needs."""
        self.assertEqual(completed.stderr, b"", context)
        printed = lines_of(completed.stdout)
        self.assertEqual(printed[-1:], [NOTHING_CHANGED_BACKUP],
                         (context, completed.stdout))
        recovery = plan["recovery"]
        course = recovery["recover"][verb[2:]]
        unsure = sorted(os.fsdecode(found.group(1)) for found in
                        map(NOT_SURE.match, printed) if found)
        self.assertEqual(unsure, sorted(course["not_sure"]),
                         (context, completed.stdout, recovery))
        # Every file the plan is not sure of is among them.
        self.assertLessEqual({u["name"] for u in recovery["uncertain"]},
                             set(unsure), (context, recovery))
        gone = sorted(os.fsdecode(found.group(1)) for found in
                      map(ONLY_THE_BACKUP.fullmatch, printed) if found)
        self.assertEqual(gone, sorted(course["only_in_backup"]),
                         (context, completed.stdout, recovery))
        if verb == "--abort" and recovery["action"] == "put_back":
            self.assertEqual(gone, self.legacy_needed(verb, plan),
                             (context, completed.stdout, recovery))

    def check_point(self, user, directory, backup, tampered, goals, context,
                    quiet):
        """Both ways out of the directory a kill left, each on fresh copies
        of it; False where the sweep has met that directory before."""
        killed = state(directory)
        # A directory met before is checked again only to add the backup
        # that does not fit.
        met = self.seen.get(frozen(killed))
        if met is not None and (met or not tampered):
            return False
        self.seen[frozen(killed)] = bool(tampered)
        plan = self.plan(user, directory)
        self.assertEqual(state(directory), killed, "the preview changed it")
        recovery = plan["recovery"]
        self.assertNotEqual(recovery.get("action"), "running", context)
        for verb, target in goals.items():
            where = "%s %s" % (context, verb)
            copy = self.clone(directory)
            alone = self.recover(user, verb, copy)
            with self.subTest(where):
                if alone.returncode == 0:
                    self.assert_state(copy, target, where)
                    self.check_done(verb, alone, killed, target, False, where)
                else:
                    self.assertEqual(alone.returncode, 1,
                                     (where, alone.stdout, alone.stderr))
                    self.assert_state(copy, killed, where)
            with self.subTest(where + ", as the preview tells"):
                # What the preview says this way does without the backup
                # ("acts", "nothing_to_do", "needs_backup"; nothing where
                # no copy is left).
                told = ((recovery.get("recover") or {}).get(verb[2:])
                        or {}).get("does")
                if killed == goals["--continue"]:
                    # What a clean run leaves: nothing to finish, and only
                    # the backup can put anything back.
                    self.assertEqual(told, "needs_backup" if verb == "--abort"
                                     else "nothing_to_do", recovery)
                elif alone.returncode != 0:
                    self.assertEqual(told, "needs_backup",
                                     (where, alone.stdout, recovery))
                    self.check_refusal(verb, alone, plan, where)
                elif told is not None:
                    nothing = lines_of(alone.stdout)[-1:] == [
                        NOTHING_TO_DO[verb]]
                    self.assertEqual(told, "nothing_to_do" if nothing
                                     else "acts", (where, alone.stdout))
            if tampered:
                if state(copy) != killed:
                    copy = self.clone(directory)
                refused = self.recover(user, verb, copy, backup=tampered)
                with self.subTest(where + ", a backup that does not fit"):
                    self.assertEqual(refused.returncode, 1, (where,
                                                             refused.stdout))
                    self.assert_state(copy, killed, where)
                    # Named: the menu or its copy, or a link that reads it.
                    printed = lines_of(refused.stdout)
                    misfits = {os.fsdecode(found.group(1)) for found in
                               map(DOES_NOT_FIT.match, printed) if found}
                    self.assertTrue(misfits, (where, refused.stdout))
                    self.assertLessEqual(misfits, self.tampered_holders,
                                         (where, refused.stdout))
            if state(copy) != killed:
                copy = self.clone(directory)
            with_backup = self.recover(user, verb, copy, backup=backup,
                                       quiet=quiet)
            with self.subTest(where + ", with the backup"):
                self.assert_state(copy, target, "%s with the backup, "
                                  "printing %r" % (where, with_backup.stdout))
                self.check_done(verb, with_backup, killed, target, quiet,
                                where + " with the backup")
        return True

    # -- the sweep -------------------------------------------------------

    def sweep(self, key: str, user: int):
        layout = LAYOUTS[key]
        original = self.original_directory(layout, user)
        backup = self.fresh_directory()
        subprocess.run(["cp", "-a", original, backup], check=True)
        backup_state = state(backup)
        # A backup of another menu under one menu's name (from its first
        # line on: the start of a menu is what a recovery cut short leaves).
        self.tampered_name = sorted(n for n, c in layout.files.items() if c)[0]
        tampered = self.fresh_directory()
        subprocess.run(["cp", "-a", original, tampered], check=True)
        with open(os.path.join(tampered, self.tampered_name), "wb") as handle:
            handle.write(b"Odd" + many_keys_menu(11)[len(b"Big"):])
        self.tampered_holders = {
            name for name in [self.tampered_name] + [
                link for link, target in layout.links.items()
                if target == self.tampered_name]
            for name in (name, copy_name(name))}

        clean = self.clone(original)
        run = self.convert(user, clean)
        self.assertEqual(run.returncode, 0, run.stdout)
        goals = {"--abort": state(original), "--continue": state(clean)}
        self.goals = goals
        self.assertNotEqual(goals["--abort"], goals["--continue"])
        self.run_order = [line[len(b"Converting: "):]
                          for line in lines_of(run.stdout)
                          if line.startswith(b"Converting: ")]

        def traced(prefix):
            directory = self.clone(original)
            return self.convert(user, directory, prefix), directory

        # Renames and deletes first: each new directory one leaves is also
        # where a recovery is killed in turn.
        points = sorted(self.kill_points(traced, FILE_CALLS,
                                         layout.stride * THINNING),
                        key=lambda point: point[0] not in ALWAYS_EACH)
        recovery_kills = layout.recovery_kills * (2 if SANITIZED else 1)
        self.assertIn("renameat2", {call for call, _, _ in points})
        killed_at_changes = 0
        for number, (call, when, past_the_last) in enumerate(points):
            context = "%s: the converter killed at %s #%d" % (key, call, when)
            directory = self.clone(original)
            run = self.convert(user, directory, self.killer(call, when))
            if when == past_the_last:
                self.assertEqual(run.returncode, 0, (context, run.stderr))
                self.assert_state(directory, goals["--continue"], context)
                continue
            self.assertEqual(run.returncode, -9, (context, run.stderr))
            with self.subTest(context):
                new = self.check_point(user, directory, backup, tampered,
                                       goals, context, quiet=number % 2 == 1)
                if new and call in ALWAYS_EACH:
                    killed_at_changes += 1
                    if killed_at_changes % recovery_kills == 0:
                        self.sweep_recovery(user, directory, backup, goals,
                                            context, layout.stride)
        self.assertEqual(state(backup), backup_state, "the backup changed")

    def sweep_recovery(self, user, directory, backup, goals, context,
                       stride):
        """Each recovery of the directory with the backup, killed at each of
        its own calls that change the directory: what it leaves is recovered
        as any directory a kill left."""
        for verb in goals:
            def traced(prefix):
                copy = self.clone(directory)
                return self.recover(user, verb, copy, backup=backup,
                                    prefix=prefix), copy

            for call, when, past_the_last in list(
                    self.kill_points(traced, CHANGING_CALLS, stride,
                                     opens_that_write=True)):
                where = "%s, then %s killed at %s #%d" % (context, verb, call,
                                                          when)
                copy = self.clone(directory)
                run = self.recover(user, verb, copy, backup=backup,
                                   prefix=self.killer(call, when))
                if when == past_the_last:
                    self.assertEqual(run.returncode, 0, (where, run.stdout))
                    self.assert_state(copy, goals[verb], where)
                    continue
                self.assertEqual(run.returncode, -9, (where, run.stderr))
                self.check_point(user, copy, backup, None, goals, where,
                                 quiet=False)


def add_sweeps():
    for key in LAYOUTS:
        for who, user in (("root", 0), ("owner", OWNER)):
            def test(self, key=key, user=user):
                if user and os.geteuid() != 0:
                    self.skipTest("needs root, to give the directory to "
                                  "another user")
                self.sweep(key, user if os.geteuid() == 0 else os.geteuid())
            test.__name__ = "test_%s_as_%s" % (key, who)
            setattr(KillSweep, test.__name__, test)


add_sweeps()


if __name__ == "__main__":
    unittest.main()
