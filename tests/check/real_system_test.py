"""What the real system refuses the run, staged for real, previewed, and then
run: for each row, the preview's predicted exit status, stop file and report
are those of the converter started right after under the same conditions,
and the files afterwards are as the preview said. Rows that need root, a
mount or a file attribute skip, saying why, where the system refuses to set
them up.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
"""

import contextlib
import fcntl
import grp
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from preview_run_test import (CHECK, CLEAN, CONVERTER, ENTRY, HEADER,
                              PreviewCase, real_run_end, text_bytes)
from menutest import as_user, copy_program

TIMEOUT_SECONDS = 60
NAMES = ["a.mnu", "b.mnu", "c.mnu", "d.mnu", "e.mnu"]
# Users that exist nowhere on a test machine but as numbers: the owner of a
# directory, the user both programs run as, and a third one.
OWNER, RUNNER, STRANGER = 65534, 65533, 65532


def run(command, cwd=None, user=None):
    completed = subprocess.run(
        command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=TIMEOUT_SECONDS,
        preexec_fn=as_user(user) if user is not None else None)
    return completed.returncode, completed.stdout


def untraced_leak_check():
    """The environment for a program run under strace: a leak check cannot
    run under a tracer, so a sanitized build runs without it."""
    return dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [
        os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))


@contextlib.contextmanager
def held_by_another_process(path, mode):
    """A child process that holds a flock of `mode` on `path` until it is
    told to end."""
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import fcntl, sys\n"
         f"f = open({path!r}, 'rb')\n"
         f"fcntl.flock(f, fcntl.{mode} | fcntl.LOCK_NB)\n"
         "print('held', flush=True)\n"
         "sys.stdin.read()\n"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if holder.stdout.readline().strip() != b"held":
            raise AssertionError(f"could not hold {path}")
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=TIMEOUT_SECONDS)
        holder.stdout.close()


