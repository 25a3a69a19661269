"""The converter killed with SIGKILL at chosen points of its run, and what
menuconvert-check then makes of the directory.

strace holds the converter for a moment after each call of one kind (a
rename, a write, a delete); once the directory shows the point a row wants,
the converter is killed there. After each kill the preview's recovery plan,
run as the script it prints, must leave either every menu legacy, byte for
byte as the backup, except exactly the menus it says only the backup holds,
or every menu converted with no legacy copy left; and once the operator has
done what the plan asks, one run converts every menu and ends with 0.
Where two stops leave the same directory, the plan names the files it is
not sure of, gives no step, and its script fails and changes nothing; the
backup settles it.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
"""

import json
import os
import signal
import subprocess
import time
import unittest

from harness import (BLOCK_SIZE, PLATFORM, RUN_TIMEOUT_SECONDS,
                     ConverterCase, command_line, files_now)
from menus import many_keys_menu
from menutest import as_user

CHECK = os.environ.get("MENUCONVERT_CHECK_EXE", "")
# A dozen menus: one in capitals, two sharing the legacy copy name
# files.oldmnu; each converts to several blocks, each a different size.
MENU_NAMES = ["main.mnu", "SYSOP.MNU", "files.mnu", "files.new.mnu"] + [
    "m%02d.mnu" % n for n in range(1, 9)]
LEGACY = {name: many_keys_menu(3 + n) for n, name in enumerate(MENU_NAMES)}
# How long strace holds the converter after each call of the row's kind:
# long enough to see the point and kill it there under any load.
# A user that exists nowhere on a test machine but as a number.
NOBODY = 65534
HOLD_MICROSECONDS = {"renameat2": 300_000, "write": 150_000,
                     "unlinkat": 300_000}