class RealSystem(PreviewCase):

    def setUp(self):
        super().setUp()
        # Another user must reach the menu directories.
        os.chmod(self.root, 0o755)

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to give files to other users")

    def try_setup(self, command, what):
        """Runs a command that stages a row; skips the row, with the
        system's answer, where the system refuses it."""
        completed = subprocess.run(command, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=60)
        if completed.returncode != 0:
            self.skipTest(f"the system refuses {what}: "
                          + completed.stderr.decode(errors="replace").strip())

    def menus(self, name, files=None):
        directory = self.directory(name, files or {n: CLEAN for n in NAMES})
        copy_program(CONVERTER, directory)
        return directory

    def output_directory(self, name):
        output = self.directory(name, {})
        os.chmod(output, 0o777)
        return output

    def preview(self, menus, output, user=None):
        status, stdout = run([CHECK, "--format=json", "--output", output,
                              menus], user=user)
        self.assertIn(status, (0, 1, 2, 3), stdout)
        return json.loads(stdout.decode("utf-8", "surrogateescape"))

    def real_run(self, menus, user=None):
        return run([os.path.join(menus, os.path.basename(CONVERTER))],
                   cwd=menus, user=user)

    def assert_same_end(self, preview, status, stdout, expected):
        """The prediction equals the real run's end, and both are the end
        the row stages."""
        predicted = preview["run"]
        stops_at, report = real_run_end(status, stdout)
        self.assertEqual(
            (predicted["exit_status"], text_bytes(predicted["stops_at"]),
             text_bytes(predicted["report"])),
            (status, stops_at, report), stdout)
        self.assertEqual((status, report), expected, stdout)

    def assert_files_as_predicted(self, preview, menus, output, before):
        """A file the preview converts holds the bytes it wrote; the run
        stopped at the file it names, whose legacy menu is under its own
        name after a refused rename and under its legacy copy name after a
        stop in the failure report; nothing after it was touched, nothing
        at all after a refusal before the first file (the
        preview still shows what those files convert to)."""
        names = [f["name"] for f in preview["files"]]
        stop = preview["run"]["stops_at"]
        refused = preview["run"]["exit_status"] == 1
        # A run refused before its first file touches none.
        stopped = names.index(stop) if stop else 0 if refused else len(names)
        for at, name in enumerate(names):
            path = os.path.join(menus, name)
            copy = os.path.join(menus, name.split(".")[0] + ".oldmnu")
            with self.subTest(file=name):
                if at < stopped:
                    with open(os.path.join(output, name), "rb") as predicted, \
                            open(path, "rb") as real:
                        self.assertEqual(real.read(), predicted.read())
                elif at == stopped and not refused:
                    with open(copy, "rb") as legacy:
                        self.assertEqual(legacy.read(), before[name])
                else:
                    self.assertFalse(os.path.exists(copy))
                    with open(path, "rb") as legacy:
                        self.assertEqual(legacy.read(), before[name])

    def compare(self, menus, expected, user=None):
        """Previews, runs the converter right after, and compares."""
        before = {}
        for name in os.listdir(menus):
            if name.endswith(".mnu"):
                with open(os.path.join(menus, name), "rb") as legacy:
                    before[name] = legacy.read()
        output = self.output_directory(os.path.basename(menus) + "-out")
        preview = self.preview(menus, output, user)
        status, stdout = self.real_run(menus, user)
        self.assert_same_end(preview, status, stdout, expected)
        self.assert_files_as_predicted(preview, menus, output, before)
        return preview

    # -- a rename the system refuses --------------------------------------

    def test_a_directory_the_user_may_not_write(self):
        self.need_root()
        menus = self.menus("unwritable")
        os.chown(menus, OWNER, OWNER)
        os.chmod(menus, 0o555)
        first = self.compare(menus, (1, b"Unable to rename menu file: "
                                     + os.fsencode(self.first_listed(menus))),
                             user=RUNNER)
        self.assertEqual(first["run"]["stops_at"], self.first_listed(menus))

    def test_root_refuses_a_directory_another_user_controls(self):
        # Whoever may change the names of the directory could lead root's
        # writes anywhere: root refuses, as the preview run by root says,
        # and the owner's own run, which the refusal proposes, converts.
        self.need_root()
        owner = pwd.getpwuid(OWNER).pw_name.encode()
        group = grp.getgrgid(OWNER).gr_name.encode()
        as_owner = (b"Nothing was converted: run it as user " + owner +
                    b" instead: runuser -u " + owner + b" -- ./" +
                    os.fsencode(os.path.basename(CONVERTER)))
        write_access = (b"Nothing was converted: take the write access of "
                        b"other users away first (chmod go-w), or run it as "
                        b"a user other than root.")

        def owned(menus):
            os.chown(menus, OWNER, OWNER)

        def group_writable(menus):
            os.chown(menus, 0, OWNER)
            os.chmod(menus, 0o775)

        def world_writable(menus):
            os.chmod(menus, 0o1777)

        def program_owned(menus):
            os.chown(os.path.join(menus, os.path.basename(CONVERTER)),
                     OWNER, OWNER)

        rows = [("owned", owned, [b"user " + owner + b" owns the menu "
                                  b"directory"], as_owner),
                ("group-writable", group_writable,
                 [b"group " + group + b" may write to the menu directory"],
                 write_access),
                ("world-writable", world_writable,
                 [b"every user may write to the menu directory"],
                 write_access),
                ("program-owned", program_owned,
                 [b"user " + owner + b" owns this program's file"], as_owner)]
        for name, stage, reasons, advice in rows:
            with self.subTest(row=name):
                menus = self.menus("root-" + name)
                stage(menus)
                preview = self.compare(menus, (1, advice))
                _, stdout = self.real_run(menus)
                self.assertTrue(stdout.endswith(b"".join(
                    b"Refusing to run as root: " + reason + b"\r\n"
                    for reason in reasons) + advice + b"\r\n"), stdout)
                kinds = [f["kind"] for f in preview["findings"]]
                self.assertIn("other_users_control", kinds)
        # The owner's own run converts the directory root refused.
        menus = os.path.join(self.root, "root-owned")
        status, stdout = run(["runuser", "-u", owner.decode(), "--",
                              "./" + os.path.basename(CONVERTER)], cwd=menus)
        self.assertEqual(status, 0, stdout)
        self.assertEqual(sorted(os.listdir(menus)),
                         sorted(NAMES + [os.path.basename(CONVERTER)]))

    def test_a_read_only_mount(self):
        self.need_root()
        menus = self.menus("read-only")
        self.try_setup(["mount", "--bind", menus, menus], "a bind mount")
        self.addCleanup(subprocess.run, ["umount", menus],
                        stdin=subprocess.DEVNULL, capture_output=True)
        self.try_setup(["mount", "-o", "remount,bind,ro", menus, menus],
                       "a read-only bind mount")
        self.compare(menus, (1, b"Unable to rename menu file: "
                             + os.fsencode(self.first_listed(menus))))

    def test_an_immutable_and_an_append_only_file(self):
        for flag in ("+i", "+a"):
            with self.subTest(flag=flag):
                menus = self.menus("marked" + flag[1])
                marked = os.path.join(menus, "c.mnu")
                self.try_setup(["chattr", flag, marked],
                               f"chattr {flag} on a file")
                self.addCleanup(subprocess.run,
                                ["chattr", "-" + flag[1], marked],
                                stdin=subprocess.DEVNULL, capture_output=True)
                self.compare(menus, (1, b"Unable to rename menu file: c.mnu"))

    def test_a_sticky_directory(self):
        self.need_root()
        menus = self.menus("sticky")
        for name in os.listdir(menus):
            os.chown(os.path.join(menus, name),
                     STRANGER if name == "c.mnu" else RUNNER, RUNNER)
        os.chown(menus, OWNER, OWNER)
        os.chmod(menus, 0o1777)
        self.compare(menus, (1, b"Unable to rename menu file: c.mnu"),
                     user=RUNNER)

    def first_listed(self, menus):
        return [name for name in os.listdir(menus) if name.endswith(".mnu")][0]

    # -- locks of other processes -----------------------------------------

    def test_a_file_another_process_holds(self):
        for mode in ("LOCK_SH", "LOCK_EX"):
            with self.subTest(lock=mode):
                menus = self.menus("held-" + mode)
                with held_by_another_process(os.path.join(menus, "c.mnu"),
                                             mode):
                    preview = self.compare(
                        menus, (217, b"EInOutError : Access denied"))
                self.assertEqual(preview["run"]["stops_at"], "c.mnu")

    def test_a_conversion_held_running(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace (apt-get install strace)")
        menus = self.menus("running")
        # The converter's second rename is held for a while, so that the
        # run holds its directory lock with one menu converted and one moved
        # aside.
        held = subprocess.Popen(
            [strace, "-qq", "-o", os.devnull, "-f",
             "-e", "inject=renameat2:delay_exit=6000000:when=2",
             os.path.join(menus, os.path.basename(CONVERTER))],
            cwd=menus, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=untraced_leak_check())
        self.addCleanup(lambda: held.poll() is None and held.kill())
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while len([n for n in os.listdir(menus) if n.endswith(".oldmnu")]) < 2:
            if held.poll() is not None or time.monotonic() > deadline:
                self.fail("the held conversion ended or hung: "
                          + repr(held.communicate()))
            time.sleep(0.01)
        output = self.output_directory("running-out")
        preview = self.preview(menus, output)
        status, stdout = self.real_run(menus)
        held_stdout, _ = held.communicate(timeout=TIMEOUT_SECONDS)
        self.assertEqual(held.returncode, 0, held_stdout)
        self.assert_same_end(preview, status, stdout, (
            1, b"Another conversion is running in this menu directory"))
        kinds = {f["kind"]: f["message"] for f in preview["findings"]}
        self.assertIn("conversion_running", kinds)
        self.assertIn("legacy_copy_present", kinds)
        self.assertNotIn("restore", kinds["legacy_copy_present"])
        # The held conversion went on undisturbed, and the second run
        # touched nothing.
        self.assertEqual(sorted(n for n in os.listdir(menus)
                                if n.endswith("mnu")), NAMES)

    # -- free space -------------------------------------------------------

    def test_a_file_system_that_fills_at_the_third_of_five_menus(self):
        self.need_root()
        legacy = HEADER + ENTRY * 20
        menus = os.path.join(self.root, "small")
        os.mkdir(menus)
        self.try_setup(["mount", "-t", "tmpfs", "-o", "size=256m,mode=0755", "tmpfs",
                        menus], "a tmpfs mount")
        self.addCleanup(subprocess.run, ["umount", menus],
                        stdin=subprocess.DEVNULL, capture_output=True)
        # The converted size of one menu, in whole pages.
        scratch = self.directory("scratch", {"a.mnu": legacy})
        scratch_out = self.output_directory("scratch-out")
        self.preview(scratch, scratch_out)
        page = os.statvfs(menus).f_frsize
        converted = os.path.getsize(os.path.join(scratch_out, "a.mnu"))
        allocated = -(-converted // page) * page
        for name in NAMES:
            with open(os.path.join(menus, name), "wb") as handle:
                handle.write(legacy)
        copy_program(CONVERTER, menus)
        # Room for exactly two converted menus.
        status = os.statvfs(menus)
        used = (status.f_blocks - status.f_bfree) * status.f_frsize
        self.try_setup(["mount", "-o", f"remount,size={used + 2 * allocated}",
                        menus], "a smaller tmpfs")
        self.assertEqual(os.statvfs(menus).f_bavail * page, 2 * allocated)
        listed = [name for name in os.listdir(menus) if name.endswith(".mnu")]
        preview = self.compare(menus, (217, b"EInOutError : Disk Full"))
        self.assertEqual(preview["run"]["stops_at"], listed[2])
        kinds = {f["kind"]: f for f in preview["findings"]}
        self.assertIn("whole blocks", kinds["free_space"]["message"])


    def test_a_file_system_with_few_free_inodes(self):
        """Room for every byte, but files for none or two of five converted
        menus: the run stops at the first create that finds none."""
        self.need_root()
        for free in (0, 2):
            with self.subTest(free_inodes=free):
                menus = os.path.join(self.root, "inodes%d" % free)
                os.mkdir(menus)
                self.try_setup(["mount", "-t", "tmpfs", "-o",
                                "size=64m,nr_inodes=1000,mode=0755", "tmpfs", menus],
                               "a tmpfs mount")
                self.addCleanup(subprocess.run, ["umount", menus],
                                stdin=subprocess.DEVNULL, capture_output=True)
                for name in NAMES:
                    with open(os.path.join(menus, name), "wb") as handle:
                        handle.write(HEADER + ENTRY)
                copy_program(CONVERTER, menus)
                status = os.statvfs(menus)
                used = status.f_files - status.f_ffree
                self.try_setup(["mount", "-o",
                                f"remount,nr_inodes={used + free}", menus],
                               "a tmpfs with fewer inodes")
                self.assertEqual(os.statvfs(menus).f_favail, free)
                listed = [name for name in os.listdir(menus)
                          if name.endswith(".mnu")]
                preview = self.compare(menus,
                                       (217, b"EInOutError : Disk Full"))
                self.assertEqual(preview["run"]["stops_at"], listed[free])
                kinds = {f["kind"]: f for f in preview["findings"]}
                self.assertIn("free_files", kinds)


class PreviewsDuringRuns(PreviewCase):

    def test_the_preview_takes_no_lock(self):
        """Even a shared lock held for a moment would make a run that meets
        it stop: the preview looks locks up and takes none."""
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace (apt-get install strace)")
        menus = self.directory("menus", {n: CLEAN for n in NAMES})
        trace = os.path.join(self.root, "trace")
        for arguments in ([menus], [os.path.join(menus, n) for n in NAMES]):
            with self.subTest(arguments=arguments[0]):
                completed = subprocess.run(
                    [strace, "-f", "-qq", "-o", trace,
                     "-e", "trace=flock,fcntl", CHECK, *arguments],
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=TIMEOUT_SECONDS, env=untraced_leak_check())
                self.assertEqual(completed.returncode, 0, completed.stderr)
                with open(trace) as calls:
                    locks = [line for line in calls if "flock(" in line
                             or "SETLK" in line]
                self.assertEqual(locks, [])

    def test_no_run_stops_because_of_a_preview(self):
        menus = self.directory("menus", {})
        executable = copy_program(CONVERTER, menus)
        stop = threading.Event()
        failures = []

        def preview_loop():
            while not stop.is_set():
                status, _ = run([CHECK, menus])
                if status not in (0, 1, 2, 3):
                    failures.append(status)

        loops = [threading.Thread(target=preview_loop) for _ in range(2)]
        for loop in loops:
            loop.start()
        try:
            for round_number in range(20):
                with self.subTest(round=round_number):
                    for name in NAMES:
                        with open(os.path.join(menus, name), "wb") as handle:
                            handle.write(HEADER + ENTRY * 20)
                    status, stdout = run([executable], cwd=menus)
                    self.assertEqual(status, 0, stdout)
                    self.assertEqual(sorted(os.listdir(menus)),
                                     sorted(NAMES + [os.path.basename(
                                         CONVERTER)]))
        finally:
            stop.set()
            for loop in loops:
                loop.join(timeout=TIMEOUT_SECONDS)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