class KillTable(ConverterCase):

    def setUp(self):
        super().setUp()
        if PLATFORM != "posix":
            self.skipTest(f"{PLATFORM}: the converter is held by strace at "
                          "its own system calls, which under Wine the "
                          "wineserver makes")
        if not CHECK or not os.path.isfile(CHECK):
            self.fail("MENUCONVERT_CHECK_EXE must name the built preview")
        # A clean run gives what every menu converts to.
        reference = self.make_menu_directory("reference")
        self.write_files(reference, LEGACY)
        result = self.run_converter(reference)
        self.assertEqual(result.status, 0, result.stdout)
        self.converted = {name: files_now(reference)[name]
                          for name in MENU_NAMES}
        for name, bytes_ in self.converted.items():
            # A whole converted menu of whole blocks is told unfinished.
            self.assertNotEqual(len(bytes_) % BLOCK_SIZE, 0, name)
            self.assertGreater(len(bytes_), BLOCK_SIZE, name)

    # -- where the run stands ---------------------------------------------

    def taken(self, files):
        return [name for name in MENU_NAMES if files.get(name) != LEGACY[name]]

    def complete(self, files):
        return [name for name in MENU_NAMES
                if files.get(name) == self.converted[name]]

    def after_renames(self, k):
        return lambda files: len(self.taken(files)) == k

    def just_moved_aside(self, *names):
        """Held right after the rename of the last of `names` to be taken:
        all are taken, and one bears no name yet."""
        def reached(files):
            taken = self.taken(files)
            return (all(name in taken for name in names)
                    and any(name not in files for name in names))
        return reached

    def inside_converted_file(self, k):
        def reached(files):
            cut = [name for name in MENU_NAMES
                   if name in files and 0 < len(files[name])
                   and files[name] != self.converted[name]
                   and self.converted[name].startswith(files[name])]
            return len(cut) == 1 and len(self.complete(files)) == k - 1
        return reached

    def after_deletes(self, k):
        copies = len({name.split(".")[0] for name in MENU_NAMES})
        return lambda files: (
            len(self.complete(files)) == len(MENU_NAMES)
            and len([n for n in files if n.endswith(".oldmnu")])
            == copies - k)

    # -- one row --------------------------------------------------------

    def kill_when(self, menus, call, reached):
        prefix = self.held_call_prefix(call, HOLD_MICROSECONDS[call])
        process = subprocess.Popen(
            list(prefix) + command_line(menus), cwd=menus,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
            while not reached(files_now(menus)):
                if process.poll() is not None or time.monotonic() > deadline:
                    self.fail("the converter ended or hung before the point")
                time.sleep(0.002)
            with open("/proc/%d/task/%d/children"
                      % (process.pid, process.pid)) as handle:
                children = handle.read().split()
            self.assertEqual(len(children), 1, "strace runs one converter")
            os.kill(int(children[0]), signal.SIGKILL)
            process.wait(timeout=RUN_TIMEOUT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def preview(self, *arguments):
        completed = subprocess.run(
            [CHECK, *arguments], cwd=self.root, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(completed.stderr, b"")
        return completed

    def unsure_script(self, menus, listing):
        """The plan gives no step: its script fails, naming what it is not
        sure of, and changes nothing."""
        killed = files_now(menus)
        plan = listing["recovery"]
        self.assertEqual(plan["steps"], [], plan)
        self.assertNotEqual(listing["run"]["exit_status"], 0)
        script = self.preview("--recovery-script", menus)
        self.assertEqual(script.returncode, 1)
        script_path = os.path.join(self.root, "recover.sh")
        with open(script_path, "wb") as handle:
            handle.write(script.stdout)
        ran = subprocess.run(["sh", script_path], cwd="/",
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE,
                             timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(ran.stdout, b"")
        for unsure in plan["uncertain"]:
            self.assertIn(unsure["name"].encode("utf-8", "surrogateescape"),
                          ran.stderr)
        self.assertIn(b"the backup settles it", ran.stderr)
        self.assertEqual(files_now(menus), killed)

    def settle_from_backup(self, menus, backup, converted):
        for name in os.listdir(menus):
            if name.endswith((".mnu", ".oldmnu")):
                os.unlink(os.path.join(menus, name))
        self.write_files(menus, backup)
        result = self.run_converter(menus)
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(files_now(menus), converted)

    def check_recovery(self, menus, expected_action):
        killed = files_now(menus)
        listing = json.loads(self.preview("--format=json", menus).stdout
                             .decode("utf-8", "surrogateescape"))
        plan = listing["recovery"]
        self.assertEqual(plan["action"], expected_action, plan)
        # Stopped right after moving a menu aside, the run leaves a copy
        # whose menu's name is gone (after its first menu, what an
        # operator's own file beside untouched menus leaves): no plan can
        # tell that name for sure.
        gone = [name for name in MENU_NAMES if name not in killed]
        if gone:
            self.assertEqual([u["name"] for u in plan["uncertain"]],
                             [name.split(".")[0] + ".oldmnu"
                              for name in gone])
            self.unsure_script(menus, listing)
            self.settle_from_backup(menus, LEGACY, self.converted)
            return
        self.assertEqual(plan["uncertain"], [])
        for file in listing["files"]:
            if "state" not in file:
                continue
            name, now = file["name"], killed.get(file["name"])
            real = ("legacy" if now == LEGACY.get(name) else
                    "converted" if now == self.converted.get(name) else
                    "empty" if now == b"" else "unfinished")
            self.assertEqual(file["state"], real, name)

        script = self.preview("--recovery-script", menus)
        self.assertEqual(script.returncode, 0)
        script_path = os.path.join(self.root, "recover.sh")
        with open(script_path, "wb") as handle:
            handle.write(script.stdout)
        # Putting back, only what no file holds any more needs the backup.
        if expected_action == "put_back":
            self.assertEqual(
                sorted(plan["needs_backup"]),
                sorted(name for name in MENU_NAMES
                       if LEGACY[name] not in killed.values()))
        command = ["sh", script_path]
        if plan["needs_backup"]:
            # Without it the script changes nothing, and says so.
            ran = subprocess.run(command, cwd="/", stdin=subprocess.DEVNULL,
                                 capture_output=True,
                                 timeout=RUN_TIMEOUT_SECONDS)
            self.assertEqual(ran.returncode, 1, ran.stderr)
            self.assertIn(b"the backup settles it", ran.stderr)
            self.assertEqual(files_now(menus), killed)
            backup = self.make_menu_directory("backup-" + os.path.basename(
                menus))
            self.write_files(backup, LEGACY)
            command.append(backup)
        ran = subprocess.run(command, cwd="/", stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT,
                             timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(ran.returncode, 0, ran.stdout)
        recovered = files_now(menus)

        if expected_action == "finish":
            self.assertEqual(recovered, self.converted)
            return
        self.assertEqual(recovered, LEGACY)
        result = self.run_converter(menus)
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(files_now(menus), self.converted)

    def test_recovery_after_a_kill(self):
        rows = [
            ("after rename 1", "renameat2", self.after_renames(1), "put_back"),
            ("after rename 5", "renameat2", self.after_renames(5), "put_back"),
            ("right after the rename of the capital name", "renameat2",
             self.just_moved_aside("SYSOP.MNU"), "put_back"),
            ("right after the rename of the later of a shared copy name",
             "renameat2", self.just_moved_aside("files.mnu", "files.new.mnu"),
             "put_back"),
            ("after rename 12", "renameat2", self.after_renames(12),
             "put_back"),
            ("inside converted file 1", "write",
             self.inside_converted_file(1), "put_back"),
            ("inside converted file 8", "write",
             self.inside_converted_file(8), "put_back"),
            ("after delete 1 of the clean-up", "unlinkat",
             self.after_deletes(1), "finish"),
            ("after delete 6 of the clean-up", "unlinkat",
             self.after_deletes(6), "finish"),
        ]
        for index, (name, call, reached, action) in enumerate(rows):
            with self.subTest(name):
                menus = self.make_menu_directory("row%d" % index)
                self.write_files(menus, LEGACY)
                self.kill_when(menus, call, reached)
                self.check_recovery(menus, action)

    # -- stops the directory cannot tell from another -------------------

    def menus_in_run_order(self, menus, files):
        self.write_files(menus, files)
        listing = json.loads(self.preview("--format=json", menus).stdout
                             .decode("utf-8", "surrogateescape"))
        return [entry["name"] for entry in listing["files"]]

    def test_unsure_after_a_kill(self):
        x, y = many_keys_menu(5), many_keys_menu(7)
        lf_x = x.replace(b"\r\n", b"\n")

        def twin_moved_aside(files):
            # One converted, the other moved onto the shared copy.
            return (len([n for n in ("main.mnu", "main.b.mnu")
                         if n not in files]) == 1
                    and "main.oldmnu" in files
                    and any(files.get(n) == self.reference[n]
                            for n in ("main.mnu", "main.b.mnu")))

        def copy_deleted(files):
            return (not any(n.endswith(".oldmnu") for n in files)
                    and sorted([files.get("a.mnu") == self.reference["a.mnu"],
                                files.get("a.b.mnu") == self.reference[
                                    "a.b.mnu"]]) == [False, True])

        def later_moved_aside(files):
            return (self.order[0] not in files
                    and files.get(self.order[1]) == b"")

        rows = [
            # name, menus, held call, point, the file not sure of
            ("two menus of the same bytes under one copy name",
             {"main.mnu": x, "main.b.mnu": x}, "renameat2", twin_moved_aside,
             "converted", "same_bytes"),
            ("the same menu with LF line ends",
             {"main.mnu": x, "main.b.mnu": lf_x}, "renameat2",
             twin_moved_aside, "converted", "same_bytes"),
            ("an empty menu beside a copy of another",
             {"e.mnu": b"", "e.x.mnu": x}, "renameat2", later_moved_aside,
             "empty", "empty"),
            ("a shared copy deleted, the next menu not yet moved aside",
             {"a.mnu": x, "a.b.mnu": y}, "unlinkat", copy_deleted,
             "converted", "deleted"),
        ]
        for index, (name, files, call, reached, unsure_state,
                    kind) in enumerate(rows):
            with self.subTest(name):
                menus = self.make_menu_directory("unsure%d" % index)
                self.order = self.menus_in_run_order(menus, files)
                if kind == "empty" and files[self.order[0]] == b"":
                    # The empty menu must be the later one the run takes.
                    files = {self.order[0]: files[self.order[1]],
                             self.order[1]: b""}
                    self.write_files(menus, files)
                reference = self.make_menu_directory("reference%d" % index)
                self.write_files(reference, files)
                result = self.run_converter(reference)
                self.assertEqual(result.status, 0, result.stdout)
                self.reference = files_now(reference)
                if kind == "same_bytes":
                    self.assertEqual(self.reference["main.mnu"],
                                     self.reference["main.b.mnu"])

                self.kill_when(menus, call, reached)
                killed = files_now(menus)
                listing = json.loads(
                    self.preview("--format=json", menus).stdout
                    .decode("utf-8", "surrogateescape"))
                plan = listing["recovery"]
                states = {f["name"]: f.get("state") for f in listing["files"]}
                unsure = [u["name"] for u in plan["uncertain"]]
                self.assertEqual(len(unsure), 1, plan)
                self.assertEqual(states[unsure[0]], unsure_state, plan)
                if kind == "deleted":
                    self.assertEqual(plan["needs_backup"], unsure)
                    self.assertEqual(
                        [n for n in killed if n.endswith(".oldmnu")], [])
                else:
                    self.assertEqual(plan["needs_backup"], [])
                self.unsure_script(menus, listing)
                self.settle_from_backup(menus, files, self.reference)

    def test_files_another_user_cannot_read_are_unknown(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to preview as another user")
        menus = self.make_menu_directory("private")
        self.write_files(menus, LEGACY)
        self.kill_when(menus, "write", self.inside_converted_file(3))
        for name in files_now(menus):
            os.chmod(os.path.join(menus, name), 0o600)
        for directory in (self.root, menus):
            os.chmod(directory, 0o755)

        def preview_as_nobody(*arguments):
            return subprocess.run(
                [CHECK, *arguments, menus], stdin=subprocess.DEVNULL,
                capture_output=True, timeout=RUN_TIMEOUT_SECONDS,
                preexec_fn=as_user(NOBODY))

        listing = json.loads(preview_as_nobody("--format=json").stdout
                             .decode("utf-8", "surrogateescape"))
        self.assertEqual({f["name"]: f["state"] for f in listing["files"]},
                         {name: "unknown" for name in MENU_NAMES
                          if name in files_now(menus)})
        plan = listing["recovery"]
        self.assertEqual(sorted(u["name"] for u in plan["uncertain"]),
                         sorted(files_now(menus)))
        for unsure in plan["uncertain"]:
            self.assertTrue(unsure["reason"].startswith("it cannot be read ("),
                            unsure)
        self.assertEqual(plan["steps"], [])
        script = preview_as_nobody("--recovery-script")
        self.assertEqual(script.returncode, 1)
        self.assertIn(b"\nexit 1\n", script.stdout)
        # Its owner, who can read them, is given the plan.
        self.check_recovery(menus, "put_back")


if __name__ == "__main__":
    unittest.main()
